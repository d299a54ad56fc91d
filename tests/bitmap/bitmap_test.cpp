// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap.h"

#include "tests/bitmap/row_pattern.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <vector>

namespace im {
namespace {

using test::HasPattern;
using test::WritePattern;

struct BadAllocation {
    std::int32_t width, height;
    TImPixelFormat format;
};
void PrintTo(const BadAllocation& c, std::ostream* out) {
    *out << c.width << "x" << c.height << " format " << int(c.format);
}
// The last case needs 2e9 × 6 bytes per row, about 1.2e10, times 2e9 rows, about 2.4e19, beyond
// the 64-bit range of about 1.8e19.
const BadAllocation kBadAllocations[] = {
    {0, 10, pf24RGB},                          // no columns
    {10, 0, pf8g},                             // no rows
    {-5, 10, pf8g},                            // negative width
    {10, 10, pfNoFormat},                      // no format
    {10, 10, static_cast<TImPixelFormat>(11)}, // a byte outside the enumeration
    {2'000'000'000, 2'000'000'000, pfRGB48},   // row length × height overflows 64 bits
};

class AllocateFailureTest : public ::testing::TestWithParam<BadAllocation> {};

// The bitmap starts with storage, so a failed Allocate must also free what it already held.
TEST_P(AllocateFailureTest, LeavesEmptyBitmap) {
    TImBitmap bitmap(8, 8, pf24RGB);
    ASSERT_FALSE(bitmap.IsEmpty());
    EXPECT_FALSE(bitmap.Allocate(GetParam().width, GetParam().height, GetParam().format));
    EXPECT_EQ(bitmap.GetWidth(), 0);
    EXPECT_EQ(bitmap.GetHeight(), 0);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetRow(0), nullptr);
    // A repeated request with the same arguments is not mistaken for "already allocated".
    EXPECT_FALSE(bitmap.Allocate(GetParam().width, GetParam().height, GetParam().format));
}

INSTANTIATE_TEST_SUITE_P(Bitmap, AllocateFailureTest, ::testing::ValuesIn(kBadAllocations));

struct RowLenCase {
    TImPixelFormat format;
    std::int32_t width, row_align;
    std::int64_t row_len;
};
void PrintTo(const RowLenCase& c, std::ostream* out) {
    *out << "format " << int(c.format) << " width " << c.width << " align " << c.row_align;
}
// The row length is width × bits rounded up to a multiple of the alignment, then given in bytes.
// For example, 3 pf24RGB pixels are 72 bits, round up to 128 with an alignment of 64, and so take
// 16 bytes.
const RowLenCase kRowLenCases[] = {
    {pf1g, 7, 32, 4},     // 7 bits padded to 32
    {pf1g, 32, 32, 4},    // exactly one word
    {pf1g, 33, 32, 8},    // one bit into the next word
    {pf24RGB, 1, 32, 4},  // 3 bytes padded to 4
    {pf24RGB, 1, 8, 3},   // byte alignment: no padding
    {pf24RGB, 3, 64, 16}, // 9 bytes padded to 8-byte units
    {pf16g, 3, 32, 8},    // 6 bytes padded to 8
    {pfRGB48, 1, 32, 8},  // 6 bytes padded to 8
    {pf32f, 5, 32, 20},   // already aligned
};

class RowLenTest : public ::testing::TestWithParam<RowLenCase> {};

TEST_P(RowLenTest, PadsRowsToTheAlignment) {
    const RowLenCase& c = GetParam();
    EXPECT_EQ(ComputeRowLen(c.width, PixelFormatInfo(c.format).BitCount, c.row_align), c.row_len);
    TImBitmap bitmap;
    // The alignment is set before Allocate, so the first layout already uses it.
    ASSERT_TRUE(bitmap.SetRowAlign(c.row_align));
    ASSERT_TRUE(bitmap.Allocate(c.width, 2, c.format));
    EXPECT_EQ(bitmap.RowLen(), c.row_len);
    EXPECT_EQ(bitmap.GetRowLen(), c.row_len);
    // In a bottom-up block, row 0 lies one row length above row 1.
    EXPECT_EQ(bitmap.GetRow(0) - bitmap.GetRow(1), c.row_len);
}

INSTANTIATE_TEST_SUITE_P(Bitmap, RowLenTest, ::testing::ValuesIn(kRowLenCases));

TEST(BitmapTest, MemoryRowsAreStoredBottomUpIn64ByteAlignedBlock) {
    TImBitmap bitmap(5, 3, pf24RGB);
    ASSERT_EQ(bitmap.Location(), locMemory);
    EXPECT_EQ(bitmap.GetPixelFormat(), pf24RGB);
    EXPECT_EQ(bitmap.GetBitCount(), 24);
    EXPECT_EQ(bitmap.GetChannelCount(), 3);
    // The bottom row opens the block; the top row (row 0) is stored last.
    const auto bottom = reinterpret_cast<std::uintptr_t>(bitmap.GetRow(2));
    EXPECT_EQ(bottom % 64, 0u);
    // The row length is 16 (15 bytes padded to 4-byte units), so row 0 lies 32 bytes above row 2.
    EXPECT_EQ(bitmap.GetRow(0) - bitmap.GetRow(2), 2 * bitmap.RowLen());
    EXPECT_EQ(bitmap.GetRow(-1), nullptr);
    EXPECT_EQ(bitmap.GetRow(3), nullptr);
}

TEST(BitmapTest, AttachedTopDownBufferKeepsRowZeroFirst) {
    std::vector<std::uint8_t> memory(4 * 3, 0);
    TImBitmap bitmap;
    // Rows of 4 pf8g bytes need no padding, so row 2 starts 8 bytes into the caller's vector,
    // which stays owned by the vector.
    bitmap.AttachBuffer(memory.data(), 4, 3, pf8g, true, true);
    EXPECT_EQ(bitmap.GetRow(0), memory.data());
    EXPECT_EQ(bitmap.GetRow(2), memory.data() + 8);
    EXPECT_TRUE(bitmap.ExternalBuffer());
    bitmap.FreeImage(true); // lets the buffer go without freeing it
    EXPECT_TRUE(bitmap.IsEmpty());
}

// An Allocate that repeats the current size and format keeps the same storage and pixels. MoveTo
// and Assign set ForceRealloc, so the next Allocate builds new storage.
TEST(BitmapTest, AllocateWithSameArgumentsKeepsPixelsUntilForced) {
    TImBitmap bitmap(4, 4, pf8g);
    WritePattern(bitmap);
    std::uint8_t* row = bitmap.GetRow(0);
    ASSERT_TRUE(bitmap.Allocate(4, 4, pf8g));
    EXPECT_EQ(bitmap.GetRow(0), row);
    EXPECT_TRUE(HasPattern(bitmap, bitmap.GetHeight(), 4));

    // After MoveTo the emptied bitmap rebuilds; the target holds the pixels.
    TImBitmap target;
    bitmap.MoveTo(target);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_TRUE(bitmap.ForceRealloc);
    EXPECT_TRUE(HasPattern(target, target.GetHeight(), 4));
    ASSERT_TRUE(bitmap.Allocate(4, 4, pf8g));
    // The emptied bitmap gets new storage of its own, not the rows handed to target.
    EXPECT_NE(bitmap.GetRow(0), target.GetRow(0));

    // After Assign the next Allocate rebuilds too.
    TImBitmap copy;
    ASSERT_TRUE(copy.Assign(target));
    EXPECT_TRUE(copy.ForceRealloc);
}

// A pf8p palette holds 256 entries of 3 bytes, 768 in all. Indexes below 0 or from 256 up are
// ignored by both SetPaletteEntry and GetPaletteEntry, which leaves the caller's array as it was.
TEST(BitmapTest, PaletteEntriesOutsideTheCountAreIgnored) {
    TImBitmap bitmap(2, 2, pf8p);
    ASSERT_NE(bitmap.GetPalette(), nullptr);
    EXPECT_EQ(bitmap.GetPaletteCount(), 256);
    bitmap.SetPaletteEntry(7, 0x112233);
    std::uint8_t bgr[3] = {9, 9, 9};
    bitmap.GetPaletteEntry(7, bgr);
    EXPECT_EQ(bgr[0], 0x33);
    EXPECT_EQ(bgr[1], 0x22);
    EXPECT_EQ(bgr[2], 0x11);
    for (const std::int32_t index : {-1, 256, 1000}) {
        bitmap.SetPaletteEntry(index, 0xFFFFFF); // ignored, no write outside the 768 bytes
        std::uint8_t untouched[3] = {1, 2, 3};
        bitmap.GetPaletteEntry(index, untouched);
        EXPECT_EQ(untouched[0], 1);
        EXPECT_EQ(untouched[2], 3);
    }
    // No palette at all: every entry is out of range.
    TImBitmap gray(2, 2, pf8g);
    EXPECT_EQ(gray.GetPalette(), nullptr);
    EXPECT_EQ(gray.GetPaletteCount(), 0);
    std::uint8_t kept[3] = {4, 5, 6};
    gray.GetPaletteEntry(0, kept);
    EXPECT_EQ(kept[0], 4);

    TImBitmap other(2, 2, pf8p);
    // The copy carries entry 7 to another pf8p bitmap.
    bitmap.CopyPaletteTo(other);
    other.GetPaletteEntry(7, bgr);
    EXPECT_EQ(bgr[2], 0x11);
}

struct FillCase {
    TImPixelFormat format;
    double value;
    std::vector<std::uint8_t> first_pixel;
    bool alpha_full;
};
void PrintTo(const FillCase& c, std::ostream* out) {
    *out << "format " << int(c.format) << " value " << c.value;
}
// Values are truncated to the sample type: 255.9 gives 255, and -3.0 wraps to 253 (256 - 3). 258
// is 0x0102, stored as 02 01. In these cases AlphaFull is true exactly when the format's maximum
// sample is written.
const FillCase kFillCases[] = {
    {pf1g, 1.0, {0xFF}, true},                            // any non-zero value sets every bit
    {pf1g, 0.0, {0x00}, false},                           // zero clears them
    {pf8g, 255.9, {255}, true},                           // truncated, not rounded
    {pf8g, 128.0, {128}, false},                          // partial opacity
    {pf8p, 3.0, {3}, false},                              // palette index
    {pf16g, 65535.0, {0xFF, 0xFF}, true},                 // little-endian word
    {pf16g, 258.0, {0x02, 0x01}, false},                  // low byte first
    {pf24RGB, 0x0000FF, {0, 0, 255}, false},              // red in the low byte lands in byte 2
    {pf24RGB, 0xFFFFFF, {255, 255, 255}, true},           // white
    {pf32RGB, 0x123456, {0x12, 0x34, 0x56, 255}, false},  // fourth byte 255
    {pfRGB48, 0x0000FF, {0xFF, 0xFF, 0, 0, 0, 0}, false}, // red word first, widened
    {pf8g, -3.0, {253}, false}, // negative values wrap like any truncation
};

class FillTest : public ::testing::TestWithParam<FillCase> {};

// Only the first pixel of each row is compared, in every row, against the expected bytes.
TEST_P(FillTest, SetsEverySample) {
    const FillCase& c = GetParam();
    TImBitmap bitmap(9, 3, c.format);
    bitmap.Fill(c.value);
    EXPECT_EQ(bitmap.AlphaFull, c.alpha_full);
    for (std::int32_t y = 0; y < 3; ++y) {
        const std::uint8_t* row = bitmap.GetRow(y);
        const std::vector<std::uint8_t> pixel(row, row + c.first_pixel.size());
        EXPECT_EQ(pixel, c.first_pixel) << "row " << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmap, FillTest, ::testing::ValuesIn(kFillCases));

TEST(BitmapTest, Pf32fFillStoresTheValue) {
    TImBitmap bitmap(3, 2, pf32f);
    bitmap.Fill(0.5);
    float sample = 0.0f;
    // Pixel 2 of a pf32f row starts at byte 8, after two 4-byte floats.
    std::memcpy(&sample, bitmap.GetRow(1) + 8, 4);
    EXPECT_EQ(sample, 0.5f);
}

// Assign copies size, format, pixels, palette, alpha channel, MonoConversion, display range and
// the ICC profile bytes, into storage of the target's own.
TEST(BitmapTest, AssignCopiesPixelsPaletteAlphaAndSettings) {
    TImBitmap source(6, 5, pf8p);
    WritePattern(source);
    source.SetPaletteEntry(3, 0xABCDEF);
    source.GetAlphaChannel()->Fill(77);
    source.MonoConversion = 0;
    source.DisplayRangeMin = 10;
    source.DisplayRangeMax = 200;
    source.InputProfile = std::make_unique<TImICC>(std::vector<std::uint8_t>{1, 2, 3});

    TImBitmap target(2, 2, pf24RGB);
    ASSERT_TRUE(target.Assign(source));
    EXPECT_EQ(target.GetWidth(), 6);
    EXPECT_EQ(target.GetHeight(), 5);
    EXPECT_EQ(target.GetPixelFormat(), pf8p);
    EXPECT_TRUE(HasPattern(target, target.GetHeight(), target.RowLen()));
    std::uint8_t bgr[3] = {};
    target.GetPaletteEntry(3, bgr);
    EXPECT_EQ(bgr[0], 0xEF);
    ASSERT_TRUE(target.HasAlphaChannel());
    EXPECT_TRUE(target.GetAlphaChannel()->IsAlphaChannel());
    EXPECT_EQ(target.GetAlphaChannel()->GetRow(4)[5], 77);
    EXPECT_EQ(target.MonoConversion, 0);
    EXPECT_EQ(target.DisplayRangeMax, 200);
    ASSERT_NE(target.InputProfile, nullptr);
    EXPECT_EQ(target.InputProfile->Bytes().size(), 3u);
    // The copy owns its pixels.
    EXPECT_NE(target.GetRow(0), source.GetRow(0));

    // A source without alpha removes the target's.
    TImBitmap plain(3, 3, pf8g);
    // Assign removes an alpha channel the source lacks, and an empty source leaves the target
    // empty too.
    ASSERT_TRUE(target.Assign(plain));
    EXPECT_FALSE(target.HasAlphaChannel());
    // An empty source empties the target.
    TImBitmap empty;
    ASSERT_TRUE(target.Assign(empty));
    EXPECT_TRUE(target.IsEmpty());
}

// The copy lives in its own storage, yet row indexes keep their content: row 0 still holds 10 and
// row 1 holds 20.
TEST(BitmapTest, AssignFromTopDownBufferKeepsTheRightWayUp) {
    // Row 0 of the attached buffer holds 10, row 1 holds 20.
    std::vector<std::uint8_t> memory = {10, 10, 10, 10, 20, 20, 20, 20};
    TImBitmap source;
    source.AttachBuffer(memory.data(), 4, 2, pf8g, true, true);
    TImBitmap copy;
    ASSERT_TRUE(copy.Assign(source));
    EXPECT_EQ(copy.GetRow(0)[0], 10);
    EXPECT_EQ(copy.GetRow(1)[0], 20);
}

// CopyImage takes the source's format and pixels but keeps the target's alpha channel (filled with
// 9) and settings. MonoConversion stays at the target's value of 1, and AlphaFull is false.
TEST(BitmapTest, CopyImageKeepsTargetAlphaAndSettings) {
    TImBitmap source(4, 4, pf8g);
    WritePattern(source);
    source.GetAlphaChannel();
    source.MonoConversion = 0;
    TImBitmap target(4, 4, pf24RGB);
    target.GetAlphaChannel()->Fill(9);
    ASSERT_TRUE(target.CopyImage(source));
    EXPECT_EQ(target.GetPixelFormat(), pf8g);
    EXPECT_TRUE(HasPattern(target, target.GetHeight(), 4));
    ASSERT_TRUE(target.HasAlphaChannel());
    EXPECT_EQ(target.GetAlphaChannel()->GetRow(0)[0], 9);
    EXPECT_EQ(target.MonoConversion, 1);
    EXPECT_FALSE(target.AlphaFull);
    // An empty source changes nothing.
    TImBitmap empty;
    ASSERT_TRUE(target.CopyImage(empty));
    EXPECT_EQ(target.GetWidth(), 4);
}

// FreeImage(false) empties the pixels but keeps the alpha channel; FreeImage(true) drops it as
// well.
TEST(BitmapTest, FreeImageKeepsAlphaOnlyWhenAsked) {
    TImBitmap bitmap(4, 4, pf24RGB);
    bitmap.GetAlphaChannel();
    bitmap.FreeImage(false);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_TRUE(bitmap.HasAlphaChannel());
    bitmap.FreeImage(true);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
}

// The channel is made on the first call as an opaque pf8g bitmap of the same size, holding 255
// with AlphaFull set. Later calls return the same pointer, and the channel itself gives none.
TEST(BitmapTest, AlphaChannelIsOpaqueGrayOfTheSameSize) {
    TImBitmap bitmap(7, 3, pf24RGB);
    TImBitmap* alpha = bitmap.GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->GetPixelFormat(), pf8g);
    EXPECT_EQ(alpha->GetWidth(), 7);
    EXPECT_EQ(alpha->GetHeight(), 3);
    EXPECT_EQ(alpha->GetRow(2)[6], 255);
    EXPECT_TRUE(alpha->AlphaFull);
    EXPECT_EQ(alpha->GetAlphaChannel(), nullptr); // an alpha channel has none of its own
    EXPECT_EQ(bitmap.GetAlphaChannel(), alpha);   // made once
}

TEST(BitmapTest, RemoveAlphaChannelCompositesOverTheBackground) {
    TImBitmap bitmap(2, 1, pf24RGB);
    bitmap.Fill(0); // black
    TImBitmap* alpha = bitmap.GetAlphaChannel();
    alpha->GetRow(0)[0] = 128;
    alpha->GetRow(0)[1] = 255;
    bitmap.RemoveAlphaChannel(true, 0xFFFFFF);
    EXPECT_FALSE(bitmap.HasAlphaChannel());
    const std::uint8_t* row = bitmap.GetRow(0);
    // With background b, pixel p and alpha a, each channel becomes b + floor((p - b) × a / 256).
    // With p = 0, b = 255 and a = 128: 255 + floor(-127.5) = 127.
    EXPECT_EQ(std::vector<std::uint8_t>(row, row + 3), (std::vector<std::uint8_t>{127, 127, 127}));
    // Fully opaque black stays black: 255 + floor(-255 × 255 / 256) = 0.
    EXPECT_EQ(std::vector<std::uint8_t>(row + 3, row + 6), (std::vector<std::uint8_t>{0, 0, 0}));
}

TEST(BitmapTest, RemoveAlphaChannelBlendsEachChannelWithItsOwnBackground) {
    TImBitmap bitmap(1, 1, pf24RGB);
    bitmap.Fill(0x204060); // red 0x60, green 0x40, blue 0x20
    // An alpha of 64 weights the pixel by 64/256 and the background by the rest.
    bitmap.GetAlphaChannel()->GetRow(0)[0] = 64;
    bitmap.RemoveAlphaChannel(true, 0x0000FF); // red background
    const std::uint8_t* pixel = bitmap.GetRow(0);
    // blue: 0 + floor(32 × 64 / 256) = 8; green: 0 + 16; red: 255 + floor(-159 × 64 / 256) = 215.
    EXPECT_EQ(pixel[0], 8);
    EXPECT_EQ(pixel[1], 16);
    EXPECT_EQ(pixel[2], 215);
}

TEST(BitmapTest, RemoveAlphaChannelWithoutCompositeLeavesPixels) {
    TImBitmap bitmap(1, 1, pf8g);
    bitmap.Fill(10);
    bitmap.GetAlphaChannel()->Fill(0);
    bitmap.RemoveAlphaChannel(true, 0xFFFFFF); // only pf24RGB is composited
    EXPECT_EQ(bitmap.GetRow(0)[0], 10);
    // The alpha channel is removed even when no compositing takes place.
    EXPECT_FALSE(bitmap.HasAlphaChannel());
}

} // namespace
} // namespace im
