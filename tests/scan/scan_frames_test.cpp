// SPDX-License-Identifier: GPL-3.0-or-later
// The picture a scanner's frames make: sample depths, and what a 16-bit sample becomes.
#include "scan/scan_frames.h"

#include "bitmap/bitmap.h"

#include <gtest/gtest.h>

#include <cstring>

namespace im {
namespace {

TScanFrame GrayFrame(std::int32_t depth, std::int32_t width, std::vector<std::uint8_t> data) {
    TScanFrame frame;
    frame.Depth = depth;
    frame.Width = width;
    frame.BytesPerLine = static_cast<std::int32_t>(data.size());
    frame.Lines = 1;
    frame.Data = std::move(data);
    return frame;
}

// 16-bit samples round to the nearest 8-bit value; taking the high byte would give 0 for
// 0x0081 and 255 for 0xFF00.
TEST(ScanFramesTest, SixteenBitSamplesRound) {
    const std::uint16_t samples[] = {0x0000, 0x007F, 0x0081, 0x8080, 0xFF00, 0xFF7F, 0xFFFF};
    const std::uint8_t expected[] = {0, 0, 1, 128, 254, 255, 255};
    std::vector<std::uint8_t> data(sizeof(samples));
    std::memcpy(data.data(), samples, sizeof(samples)); // host order, as SANE sends them
    TImBitmap bitmap;
    ASSERT_TRUE(FramesToBitmap({GrayFrame(16, 7, data)}, bitmap));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf8g);
    for (std::int32_t x = 0; x < 7; ++x) {
        EXPECT_EQ(bitmap.GetRow(0)[x], expected[x]) << x;
    }
    for (std::uint32_t sample = 0; sample <= 0xFFFF; ++sample) {
        const double exact = sample * 255.0 / 65535.0;
        ASSERT_LE(std::abs(ReduceSample16(static_cast<std::uint16_t>(sample)) - exact), 0.5)
            << sample;
    }
}

// Black and white stays one bit a pixel, with SANE's set bit (black) turned to ours (white set).
TEST(ScanFramesTest, OneBitStaysOneBit) {
    TImBitmap bitmap;
    ASSERT_TRUE(FramesToBitmap({GrayFrame(1, 10, {0xF0, 0x40})}, bitmap));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf1g);
    EXPECT_EQ(bitmap.GetRow(0)[0], 0x0F);
    EXPECT_EQ(bitmap.GetRow(0)[1] & 0xC0, 0x80);
}

// Frames that do not make one picture leave the bitmap as it was.
TEST(ScanFramesTest, FramesThatDoNotFitAreRefused) {
    TScanFrame red = GrayFrame(8, 2, {1, 2});
    red.Format = TScanFrameFormat::Red;
    TScanFrame green = red;
    green.Format = TScanFrameFormat::Green;
    TScanFrame narrow = red;
    narrow.Format = TScanFrameFormat::Blue;
    narrow.Width = 1;
    TImBitmap bitmap(1, 1, pf8g);
    EXPECT_FALSE(FramesToBitmap({red, green, green}, bitmap));  // no blue
    EXPECT_FALSE(FramesToBitmap({red, green, narrow}, bitmap)); // widths differ
    EXPECT_FALSE(FramesToBitmap({}, bitmap));
    EXPECT_EQ(bitmap.GetWidth(), 1);
}

} // namespace
} // namespace im
