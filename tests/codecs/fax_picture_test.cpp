// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/fax_picture.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "codecs/fax_encoder.h"
#include "tests/support/bilevel_pictures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The whole picture through the row encoders on 32-bit padded rows, finished as the adapter
// finishes it (the last bits of a Group 3 EOL are dropped).
Bytes EncodePaddedRows(const test::TBilevelPicture& picture, bool group4) {
    TImMemoryStream stream;
    std::uint8_t carry_byte = 0;
    std::int32_t carry_bits = 0;
    std::unique_ptr<std::uint8_t[]> reference_row;
    bool abort = false;
    const auto encode = group4 ? FaxG4Encode : FaxG3Encode;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        encode(picture.Row(y), picture.width, stream, carry_byte, carry_bits, reference_row, abort,
               1);
    }
    encode(nullptr, 0, stream, carry_byte, carry_bits, reference_row, abort, 1);
    EXPECT_FALSE(abort);
    return stream.Bytes();
}

struct TAlignCase {
    const char* name;
    std::int32_t width;
    std::int32_t row_align; // bits
};

// Each row stores the picture in rows shorter than the 32-bit words the encoders read.
const TAlignCase kAlignCases[] = {
    {"OnePixelByteRows", 1, 8},     // 1 byte per row, 4 read
    {"NinePixelsByteRows", 9, 8},   // 2 bytes per row
    {"ThirtyThreeByteRows", 33, 8}, // 5 bytes: one word and one byte
    {"SeventyByteRows", 70, 8},     // 9 bytes: past the 64-bit word the search loads
    {"SeventeenShortRows", 17, 16}, // 4 bytes happen to be whole words
    {"FortyShortRows", 40, 16},     // 6 bytes
    {"ThirtyTwoWordRows", 32, 32},  // the usual layout, for comparison
};

class FaxPictureAlignmentTest : public ::testing::TestWithParam<TAlignCase> {};

// The picture sits in caller memory holding exactly its rows, top row last, so a read past a
// row's end leaves the block (the asan preset reports it) and would otherwise read the next
// row's bytes.
TEST_P(FaxPictureAlignmentTest, ReadsOnlyTheBitmapsRowsAndCodesTheSamePicture) {
    const TAlignCase& c = GetParam();
    const std::int32_t height = 5;
    const test::TBilevelPicture picture = test::MakeNoise(c.width, height, 7, 40);

    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.SetRowAlign(c.row_align));
    const auto stride =
        static_cast<std::size_t>((c.width + c.row_align - 1) / c.row_align * (c.row_align / 8));
    // Rows bottom-up: row 0 (the top) is the last in memory.
    auto memory = std::make_unique<std::uint8_t[]>(stride * height);
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(memory.get() + stride * static_cast<std::size_t>(height - 1 - y),
                    picture.Row(y), stride);
    }
    bitmap.AttachBuffer(memory.get(), c.width, height, pf1g, false, true);
    ASSERT_EQ(bitmap.RowLen(), static_cast<std::int64_t>(stride));
    ASSERT_EQ(bitmap.GetRow(0), memory.get() + stride * (height - 1));

    for (const bool group4 : {true, false}) {
        TImMemoryStream stream;
        bool abort = false;
        FaxEncodeBitmap(bitmap, group4, stream, abort);
        EXPECT_FALSE(abort);
        const Bytes expected = EncodePaddedRows(picture, group4);
        EXPECT_EQ(test::FirstDifference(stream.Bytes(), expected), -1)
            << (group4 ? "Group 4" : "Group 3");
    }
    bitmap.FreeImage(true);
}

INSTANTIATE_TEST_SUITE_P(Rows, FaxPictureAlignmentTest, ::testing::ValuesIn(kAlignCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

} // namespace
} // namespace im
