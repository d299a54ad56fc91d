// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// A linear DNG: a 16-bit TIFF from ImageMagick that exiftool turns into a DNG (version, camera
// model, linear-raw photometric, identity colour matrix). LibRaw develops it with its defaults
// (white balance, sRGB gamma), so the check is on the picture's layout and colours, not on
// exact values: the pattern is red at the top and blue at the bottom.
TEST(CameraRawReaderTest, DevelopsALinearDng) {
    TImBitmap bitmap;
    TIOParams params;
    ASSERT_TRUE(ReadToolFile("{convert} {in} -resize 64x48! -depth 16 -compress none {dir}/l.tif "
                             "&& cp {dir}/l.tif {out} && {exiftool} -q -overwrite_original "
                             "-DNGVersion=1.4.0.0 '-UniqueCameraModel=Orvandel Test' "
                             "'-PhotometricInterpretation=Linear Raw' "
                             "'-ColorMatrix1=1 0 0 0 1 0 0 0 1' {out}",
                             "l.dng", ReadCameraRaw, bitmap, params));
    ASSERT_EQ(bitmap.GetPixelFormat(), pf24RGB);
    EXPECT_EQ(bitmap.GetWidth(), 64);
    EXPECT_EQ(bitmap.GetHeight(), 48);
    EXPECT_EQ(params.ImageWidth, 64);
    EXPECT_EQ(params.ImageCount, 1);
    const std::uint8_t* top = bitmap.GetRow(0);
    EXPECT_GT(top[2], top[0] + 100); // red over blue
    const std::uint8_t* bottom = bitmap.GetRow(47);
    EXPECT_GT(bottom[0], bottom[2] + 100); // blue over red
}

} // namespace
} // namespace im::test
