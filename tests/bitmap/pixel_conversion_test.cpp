// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/bitmap.h"

#include "bitmap/color_management.h"
#include "bitmap/color_rules.h"
#include "bitmap/global_settings.h"
#include "bitmap/platform_bitmap.h"
#include "tests/bitmap/cmyk_reference.h"
#include "tests/bitmap/sample_bytes.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace im {
namespace {

using test::Flt;
using test::Le16;
using test::Rgb48;
using test::TBytes;

// Setting MinFileSize to 0 sends every allocation to a file; 2^40 bytes is far above any picture
// built here, so those allocations stay in memory, which the Location checks after Allocate rely
// on.
constexpr std::int64_t kAlwaysMemory = std::int64_t{1} << 40;

// An empty bitmap whose next allocation lands in `location` (memory or file) by the size rule.
std::unique_ptr<TImBitmap> NewBitmap(TImLocation location) {
    auto bitmap = std::make_unique<TImBitmap>();
    bitmap->MinFileSize = location == locFile ? 0 : kAlwaysMemory;
    return bitmap;
}

// Bytes of one pixel per format, (width × bits + 7) / 8 bytes for a row.
std::size_t PixelBytes(std::int32_t width, TImPixelFormat format) {
    // Rounds up to whole bytes: a format of BitCount 1 at width 13 needs (13 + 7) / 8 = 2 bytes.
    // Row padding past these bytes is not counted.
    return (static_cast<std::size_t>(width) * PixelFormatInfo(format).BitCount + 7) / 8;
}

// Fills a picture with reproducible content: random bytes, except floats in 0..1, a random
// palette, and for pfCIELab only L*, a* and b* in their usual ranges.
void FillRandom(TImBitmap& bitmap, std::uint32_t seed) {
    // A fixed seed makes two calls with the same seed, size and format fill identical pixels,
    // which EveryPairTest and the platform comparison depend on to compare a memory picture with a
    // file or platform one.
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    const TImPixelFormat format = bitmap.GetPixelFormat();
    const std::int32_t width = bitmap.GetWidth();
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        ASSERT_NE(row, nullptr);
        // Floats are drawn as byte / 255 so they stay within 0..1; the continue skips the byte
        // fill below, which would otherwise overwrite them with random bit patterns.
        if (format == pf32f) {
            for (std::int32_t x = 0; x < width; ++x) {
                const float value = static_cast<float>(byte(random)) / 255.0f;
                std::memcpy(row + 4 * x, &value, 4);
            }
            continue;
        }
        // Only the significant bytes of the row are written; padding keeps whatever the allocation
        // left there, which is why Pixels ignores it too.
        for (std::size_t i = 0; i < PixelBytes(width, format); ++i) {
            row[i] = static_cast<std::uint8_t>(byte(random));
        }
    }
    // The palette is drawn after the pixels from the same generator, so changing the order of
    // these steps changes every entry. Multiplying a byte by 65793 (0x010101) copies it into all
    // three colour bytes, and the XOR then varies the lowest one.
    if (format == pf8p) {
        for (std::int32_t i = 0; i < 256; ++i) {
            bitmap.SetPaletteEntry(i, static_cast<std::uint32_t>(byte(random)) * 65793u ^
                                          static_cast<std::uint32_t>(byte(random)));
        }
    }
}

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros can only be used in functions
// returning void. A failed Allocate still returns the bitmap, and later checks then fail on it.
std::unique_ptr<TImBitmap> MakePicture(TImPixelFormat format, TImLocation location,
                                       std::int32_t width = 13, std::int32_t height = 5,
                                       std::uint32_t seed = 7) {
    auto bitmap = NewBitmap(location);
    EXPECT_TRUE(bitmap->Allocate(width, height, format));
    EXPECT_EQ(bitmap->Location(), location);
    FillRandom(*bitmap, seed);
    return bitmap;
}

// The significant bytes of every row (padding left out), top to bottom.
TBytes Pixels(TImBitmap& bitmap) {
    // Rows are concatenated without padding, so two bitmaps of the same size and format compare
    // equal only if every pixel matches, whatever their row stride or storage.
    TBytes all;
    const std::size_t bytes = PixelBytes(bitmap.GetWidth(), bitmap.GetPixelFormat());
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const std::uint8_t* row = bitmap.GetRow(y);
        // Returns an empty vector as soon as a row is missing, so a bitmap that lost its storage
        // compares unequal to any filled picture.
        if (row == nullptr) { return {}; }
        TBytes copy(row, row + bytes);
        // Unused low bits of the last pf1g byte are cleared: for width 13, 13 % 8 = 5 and 0xFF00
        // >> 5 = 0x07F8, whose low byte 0xF8 keeps the five real pixels.
        if (bitmap.GetPixelFormat() == pf1g && bitmap.GetWidth() % 8 != 0) {
            copy.back() &= static_cast<std::uint8_t>(0xFF00 >> (bitmap.GetWidth() % 8));
        }
        all.insert(all.end(), copy.begin(), copy.end());
    }
    return all;
}

// A one-row bitmap holding `pixels` (width from the byte count).
std::unique_ptr<TImBitmap> OneRow(TImPixelFormat format, const TBytes& pixels,
                                  TImLocation location = locMemory) {
    const auto bits = static_cast<std::size_t>(PixelFormatInfo(format).BitCount);
    auto bitmap = NewBitmap(location);
    // Width is the byte count in bits divided by BitCount, rounded down. The rgb48 edge case
    // passes 8 bytes, giving 64 / 48 = 1 pixel, and a pf1g row of 4 bytes gives 32 pixels. The
    // memcpy then writes all given bytes into row 0.
    EXPECT_TRUE(bitmap->Allocate(static_cast<std::int32_t>(pixels.size() * 8 / bits), 1, format));
    std::memcpy(bitmap->GetRow(0), pixels.data(), pixels.size());
    return bitmap;
}

class PlainFormulas : public ::testing::Test {
protected:
    void SetUp() override { GlobalSettings().ColorManagement = false; }
    void TearDown() override { GlobalSettings() = saved_; }
    // The member initializer runs when the fixture is constructed, before SetUp turns colour
    // management off. TearDown therefore restores the complete settings as they were, not just
    // ColorManagement.
    TImGlobalSettings saved_ = GlobalSettings();
};

// The ten real formats; pfNoFormat is left out, so every pair built from this list is a genuine
// conversion.
const TImPixelFormat kFormats[] = {pf1g,  pf8p,   pf8g,    pf16g,    pf24RGB,
                                   pf32f, pfCMYK, pfRGB48, pfCIELab, pf32RGB};

std::string FormatName(TImPixelFormat format) {
    static const char* const kNames[] = {"none", "1g",   "8p",    "8g",  "16g",  "24RGB",
                                         "32f",  "CMYK", "RGB48", "Lab", "32RGB"};
    // The format's numeric value indexes the array, so the order of kNames has to follow the enum,
    // with "none" at 0.
    return kNames[static_cast<int>(format)];
}

// --- Every source to pf24RGB, in memory and in a file ---------------------------------------

struct SourceCase {
    TImPixelFormat format;
    TImLocation location;
};
// gtest finds this overload by argument-dependent lookup and uses it to print the parameter in
// failure messages instead of raw bytes.
void PrintTo(const SourceCase& c, std::ostream* out) {
    *out << FormatName(c.format) << (c.location == locFile ? " file" : " memory");
}

class ToBgrTest : public PlainFormulas, public ::testing::WithParamInterface<SourceCase> {};

// One pixel as stored and the blue, green, red bytes it becomes.
struct TPixelSample {
    // For pf1g only the first byte matters: any nonzero value sets the pixel's bit, zero leaves it
    // black.
    TBytes stored; // pf1g: one byte, 1 for a white bit
    TBytes bgr;
};

// Pixels of every source format and their colours, worked out by hand from the rules of
// color_rules.h with colour management off. The pf8p ones use the palette of SamplePalette.
std::vector<TPixelSample> HandWorkedSamples(TImPixelFormat format) {
    switch (format) {
    case pf1g:
        // pf1g lists black twice so that the three-entry cycle in MakeSampledPicture still puts
        // white on many different bit positions.
        return {{{1}, {255, 255, 255}}, {{0}, {0, 0, 0}}, {{0}, {0, 0, 0}}};
    case pf8p:
        // Indices 1, 2, 0 and 200 are the entries SamplePalette sets. Entry 1 holds pure red,
        // which reads back as blue 0, green 0, red 255.
        return {{{1}, {0, 0, 255}}, {{2}, {30, 20, 10}}, {{0}, {5, 6, 7}}, {{200}, {1, 2, 3}}};
    case pf8g:
        return {
            {{128}, {128, 128, 128}}, {{0}, {0, 0, 0}}, {{255}, {255, 255, 255}}, {{9}, {9, 9, 9}}};
    case pf16g: // the high byte
        return {{Le16(0x12FF), {0x12, 0x12, 0x12}},
                {Le16(0xAB01), {0xAB, 0xAB, 0xAB}},
                {Le16(0x00FF), {0, 0, 0}}};
    case pf32f: // Trunc(F × 255), saturated
        // 0.1 × 255 = 25.5 truncates to 25 and 0.5 × 255 = 127.5 to 127. Values outside 0..1
        // saturate to 0 and 255 instead of wrapping.
        return {{Flt(0.5f), {127, 127, 127}},
                {Flt(0.1f), {25, 25, 25}},
                {Flt(1.0f), {255, 255, 255}},
                {Flt(-0.5f), {0, 0, 0}},
                {Flt(1.5f), {255, 255, 255}}};
    case pfCMYK: // red = C' × K' div 255: 200 × 128 div 255 = 100
        // Stored bytes of 255 mean no ink. K' = 0 gives black whatever the other three bytes hold.
        // Green is 100 × 128 div 255 = 50 and blue 50 × 128 div 255 = 25.
        return {{{255, 255, 255, 255}, {255, 255, 255}},
                {{0, 0, 0, 255}, {0, 0, 0}},
                {{200, 100, 50, 0}, {0, 0, 0}},
                {{200, 100, 50, 128}, {25, 50, 100}},
                {{0, 255, 255, 255}, {255, 255, 0}}};
    case pfRGB48: // the high byte of each word, red first in the file
        // Words are red, green, blue: red 256 has high byte 1, green 512 high byte 2, blue 65535
        // high byte 255, written out in blue, green, red order.
        return {{Rgb48(256, 512, 65535), {255, 2, 1}},
                {Rgb48(0, 0, 0), {0, 0, 0}},
                {Rgb48(10 * 257, 20 * 257, 30 * 257), {30, 20, 10}}};
    case pfCIELab:
        return {{{0, 0, 0}, {0, 0, 0}},
                {{255, 0, 0}, {255, 255, 255}},
                {{128, 0, 0}, {119, 119, 119}},
                {{136, 80, 67}, {1, 2, 255}},
                {{150, 0x80, 0x7F}, {0, 179, 0}}};
    case pf32RGB:
        // The fourth byte is dropped whatever it holds, 0 or 255.
        return {{{10, 20, 30, 0}, {10, 20, 30}}, {{1, 2, 3, 255}, {1, 2, 3}}};
    default:
        // Every format in kFormats has a case, so this empty result is reached only for
        // pfNoFormat.
        return {};
    }
}

// Palette entries 0, 1, 2 and 200 of the pf8p samples.
void SamplePalette(TImBitmap& bitmap) {
    // Bits 0–7 of an entry hold blue, 8–15 green and 16–23 red. Entry 1 with 255 << 16 is
    // therefore pure red, matching the sample that expects (0, 0, 255).
    bitmap.SetPaletteEntry(0, 5u | 6u << 8 | 7u << 16);
    bitmap.SetPaletteEntry(1, 255u << 16);
    bitmap.SetPaletteEntry(2, 30u | 20u << 8 | 10u << 16);
    bitmap.SetPaletteEntry(200, 1u | 2u << 8 | 3u << 16);
}

// A 13 × 5 picture of the hand-worked samples (pixel x, y holds sample (x + 3y) mod n) in
// `location`, and in `expected` the blue, green, red rows it must become.
std::unique_ptr<TImBitmap> MakeSampledPicture(TImPixelFormat format, TImLocation location,
                                              TBytes& expected) {
    const std::vector<TPixelSample> samples = HandWorkedSamples(format);
    EXPECT_FALSE(samples.empty());
    auto bitmap = NewBitmap(location);
    EXPECT_TRUE(bitmap->Allocate(13, 5, format));
    EXPECT_EQ(bitmap->Location(), location);
    if (format == pf8p) { SamplePalette(*bitmap); }
    expected.clear();
    // Sample (x + 3y) mod n shifts the cycle by three on each row, so every sample lands in many
    // columns and in different bit or byte positions.
    for (std::int32_t y = 0; y < 5; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        // The row is zeroed first because pf1g pixels are only ORed in, so bits left over from the
        // allocation would otherwise show as white.
        std::memset(row, 0, PixelBytes(13, format));
        for (std::int32_t x = 0; x < 13; ++x) {
            const TPixelSample& sample =
                samples[static_cast<std::size_t>(x + 3 * y) % samples.size()];
            if (format == pf1g) {
                if (sample.stored[0] != 0) {
                    row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
                }
            } else {
                // Every sample of one format has the same stored size, so pixel x starts at size ×
                // x.
                std::memcpy(row + sample.stored.size() * static_cast<std::size_t>(x),
                            sample.stored.data(), sample.stored.size());
            }
            expected.insert(expected.end(), sample.bgr.begin(), sample.bgr.end());
        }
    }
    return bitmap;
}

// The converted picture holds the hand-worked colours, wherever it is stored; the location
// stays as the size rule left it, the alpha channel comes along.
TEST_P(ToBgrTest, ConvertsEveryRowWhereverStored) {
    // Only the sample pixels are written; every bit and byte of the row is defined, so no padding
    // leaks into the comparison.
    const auto [format, location] = GetParam();
    TBytes expected;
    auto picture = MakeSampledPicture(format, location, expected);
    TImBitmap* alpha = picture->GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    // One marked alpha byte shows the channel is carried over as it was. Its neighbour, never
    // written, is expected to read 255.
    alpha->GetRow(2)[3] = 77;

    picture->SetPixelFormat(pf24RGB);
    EXPECT_EQ(picture->GetPixelFormat(), pf24RGB);
    EXPECT_EQ(picture->GetWidth(), 13);
    EXPECT_EQ(picture->GetHeight(), 5);
    // The location must survive the conversion: a file-backed picture is not moved into memory by
    // the bigger target rows.
    EXPECT_EQ(picture->Location(), location);
    EXPECT_EQ(Pixels(*picture), expected);
    ASSERT_TRUE(picture->HasAlphaChannel());
    EXPECT_EQ(picture->GetAlphaChannel()->GetRow(2)[3], 77);
    EXPECT_EQ(picture->GetAlphaChannel()->GetRow(2)[2], 255);
}

std::vector<SourceCase> AllSources() {
    std::vector<SourceCase> cases;
    for (const TImPixelFormat format : kFormats) {
        // pf24RGB is skipped because converting a picture to its own format is covered by
        // SameFormatChangesNothingNotEvenStorage. That leaves 9 formats × 2 locations = 18 cases.
        if (format == pf24RGB) { continue; }
        for (const TImLocation location : {locMemory, locFile}) {
            cases.push_back({format, location});
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(FormatsByLocations, ToBgrTest, ::testing::ValuesIn(AllSources()),
                         [](const auto& param_info) {
                             return FormatName(param_info.param.format) +
                                    (param_info.param.location == locFile ? "_file" : "_memory");
                         });

// --- Every pair: memory and file give the same bytes ----------------------------------------

struct PairCase {
    TImPixelFormat from, to;
    // MonoConversion is read only when the target is pf1g. There, 1 selects the mean threshold and
    // 0 the ordered dither, as the dither and threshold tests below show.
    std::uint8_t mono;
};
void PrintTo(const PairCase& c, std::ostream* out) {
    *out << FormatName(c.from) << " to " << FormatName(c.to) << " mono " << int{c.mono};
}

class EveryPairTest : public PlainFormulas, public ::testing::WithParamInterface<PairCase> {};

TEST_P(EveryPairTest, MemoryAndFileAgree) {
    const PairCase& c = GetParam();
    // Width 21 is not a multiple of 8, so pf1g results exercise the masked padding bits. Seed 11
    // makes both pictures start from identical pixels.
    auto in_memory = MakePicture(c.from, locMemory, 21, 9, 11);
    auto in_file = MakePicture(c.from, locFile, 21, 9, 11);
    in_memory->MonoConversion = in_file->MonoConversion = c.mono;
    in_memory->SetPixelFormat(c.to);
    in_file->SetPixelFormat(c.to);
    ASSERT_EQ(in_memory->GetPixelFormat(), c.to);
    ASSERT_EQ(in_file->GetPixelFormat(), c.to);
    // Both pictures are checked for keeping their storage, since a file picture that fell back to
    // memory would hide a difference between the two paths.
    EXPECT_EQ(in_file->Location(), locFile);
    EXPECT_EQ(in_memory->Location(), locMemory);
    const TBytes pixels = Pixels(*in_memory);
    ASSERT_EQ(pixels.size(), PixelBytes(21, c.to) * 9);
    EXPECT_EQ(pixels, Pixels(*in_file));
    if (c.to == pf8p) {
        ASSERT_NE(in_memory->GetPalette(), nullptr);
        ASSERT_NE(in_file->GetPalette(), nullptr);
        // Entries the rule leaves undefined may differ; the entries in use may not.
        for (const std::uint8_t index : pixels) {
            EXPECT_EQ(std::memcmp(in_memory->GetPalette() + 3 * index,
                                  in_file->GetPalette() + 3 * index, 3),
                      0);
        }
    }
}

std::vector<PairCase> AllPairs() {
    std::vector<PairCase> cases;
    for (const TImPixelFormat from : kFormats) {
        for (const TImPixelFormat to : kFormats) {
            // 10 × 9 ordered pairs with mono 1, plus a mono 0 case for each of the 9 pairs ending
            // in pf1g, gives 99 cases.
            if (from == to) { continue; }
            cases.push_back({from, to, 1});
            if (to == pf1g) { cases.push_back({from, to, 0}); }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(AllPairs, EveryPairTest, ::testing::ValuesIn(AllPairs()),
                         [](const auto& param_info) {
                             return FormatName(param_info.param.from) + "_to_" +
                                    FormatName(param_info.param.to) + "_mono" +
                                    std::to_string(param_info.param.mono);
                         });

// --- Edge cases of the full conversion --------------------------------------------------------

struct EdgeCase {
    const char* name;
    TImPixelFormat from;
    TBytes source;
    TImPixelFormat to;
    TBytes expected;
};

// Each source is one row whose width OneRow derives from the byte count, and only the leading
// expected bytes of the converted row are compared.
const EdgeCase kEdgeCases[] = {
    {"bits_1_0_to_bgr", pf1g, {0x80, 0, 0, 0}, pf24RGB, {255, 255, 255, 0, 0, 0}},
    {"gray_128", pf8g, {128, 128, 128, 128}, pf24RGB, {128, 128, 128, 128, 128, 128}},
    {"cmyk_no_ink_white", pfCMYK, {255, 255, 255, 255}, pf24RGB, {255, 255, 255}},
    {"cmyk_full_ink_black", pfCMYK, {0, 0, 0, 255}, pf24RGB, {0, 0, 0}},
    {"cmyk_k0_black", pfCMYK, {255, 200, 100, 0}, pf24RGB, {0, 0, 0}},
    {"black_to_cmyk", pf24RGB, {0, 0, 0, 0}, pfCMYK, {255, 255, 255, 0}},
    {"rgb48",
     pfRGB48,
     [] {
         TBytes b = Le16(256);
         for (const std::uint32_t w : {512u, 65535u}) {
             const TBytes word = Le16(w);
             b.insert(b.end(), word.begin(), word.end());
         }
         // 256, 512 and 65535 fill six bytes; two zero bytes bring the row to 8, still just one
         // 48-bit pixel.
         b.resize(8, 0);
         return b;
     }(),
     pf24RGB,
     {255, 2, 1}},
    {"bgra_drops_fourth", pf32RGB, {10, 20, 30, 0}, pf24RGB, {10, 20, 30}},
    {"primaries_to_gray",
     pf24RGB,
     {0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0},
     pf8g,
     {53, 181, 20, 0}},
    {"black_bits_to_lab", pf1g, {0x00, 0, 0, 0}, pfCIELab, {0, 0, 0}},
    // via pf24RGB: CMYK (0, 255, 255, 255) → (b 255, g 255, r 0) → gray 201
    {"cmyk_via_bgr_to_gray", pfCMYK, {0, 255, 255, 255}, pf8g, {(255 * 71 + 255 * 8) / 100}},
    {"lab_via_bgr_to_cmyk", pfCIELab, {0, 0, 0}, pfCMYK, {255, 255, 255, 0}},
};

class EdgeCaseTest : public PlainFormulas, public ::testing::WithParamInterface<EdgeCase> {};

// The same one-row conversion runs in memory and in a file, so a rule has to give these bytes on
// both storage paths.
TEST_P(EdgeCaseTest, GivesTheDocumentedBytes) {
    const EdgeCase& c = GetParam();
    for (const TImLocation location : {locMemory, locFile}) {
        auto bitmap = OneRow(c.from, c.source, location);
        bitmap->SetPixelFormat(c.to);
        ASSERT_EQ(bitmap->GetPixelFormat(), c.to);
        const std::uint8_t* row = bitmap->GetRow(0);
        EXPECT_EQ(TBytes(row, row + c.expected.size()), c.expected)
            << (location == locFile ? "file" : "memory");
    }
}

INSTANTIATE_TEST_SUITE_P(Edges, EdgeCaseTest, ::testing::ValuesIn(kEdgeCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Uses no fixture, so colour management stays at its default; the ASSERT checks that default is
// on. Four single-ink and no-ink pixels give 12 bytes of reference colour.
TEST(PixelConversionTest, ManagedCmykGoesThroughTheTransform) {
    ASSERT_TRUE(GlobalSettings().ColorManagement);
    const TBytes inks = {0, 255, 255, 255, 255, 0, 255, 255, 255, 255, 0, 255, 255, 255, 255, 0};
    const TBytes expected = test::LittleCmsCmykToBgr(inks);
    ASSERT_EQ(expected.size(), 12u);
    for (const TImLocation location : {locMemory, locFile}) {
        auto bitmap = OneRow(pfCMYK, inks, location);
        bitmap->SetPixelFormat(pf24RGB);
        EXPECT_EQ(TBytes(bitmap->GetRow(0), bitmap->GetRow(0) + 12), expected);
    }
}

// Pixel 1 of each column is read through GetPixelRGB before the conversion and compared with the
// converted row, with management on and off. Both paths have to apply the same rule.
TEST(PixelConversionTest, PixelReaderAgreesWithTheConversion) {
    for (const TImPixelFormat format : {pfCMYK, pfCIELab}) {
        for (const bool managed : {true, false}) {
            GlobalSettings().ColorManagement = managed;
            auto picture = MakePicture(format, locMemory, 9, 2, 21);
            std::vector<std::array<std::uint8_t, 3>> read;
            for (std::int32_t x = 0; x < 9; ++x) {
                read.push_back(picture->GetPixelRGB(x, 1));
            }
            picture->SetPixelFormat(pf24RGB);
            for (std::int32_t x = 0; x < 9; ++x) {
                EXPECT_EQ(TBytes(read[x].begin(), read[x].end()),
                          TBytes(picture->GetRow(1) + 3 * x, picture->GetRow(1) + 3 * x + 3))
                    << FormatName(format) << " managed " << managed << " x " << x;
            }
        }
    }
    // Set back by hand because this test has no fixture to restore the settings.
    GlobalSettings().ColorManagement = true;
}

TEST(PixelConversionTest, SameFormatChangesNothingNotEvenStorage) {
    auto bitmap = MakePicture(pf24RGB, locMemory);
    const std::uint8_t* row = bitmap->GetRow(0);
    const TBytes before = Pixels(*bitmap);
    bitmap->SetPixelFormat(pf24RGB);
    // The unchanged row pointer shows the storage was neither reallocated nor copied.
    EXPECT_EQ(bitmap->GetRow(0), row);
    EXPECT_EQ(Pixels(*bitmap), before);
}

// 128 in 100..200 gives Trunc(28 / 100 × 255) = 71; 100 gives 0, 200 gives 255 and 255 clamps to
// 255. The range is used up by this conversion and reset to (0, 0).
TEST(PixelConversionTest, DisplayRangeStretchesOnceThenResets) {
    auto bitmap = OneRow(pf8g, {128, 100, 200, 255});
    bitmap->DisplayRangeMin = 100;
    bitmap->DisplayRangeMax = 200;
    bitmap->SetPixelFormat(pf24RGB);
    const std::uint8_t* row = bitmap->GetRow(0);
    EXPECT_EQ(TBytes(row, row + 12), (TBytes{71, 71, 71, 0, 0, 0, 255, 255, 255, 255, 255, 255}));
    EXPECT_EQ(bitmap->DisplayRangeMin, 0);
    EXPECT_EQ(bitmap->DisplayRangeMax, 0);
}

TEST(PixelConversionTest, DisplayRangeIsKeptByConversionsThatDoNotUseIt) {
    auto bitmap = OneRow(pf8g, {128, 0, 0, 0});
    bitmap->DisplayRangeMin = 100;
    bitmap->DisplayRangeMax = 200;
    // 128 × 257 = 32896 = 0x8080, so the little-endian high byte at index 1 is 128. This
    // conversion leaves the display range set.
    bitmap->SetPixelFormat(pf16g);
    EXPECT_EQ(bitmap->GetRow(0)[1], 128);
    EXPECT_EQ(bitmap->DisplayRangeMax, 200);
    // pf16g keeps going to colour through it: 128 × 257 clamps to 200 → 255
    bitmap->SetPixelFormat(pf24RGB);
    EXPECT_EQ(bitmap->GetRow(0)[0], 255);
    EXPECT_EQ(bitmap->DisplayRangeMax, 0);
}

// Assign makes an independent copy, so the two paths start from the same bits and the direct pf1g
// to pfCIELab rule must match going through pf24RGB.
TEST(PixelConversionTest, BitsToLabEqualBitsToBgrToLab) {
    auto direct = MakePicture(pf1g, locMemory);
    TImBitmap stepwise;
    ASSERT_TRUE(stepwise.Assign(*direct));
    direct->SetPixelFormat(pfCIELab);
    stepwise.SetPixelFormat(pf24RGB);
    stepwise.SetPixelFormat(pfCIELab);
    EXPECT_EQ(Pixels(*direct), Pixels(stepwise));
}

TEST(PixelConversionTest, MeanThresholdOfOneColourIsAllWhite) {
    for (const TImPixelFormat format : {pf24RGB, pf8g, pf8p, pf16g, pfRGB48, pfCMYK}) {
        auto bitmap = NewBitmap(locMemory);
        ASSERT_TRUE(bitmap->Allocate(11, 4, format));
        // One colour everywhere, so the mean colour equals each pixel and every pixel reaches the
        // threshold. Width 11 fills byte 0 and the top three bits of byte 1.
        bitmap->Fill(0x336699);
        bitmap->MonoConversion = 1;
        bitmap->SetPixelFormat(pf1g);
        ASSERT_EQ(bitmap->GetPixelFormat(), pf1g);
        for (std::int32_t y = 0; y < 4; ++y) {
            EXPECT_EQ(bitmap->GetRow(y)[0], 0xFF) << FormatName(format);
            EXPECT_EQ(bitmap->GetRow(y)[1] & 0xE0, 0xE0) << FormatName(format);
        }
    }
}

TEST(PixelConversionTest, MeanThresholdSplitsAtTheMeanGray) {
    // Four black, one gray 127, three white pixels: the mean gray is 892 div 8 = 111, so the
    // gray pixel is white with the right side.
    auto bitmap = OneRow(pf8g, {0, 0, 0, 0, 127, 255, 255, 255});
    bitmap->MonoConversion = 1;
    bitmap->SetPixelFormat(pf1g);
    EXPECT_EQ(bitmap->GetRow(0)[0], 0x0F);
}

// A square of one value, taken to pf1g by the ordered dither.
std::unique_ptr<TImBitmap> Dithered(TImLocation location, std::int32_t side, TImPixelFormat format,
                                    double value) {
    // Fill takes a double whose meaning follows the format: a gray level for pf8g and a packed
    // colour for pf24RGB, as the callers below use it.
    auto bitmap = NewBitmap(location);
    EXPECT_TRUE(bitmap->Allocate(side, side, format));
    bitmap->Fill(value);
    bitmap->MonoConversion = 0;
    bitmap->SetPixelFormat(pf1g);
    EXPECT_EQ(bitmap->GetPixelFormat(), pf1g);
    return bitmap;
}

TEST(PixelConversionTest, OrderedDitherFollowsTheMatrix) {
    // Gray 8 is level 2: only matrix values 0 and 1 ((0, 0) and (4, 4)) are below it.
    auto bitmap = Dithered(locFile, 8, pf8g, 8);
    for (std::int32_t y = 0; y < 8; ++y) {
        // DitherMatrix(x, y) holds 0 at (0, 0) and 1 at (4, 4), so only bit 0x80 of row 0 and bit
        // 0x08 (x = 4) of row 4 turn white.
        const std::uint8_t expected = y == 0 ? 0x80 : y == 4 ? 0x08 : 0x00;
        EXPECT_EQ(bitmap->GetRow(y)[0], expected) << "row " << y;
    }
}

TEST(PixelConversionTest, OrderedDitherKeepsWhiteWhite) {
    // White is level 63, above every matrix value, so both bytes of each 16-pixel row are all
    // white.
    auto bitmap = Dithered(locMemory, 16, pf24RGB, 0xFFFFFF);
    for (std::int32_t y = 0; y < 16; ++y) {
        EXPECT_EQ(bitmap->GetRow(y)[0], 0xFF);
        EXPECT_EQ(bitmap->GetRow(y)[1], 0xFF);
    }
}

TEST(PixelConversionTest, PalettesWrittenForFixedRules) {
    auto bits = OneRow(pf1g, {0xA0, 0, 0, 0});
    bits->SetPixelFormat(pf8p);
    ASSERT_EQ(bits->GetPixelFormat(), pf8p);
    // Bits 1, 0, 1 of 0xA0 become indices 1, 0, 1, with entry 0 black and entry 1 white.
    EXPECT_EQ(TBytes(bits->GetRow(0), bits->GetRow(0) + 3), (TBytes{1, 0, 1}));
    EXPECT_EQ(TBytes(bits->GetPalette(), bits->GetPalette() + 6), (TBytes{0, 0, 0, 255, 255, 255}));

    auto gray = OneRow(pf8g, {7, 200, 0, 255});
    gray->SetPixelFormat(pf8p);
    // Gray bytes are kept as indices, and the palette is the gray ramp, entry i = (i, i, i).
    EXPECT_EQ(TBytes(gray->GetRow(0), gray->GetRow(0) + 4), (TBytes{7, 200, 0, 255}));
    for (int i = 0; i < 256; ++i) {
        std::uint8_t entry[3];
        gray->GetPaletteEntry(i, entry);
        ASSERT_EQ(TBytes(entry, entry + 3), TBytes(3, static_cast<std::uint8_t>(i)));
    }
}

// Three distinct colours within a limit of 3 are reproduced exactly, and the palette is reported
// with 256 entries whatever the limit.
TEST(PixelConversionTest, QuantizerKeepsFewColoursExactly) {
    auto bitmap = OneRow(pf24RGB, {1, 2, 3, 200, 100, 50, 1, 2, 3, 9, 9, 9});
    bitmap->QuantizerColors = 3;
    bitmap->SetPixelFormat(pf8p);
    ASSERT_EQ(bitmap->GetPixelFormat(), pf8p);
    ASSERT_EQ(bitmap->GetPaletteCount(), 256);
    const TBytes expected[4] = {{1, 2, 3}, {200, 100, 50}, {1, 2, 3}, {9, 9, 9}};
    for (std::int32_t x = 0; x < 4; ++x) {
        const auto bgr = bitmap->GetPixelRGB(x, 0);
        EXPECT_EQ(TBytes(bgr.begin(), bgr.end()), expected[x]) << x;
    }
}

TEST(PixelConversionTest, QuantizerHonoursTheColourLimit) {
    auto bitmap = MakePicture(pf24RGB, locFile, 40, 30, 3);
    TImBitmap original;
    ASSERT_TRUE(original.Assign(*bitmap));
    bitmap->QuantizerColors = 8;
    bitmap->SetPixelFormat(pf8p);
    ASSERT_EQ(bitmap->GetPixelFormat(), pf8p);
    std::set<std::uint8_t> used;
    for (std::int32_t y = 0; y < 30; ++y) {
        const std::uint8_t* row = bitmap->GetRow(y);
        used.insert(row, row + 40);
    }
    // At least two indices rules out a picture collapsed to one colour; 40 × 30 random pixels give
    // far more than eight colours.
    EXPECT_LE(used.size(), 8u);
    EXPECT_GE(used.size(), 2u);
    // Each pixel sits on its nearest palette colour among those in use.
    for (std::int32_t y = 0; y < 30; ++y) {
        for (std::int32_t x = 0; x < 40; ++x) {
            const auto pixel = original.GetPixelRGB(x, y);
            const auto mapped = bitmap->GetPixelRGB(x, y);
            const auto distance = [&](const std::uint8_t* entry) {
                int d = 0;
                for (int k = 0; k < 3; ++k) {
                    d += (entry[k] - pixel[k]) * (entry[k] - pixel[k]);
                }
                return d;
            };
            for (const std::uint8_t index : used) {
                // Squared distances; ties pass through LE, so any equally near entry is accepted.
                ASSERT_LE(distance(mapped.data()),
                          distance(bitmap->GetPalette() + 3 * static_cast<int>(index)));
            }
        }
    }
}

TEST(PixelConversionTest, AlphaChannelIsKeptUnchanged) {
    auto bitmap = MakePicture(pfCMYK, locMemory);
    TImBitmap* alpha = bitmap->GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    FillRandom(*alpha, 99);
    const TBytes before = Pixels(*alpha);
    // There is no direct CMYK to pf8g rule, so this goes through pf24RGB, and the alpha channel
    // has to survive both steps.
    bitmap->SetPixelFormat(pf8g); // via pf24RGB
    ASSERT_TRUE(bitmap->HasAlphaChannel());
    EXPECT_EQ(Pixels(*bitmap->GetAlphaChannel()), before);
}

TEST(PixelConversionTest, StorageFailureLeavesEmptyBitmap) {
    const TImGlobalSettings saved = GlobalSettings();
    GlobalSettings().FileFallback = false;
    GlobalSettings().SegmentedMemory = false;
    auto bitmap = MakePicture(pf8g, locMemory, 64, 64);
    ASSERT_NE(bitmap->GetAlphaChannel(), nullptr);
    // 64 × 64 + 1000 = 5096 bytes holds the 4096-byte gray picture but not 64 × 192 = 12288 bytes
    // of colour. With file fallback and segmented memory off, the allocation fails.
    const std::int64_t previous = SetMemoryBlockLimit(64 * 64 + 1000);
    bitmap->SetPixelFormat(pf24RGB); // 64 × 192 bytes do not fit
    // The limit and settings are put back right after the conversion, before any check, so a
    // failing expectation cannot leave them changed for later tests.
    SetMemoryBlockLimit(previous);
    GlobalSettings() = saved;
    EXPECT_TRUE(bitmap->IsEmpty());
    EXPECT_EQ(bitmap->GetWidth(), 0);
    EXPECT_EQ(bitmap->GetHeight(), 0);
    EXPECT_EQ(bitmap->GetRow(0), nullptr);
    // A failed conversion drops the alpha channel together with the pixels.
    EXPECT_FALSE(bitmap->HasAlphaChannel());
}

TEST(PixelConversionTest, AttachedTopDownBufferIsReadTheRightWayUpAndLeftAlone) {
    TBytes memory = {10, 11, 12, 13, 20, 21, 22, 23}; // two rows of 4, top row first
    const TBytes original = memory;
    TImBitmap bitmap;
    bitmap.AttachBuffer(memory.data(), 4, 2, pf8g, true, true);
    bitmap.SetPixelFormat(pf24RGB);
    ASSERT_EQ(bitmap.GetPixelFormat(), pf24RGB);
    // The conversion allocates its own storage, so the bitmap no longer refers to the attached
    // buffer.
    EXPECT_FALSE(bitmap.ExternalBuffer());
    EXPECT_EQ(bitmap.GetRow(0)[0], 10);
    // Index 9 is the blue byte of pixel 3 in row 1; it equals 23, the last byte of the second row,
    // so row order was kept top to bottom.
    EXPECT_EQ(bitmap.GetRow(1)[9], 23);
    EXPECT_EQ(memory, original) << "the caller's buffer is neither written nor freed";
}

TEST(PixelConversionTest, EmptyBitmapStaysEmpty) {
    TImBitmap bitmap;
    bitmap.SetPixelFormat(pf24RGB);
    EXPECT_TRUE(bitmap.IsEmpty());
    EXPECT_EQ(bitmap.GetRow(0), nullptr);
}

// --- The platform-bitmap location -------------------------------------------------------------

std::unique_ptr<TImBitmap> PlatformPicture(std::int32_t width, std::int32_t height,
                                           TImPixelFormat format) {
    auto bitmap = std::make_unique<TImBitmap>();
    // The location is chosen before Allocate so the pixels are created in a platform bitmap from
    // the start.
    EXPECT_TRUE(bitmap->SetLocation(locPlatformBitmap));
    EXPECT_TRUE(bitmap->Allocate(width, height, format));
    EXPECT_EQ(bitmap->Location(), locPlatformBitmap);
    return bitmap;
}

TEST(PlatformConversionTest, OneBitExpandsWithoutTheColourTable) {
    auto bitmap = PlatformPicture(10, 2, pf1g);
    bitmap->GetRow(0)[0] = 0x80;
    // With width 10, byte 1 bit 0x40 is pixel 8 + 1 = 9; bytes 24..29 of row 1 are pixels 8 and 9.
    bitmap->GetRow(1)[1] = 0x40; // pixel 9
    bitmap->PlatformBitmap()->SetColorTable(
        {PlatformColor(255, 0, 0), PlatformColor(0, 0, 255)}); // not consulted
    bitmap->SetPixelFormat(pf24RGB);
    ASSERT_EQ(bitmap->GetPixelFormat(), pf24RGB);
    EXPECT_EQ(bitmap->PlatformBitmap()->BitDepth(), 24);
    EXPECT_EQ(TBytes(bitmap->GetRow(0), bitmap->GetRow(0) + 6), (TBytes{255, 255, 255, 0, 0, 0}));
    EXPECT_EQ(TBytes(bitmap->GetRow(1) + 24, bitmap->GetRow(1) + 30),
              (TBytes{0, 0, 0, 255, 255, 255}));
}

TEST(PlatformConversionTest, EightBitTakesTheColourTable) {
    auto bitmap = PlatformPicture(3, 1, pf8p);
    // 0x102030 reads back as blue 0x30, green 0x20, red 0x10; index 0 was never set and comes out
    // black.
    bitmap->SetPaletteEntry(5, 0x102030);
    bitmap->GetRow(0)[0] = 5;
    bitmap->GetRow(0)[1] = 0;
    bitmap->SetPixelFormat(pf24RGB);
    ASSERT_EQ(bitmap->GetPixelFormat(), pf24RGB);
    EXPECT_EQ(TBytes(bitmap->GetRow(0), bitmap->GetRow(0) + 6),
              (TBytes{0x30, 0x20, 0x10, 0, 0, 0}));
}

TEST(PlatformConversionTest, DitherWhitensNearWhitePixels) {
    // Gray 251 is level 62: the plain dither would leave the cells holding 62 and 63 black.
    auto bitmap = PlatformPicture(8, 8, pf24RGB);
    bitmap->Fill(0xFBFBFB);
    bitmap->MonoConversion = 0;
    bitmap->SetPixelFormat(pf1g);
    ASSERT_EQ(bitmap->GetPixelFormat(), pf1g);
    EXPECT_EQ(bitmap->PlatformBitmap()->BitDepth(), 1);
    for (std::int32_t y = 0; y < 8; ++y) {
        EXPECT_EQ(bitmap->GetRow(y)[0], 0xFF) << y;
    }

    auto memory = Dithered(locMemory, 8, pf24RGB, 0xFBFBFB);
    int black = 0;
    for (std::int32_t y = 0; y < 8; ++y) {
        black += 8 - std::popcount(memory->GetRow(y)[0]);
    }
    EXPECT_EQ(black, 2) << "the full conversion has no such exception";
}

TEST(PlatformConversionTest, MeanThresholdAndGrayMatchTheFullConversion) {
    for (const TImPixelFormat target : {pf1g, pf8g}) {
        auto platform = PlatformPicture(13, 5, pf24RGB);
        // Seed 5 gives the platform and memory pictures the same pixels, which the ASSERT below
        // confirms before converting.
        FillRandom(*platform, 5);
        auto memory = MakePicture(pf24RGB, locMemory, 13, 5, 5);
        ASSERT_EQ(Pixels(*platform), Pixels(*memory));
        platform->SetPixelFormat(target);
        memory->SetPixelFormat(target);
        ASSERT_EQ(platform->GetPixelFormat(), target);
        EXPECT_EQ(Pixels(*platform), Pixels(*memory));
        EXPECT_EQ(platform->Location(), locPlatformBitmap);
    }
    auto gray = PlatformPicture(2, 1, pf24RGB);
    gray->SetPixelFormat(pf8g);
    // Converting to pf8g in a platform bitmap also installs a gray ramp as its colour table.
    EXPECT_TRUE(gray->PlatformBitmap()->IsGrayRamp());
}

TEST(PlatformConversionTest, ThirtyTwoBitBecomesTwentyFourBit) {
    auto bitmap = PlatformPicture(2, 1, pf32RGB);
    const TBytes pixels = {10, 20, 30, 0, 40, 50, 60, 7};
    std::memcpy(bitmap->GetRow(0), pixels.data(), pixels.size());
    bitmap->SetPixelFormat(pf24RGB);
    ASSERT_EQ(bitmap->GetPixelFormat(), pf24RGB);
    EXPECT_EQ(TBytes(bitmap->GetRow(0), bitmap->GetRow(0) + 6), (TBytes{10, 20, 30, 40, 50, 60}));
}

TEST(PlatformConversionTest, FormatsThePlatformCannotHoldLeaveItAlone) {
    auto bitmap = PlatformPicture(2, 1, pf24RGB);
    bitmap->Fill(0x010203);
    // The platform bitmap cannot hold CMYK, so the request is ignored and format and bytes stay as
    // they were.
    bitmap->SetPixelFormat(pfCMYK);
    EXPECT_EQ(bitmap->GetPixelFormat(), pf24RGB);
    EXPECT_EQ(TBytes(bitmap->GetRow(0), bitmap->GetRow(0) + 3), (TBytes{1, 2, 3}));
    // pf16g is held as pf8g here, as Allocate does in this location.
    bitmap->SetPixelFormat(pf16g); // held as pf8g, as allocation there does
    EXPECT_EQ(bitmap->GetPixelFormat(), pf8g);
}

TEST(PlatformConversionTest, QuantizedPaletteReachesTheColourTable) {
    // Two distinct colours are kept exactly, and GetPixelRGB can only return them if the palette
    // reached the colour table.
    auto bitmap = PlatformPicture(2, 1, pf24RGB);
    const TBytes pixels = {255, 0, 0, 0, 255, 0};
    std::memcpy(bitmap->GetRow(0), pixels.data(), pixels.size());
    bitmap->SetPixelFormat(pf8p);
    ASSERT_EQ(bitmap->GetPixelFormat(), pf8p);
    const auto first = bitmap->GetPixelRGB(0, 0);
    const auto second = bitmap->GetPixelRGB(1, 0);
    EXPECT_EQ(TBytes(first.begin(), first.end()), (TBytes{255, 0, 0}));
    EXPECT_EQ(TBytes(second.begin(), second.end()), (TBytes{0, 255, 0}));
}

TEST(PlatformConversionTest, EmptyPlatformBitmapTakesTheDepth) {
    TPlatformBitmap platform;
    TImBitmap bitmap;
    // The attached platform bitmap is empty, so each conversion only changes its bit depth;
    // nothing has to be copied.
    bitmap.AttachPlatformBitmap(&platform, true);
    bitmap.SetPixelFormat(pf1g);
    EXPECT_EQ(platform.BitDepth(), 1);
    bitmap.SetPixelFormat(pf24RGB);
    EXPECT_EQ(platform.BitDepth(), 24);
    bitmap.FreeImage(true);
}

TEST(PlatformConversionTest, AlphaChannelIsKept) {
    auto bitmap = PlatformPicture(3, 2, pf24RGB);
    TImBitmap* alpha = bitmap->GetAlphaChannel();
    ASSERT_NE(alpha, nullptr);
    // The marked byte has to come through the conversion to pf8g unchanged.
    alpha->GetRow(1)[2] = 9;
    bitmap->SetPixelFormat(pf8g);
    ASSERT_TRUE(bitmap->HasAlphaChannel());
    EXPECT_EQ(bitmap->GetAlphaChannel()->GetRow(1)[2], 9);
}

} // namespace
} // namespace im
