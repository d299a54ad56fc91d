// SPDX-License-Identifier: GPL-3.0-or-later
// The JBIG2 encoder read back by the plain reader of tests/support (written from the decoding
// procedures, contexts computed pixel by pixel): the MQ coder on its own, the segments byte for
// byte, and pictures of every awkward size coming back bit for bit. Poppler, Ghostscript and
// MuPDF read the same streams in the PDF cross-check.
#include "codecs/jbig2_encoder.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "tests/support/bilevel_pictures.h"
#include "tests/support/jbig2_reference_decoder.h"
#include "tests/support/short_stream.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The rows of `picture` as the reader gives them: (width + 7) / 8 bytes each.
Bytes PackedRows(const test::TBilevelPicture& picture) {
    const std::size_t row_bytes = (static_cast<std::size_t>(picture.width) + 7) / 8;
    Bytes rows;
    for (std::int32_t y = 0; y < picture.height; ++y) {
        const std::uint8_t* row = picture.Row(y);
        rows.insert(rows.end(), row, row + row_bytes);
        if (picture.width % 8 != 0) {
            rows.back() &= static_cast<std::uint8_t>(0xFF00u >> (picture.width % 8));
        }
    }
    return rows;
}

Bytes Encode(const test::TBilevelPicture& picture, bool white_is_1 = true) {
    TImJbig2Encoder encoder(picture.width, picture.height, white_is_1);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        encoder.AddRow(picture.Row(y));
    }
    return encoder.Finish();
}

TEST(MqEncoderTest, DecisionsComeBackThroughTheDecoder) {
    // Long runs of one symbol drive the estimates to their extremes and the code through 0xFF
    // bytes and carries; random decisions in few contexts cover the exchanges.
    for (const std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        std::vector<std::uint32_t> bits;
        std::vector<std::size_t> which;
        for (std::int32_t k = 0; k < 200000; ++k) {
            const std::size_t context = random() % 4;
            which.push_back(context);
            const std::uint32_t bias = (k / 5000) % 3 == 0 ? 2 : (k / 5000) % 3 == 1 ? 50 : 1000;
            bits.push_back(random() % bias == 0 ? 1 - (context & 1) : context & 1);
        }
        TImMqEncoder encoder;
        std::vector<std::uint8_t> states(4, 0);
        for (std::size_t k = 0; k < bits.size(); ++k) {
            encoder.Encode(states[which[k]], bits[k]);
        }
        const Bytes code = encoder.Finish();
        ASSERT_GE(code.size(), 2u);
        EXPECT_EQ(code[code.size() - 2], 0xFF);
        EXPECT_EQ(code.back(), 0xAC);
        // No 0xFF inside the code is followed by a byte above 0x8F (those are markers).
        for (std::size_t k = 0; k + 2 < code.size(); ++k) {
            if (code[k] == 0xFF) { ASSERT_LE(code[k + 1], 0x8F) << "at " << k; }
        }
        test::TMqDecoder decoder(code.data(), code.size());
        std::vector<std::uint8_t> decoded_states(4, 0);
        for (std::size_t k = 0; k < bits.size(); ++k) {
            ASSERT_EQ(decoder.Decode(decoded_states[which[k]]), bits[k]) << "decision " << k;
        }
    }
}

TEST(Jbig2EncoderTest, SegmentsAreThoseOfAnEmbeddedPdfStream) {
    // 1 × 1 white: the page information segment, then the immediate lossless generic region with
    // template 0, typical prediction, the nominal adaptive pixels and its arithmetic code.
    const std::vector<Bytes> parts = {
        {0, 0, 0, 0, 48, 0, 1, 0, 0, 0, 19},              // segment 0, page information, 19 bytes
        {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, // 1 × 1, resolution unknown
        {1, 0, 0},                                        // eventually lossless, not striped
        {0, 0, 0, 1, 39, 0, 1, 0, 0, 0, 30},              // segment 1, lossless generic region
        {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}, // 1 × 1 at 0, 0
        {0, 8},                                           // OR; template 0, typical prediction
        {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE},       // (3,-1) (-3,-1) (2,-2) (-2,-2)
        {0xFF, 0x7F, 0xFF, 0xAC},                         // one typical row: code and marker
    };
    Bytes expected;
    for (const Bytes& part : parts) {
        expected.insert(expected.end(), part.begin(), part.end());
    }
    test::TBilevelPicture white(1, 1, true);
    const Bytes stream = Encode(white);
    EXPECT_EQ(stream, expected) << "first difference at "
                                << test::FirstDifference(stream, expected);
}

struct RoundTripCase {
    const char* name;
    test::TBilevelPicture picture;
};

std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    cases.push_back({"white", test::TBilevelPicture(100, 40, true)});
    cases.push_back({"black", test::TBilevelPicture(100, 40, false)});
    cases.push_back({"one white pixel", test::TBilevelPicture(1, 1, true)});
    cases.push_back({"one black pixel", test::TBilevelPicture(1, 1, false)});
    // Widths that end inside a byte, and inside the template's reach past the right edge.
    for (const std::int32_t width : {1, 7, 9, 33}) {
        cases.push_back(
            {"noise", test::MakeNoise(width, 23, static_cast<std::uint32_t>(width), 40)});
    }
    cases.push_back({"checkerboard", test::MakeCheckerboard(61, 37, 3)});
    cases.push_back({"text", test::MakeTextPage(620, 300, 7)});
    // Dense random dots (a dithered halftone's worst case): almost every decision an LPS.
    cases.push_back({"halftone", test::MakeNoise(257, 129, 11, 50)});
    // Identical rows after differing ones and back: the typical-prediction flag toggles.
    test::TBilevelPicture stripes(40, 30, true);
    stripes.Fill(5, 3, 20, 12, false);
    stripes.Fill(0, 20, 40, 21, false);
    cases.push_back({"stripes", stripes});
    return cases;
}

TEST(Jbig2EncoderTest, PicturesComeBackBitForBit) {
    for (const RoundTripCase& c : RoundTripCases()) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.picture.width) + " x " +
                     std::to_string(c.picture.height));
        const auto page = test::DecodeJbig2(Encode(c.picture));
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->width, c.picture.width);
        EXPECT_EQ(page->height, c.picture.height);
        EXPECT_EQ(page->rows, PackedRows(c.picture));
    }
}

TEST(Jbig2EncoderTest, BlackIs1RowsComeBackInverted) {
    const test::TBilevelPicture picture = test::MakeNoise(45, 17, 5, 30);
    const auto page = test::DecodeJbig2(Encode(picture, false));
    ASSERT_TRUE(page.has_value());
    Bytes inverted = PackedRows(picture);
    for (std::size_t k = 0; k < inverted.size(); ++k) {
        inverted[k] = static_cast<std::uint8_t>(~inverted[k]);
        if ((k + 1) % 6 == 0) { inverted[k] &= 0xF8; } // 45 pixels: 5 bits in the last byte
    }
    EXPECT_EQ(page->rows, inverted);
}

TEST(Jbig2EncoderTest, BitsPastTheWidthAndMissingRowsAreWhite) {
    // Ones past the width of a white-is-1 row would be black pixels outside the picture if
    // read; rows never added are white.
    const std::uint8_t row[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint8_t black[4] = {0x00, 0x00, 0x00, 0x00};
    TImJbig2Encoder encoder(11, 4, true);
    encoder.AddRow(black);
    encoder.AddRow(row);
    const auto page = test::DecodeJbig2(encoder.Finish());
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(page->rows, (Bytes{0x00, 0x00, 0xFF, 0xE0, 0xFF, 0xE0, 0xFF, 0xE0}));
}

TEST(Jbig2EncoderTest, ShortStreamSetsAbort) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(64, 64, pf1g));
    for (const std::int64_t limit : {0, 20}) {
        test::TShortStream stream(limit);
        bool abort = false;
        Jbig2EncodeBitmap(bitmap, stream, abort);
        EXPECT_TRUE(abort) << limit;
    }
    TImMemoryStream whole;
    bool abort = false;
    Jbig2EncodeBitmap(bitmap, whole, abort);
    EXPECT_FALSE(abort);
    EXPECT_TRUE(test::DecodeJbig2(whole.Bytes()).has_value());
}

TEST(Jbig2EncoderTest, BitmapRowsOfEveryAlignmentAreRead) {
    // A 1-bit bitmap may keep rows of 8-, 16- or 32-bit alignment.
    const test::TBilevelPicture picture = test::MakeNoise(37, 9, 3, 45);
    for (const std::int32_t align : {8, 16, 32}) {
        SCOPED_TRACE(align);
        TImBitmap bitmap;
        ASSERT_TRUE(bitmap.SetRowAlign(align));
        ASSERT_TRUE(bitmap.Allocate(picture.width, picture.height, pf1g));
        for (std::int32_t y = 0; y < picture.height; ++y) {
            std::memcpy(bitmap.GetRow(y), picture.Row(y), 5);
        }
        TImMemoryStream stream;
        bool abort = false;
        Jbig2EncodeBitmap(bitmap, stream, abort);
        const auto page = test::DecodeJbig2(stream.Bytes());
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->rows, PackedRows(picture));
    }
}

} // namespace
} // namespace im
