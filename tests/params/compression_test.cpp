// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/compression.h"

#include "bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <optional>

namespace im {
namespace {

struct TValueCase {
    TImCompression Compression;
    std::uint8_t Pdf;
    std::optional<std::uint8_t> Ps;
};

// Each row: a compression and the numbers the two writers' records store for it.
constexpr TValueCase kValueCases[] = {
    {TImCompression::None, 0, std::nullopt}, {TImCompression::RunLength, 1, 0},
    {TImCompression::FaxGroup4, 2, 1}, // Group 3 and Group 4 are swapped between the two
    {TImCompression::FaxGroup3, 3, 2},       {TImCompression::Jpeg, 4, 3},
    {TImCompression::Lzw, 5, std::nullopt},  {TImCompression::Flate, 6, std::nullopt},
    {TImCompression::Automatic, 7, 7},       {TImCompression::Jbig2, 8, std::nullopt},
};

TEST(CompressionTest, RecordValuesGoBothWays) {
    for (const TValueCase& c : kValueCases) {
        SCOPED_TRACE(static_cast<int>(c.Compression));
        EXPECT_EQ(PdfCompressionValue(c.Compression), c.Pdf);
        EXPECT_EQ(PdfCompressionOf(c.Pdf), c.Compression);
        EXPECT_EQ(PsCompressionValue(c.Compression), c.Ps);
        if (c.Ps) { EXPECT_EQ(PsCompressionOf(*c.Ps), c.Compression); }
    }
}

TEST(CompressionTest, UnknownRecordValuesAreRawRows) {
    EXPECT_EQ(PdfCompressionOf(9), TImCompression::None);
    EXPECT_EQ(PdfCompressionOf(255), TImCompression::None);
    EXPECT_EQ(PsCompressionOf(4), TImCompression::None);
}

TEST(CompressionTest, Jbig2IsForPdfOnly) {
    // PostScript has no JBIG2 filter: a black-and-white page asked for JBIG2 there takes
    // Group 4, the PDF writer's automatic choice beside JBIG2.
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(8, 2, pf1g));
    EXPECT_EQ(
        ChooseCompression(bitmap, TImCompression::Jbig2, false, TImDocumentKind::Pdf).Compression,
        TImCompression::Jbig2);
    EXPECT_EQ(ChooseCompression(bitmap, TImCompression::Jbig2, false, TImDocumentKind::PostScript)
                  .Compression,
              TImCompression::FaxGroup4);
}

} // namespace
} // namespace im
