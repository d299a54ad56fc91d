// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/color_management.h"

#include "bitmap/color_rules.h"
#include "bitmap/global_settings.h"
#include "tests/bitmap/cmyk_reference.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace im {
namespace {

using TBytes = std::vector<std::uint8_t>;

// BuiltInCmykProfile must return the committed file byte for byte; FirstDifference gives -1 when
// the two agree.
TEST(CmykProfileTest, EmbeddedCopyUnpacksToTheCommittedProfile) {
    const TBytes profile = BuiltInCmykProfile();
    const TBytes committed =
        test::ReadFileBytes(test::SourcePath("bitmap/data/coated_fogra39.icc"));
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(test::FirstDifference(profile, committed), -1);
    // An ICC header: device class 'prtr', data space 'CMYK', connection space 'Lab '.
    ASSERT_GT(profile.size(), 128u);
    // The ICC header fields at bytes 12–15, 16–19 and 20–23 are read here as one twelve-character
    // string. "acsp" at bytes 36–39 is the signature every ICC profile carries.
    EXPECT_EQ(std::string(profile.begin() + 12, profile.begin() + 24), "prtrCMYKLab ");
    EXPECT_EQ(std::string(profile.begin() + 36, profile.begin() + 40), "acsp");
}

TEST(CmykProfileTest, TransformsNeedACmykProfile) {
    // An empty buffer and 500 filler bytes both leave the transforms invalid.
    EXPECT_FALSE(TImCmykTransforms(TBytes{}).IsValid());
    EXPECT_FALSE(TImCmykTransforms(TBytes(500, 0x41)).IsValid());
    // An RGB profile parses but cannot stand on the CMYK side.
    const TBytes srgb = test::ReadFileBytes("/usr/share/color/icc/sRGB.icc");
    ASSERT_FALSE(srgb.empty());
    EXPECT_FALSE(TImCmykTransforms(srgb).IsValid());
    EXPECT_TRUE(TImCmykTransforms(BuiltInCmykProfile()).IsValid());
    EXPECT_NE(BuiltInCmykTransforms(), nullptr);
    // Pointer equality shows the built-in transforms are made once and then shared.
    EXPECT_EQ(BuiltInCmykTransforms(), BuiltInCmykTransforms()) << "built once";
}

struct InkCase {
    const char* name;
    // Because the stored byte is 255 minus ink, 0 means full ink and 255 means none. So {0, 255,
    // 255, 255} is 100 % cyan alone.
    std::uint8_t cmyk[4]; // stored bytes: 255 minus ink
};

// Pure inks at 100 %, paper white and full black.
constexpr InkCase kInks[] = {
    {"cyan", {0, 255, 255, 255}},  {"magenta", {255, 0, 255, 255}}, {"yellow", {255, 255, 0, 255}},
    {"black", {255, 255, 255, 0}}, {"paper", {255, 255, 255, 255}},
};

class ManagedCmykTest : public ::testing::Test {
protected:
    // Each test starts with management on. TearDown switches it back on because the last test
    // turns this global off, and the setting would otherwise carry into later tests.
    void SetUp() override { ASSERT_TRUE(GlobalSettings().ColorManagement); }
    void TearDown() override { GlobalSettings().ColorManagement = true; }
};

TEST_F(ManagedCmykTest, PureInksBecomePlausibleSrgb) {
    TBytes cmyk;
    for (const InkCase& ink : kInks) {
        cmyk.insert(cmyk.end(), ink.cmyk, ink.cmyk + 4);
    }
    TBytes bgr(3 * std::size(kInks));
    // All five pixels are converted in one call, three bytes a pixel with blue first.
    ASSERT_TRUE(ManagedCmykToBgr(cmyk.data(), bgr.data(), std::size(kInks), 3));
    const auto pixel = [&](int i) {
        struct {
            int r, g, b;
        } p{bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]};
        return p;
    };
    for (int i = 0; i < static_cast<int>(std::size(kInks)); ++i) {
        // This is printed for someone reading the log; nothing checks it.
        std::printf("%-8s -> sRGB r %3d g %3d b %3d\n", kInks[i].name, pixel(i).r, pixel(i).g,
                    pixel(i).b);
    }
    const auto cyan = pixel(0);
    // A 60-level margin allows for the profile's colours while still catching swapped or inverted
    // inks: cyan must be clearly less red than it is green or blue.
    EXPECT_LT(cyan.r + 60, cyan.g);
    EXPECT_LT(cyan.r + 60, cyan.b);
    const auto magenta = pixel(1);
    EXPECT_LT(magenta.g + 60, magenta.r);
    EXPECT_LT(magenta.g + 60, magenta.b);
    const auto yellow = pixel(2);
    EXPECT_LT(yellow.b + 60, yellow.r);
    EXPECT_LT(yellow.b + 60, yellow.g);
    const auto black = pixel(3);
    EXPECT_LT(std::max({black.r, black.g, black.b}), 80);
    const auto paper = pixel(4);
    EXPECT_GT(std::min({paper.r, paper.g, paper.b}), 220);
    // The per-pixel reader goes the same way.
    std::uint8_t one[3];
    // With management on, the one-pixel reader must give the same bytes as the batch call for
    // cyan.
    CmykPixelToBgr(kInks[0].cmyk, one);
    EXPECT_EQ(TBytes(one, one + 3), TBytes(bgr.begin(), bgr.begin() + 3));
}

// The last three numbers before `marker` on each line of xicclu's answers.
std::vector<std::array<double, 3>> LookedUp(const std::string& output, const std::string& marker) {
    std::vector<std::array<double, 3>> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        // The marker is searched from the end of the line and the arrow before it. Lines lacking
        // either are skipped.
        const std::size_t end = line.rfind(marker);
        const std::size_t arrow = line.rfind("->", end);
        if (end == std::string::npos || arrow == std::string::npos) { continue; }
        // Only the text after the arrow is parsed, so the three numbers taken are the lookup's
        // output side.
        std::istringstream numbers(line.substr(arrow + 2));
        std::array<double, 3> value{};
        // A number that fails to parse is left as 0.
        numbers >> value[0] >> value[1] >> value[2];
        values.push_back(value);
    }
    return values;
}

// ArgyllCMS looks the same inks up in the committed profile (CMYK to Lab) and its own sRGB
// (Lab to RGB). With its version 4 sRGB, LittleCMS's perceptual intent adds black-point
// compensation, which pulls the press black (L* 16) to display black: dark and saturated mixes
// move by up to a few dozen levels, so the samples stay light and the tolerance is loose. What
// this catches is a wrong ink order, inversion or profile.
TEST_F(ManagedCmykTest, AgreesWithArgyllLookupCrosscheck) {
    // This is empty when the tool is not found, and the assertion then fails with the message
    // below.
    const std::string xicclu = test::FindTool("xicclu");
    ASSERT_FALSE(xicclu.empty()) << "xicclu (package argyll) is missing";
    const std::string profile = test::SourcePath("bitmap/data/coated_fogra39.icc");
    // Each stored byte is 255 minus the percentage scaled to 255, with fractions dropped. For
    // example, 40 % cyan gives 255 − 102 = 153, and 30 % magenta gives 255 − 76.5, which becomes
    // 178.
    struct {
        std::uint8_t stored[4];
        const char* percent;
    } const kSamples[] = {
        {{0, 255, 255, 255}, "100 0 0 0"},     {{255, 0, 255, 255}, "0 100 0 0"},
        {{255, 255, 0, 255}, "0 0 100 0"},     {{255, 255, 255, 255}, "0 0 0 0"},
        {{153, 178, 204, 229}, "40 30 20 10"}, {{204, 153, 102, 255}, "20 40 60 0"},
    };
    std::string inks;
    for (const auto& sample : kSamples) {
        // The doubled backslash puts a literal \n into the shell command, and printf turns it into
        // a newline, so each sample goes on its own line.
        inks += std::string(sample.percent) + "\\n";
    }
    // The first lookup takes the percentages through the committed press profile to Lab.
    const test::TCommandResult lab = test::RunCommand(
        "printf '" + inks + "' | " + xicclu + " -ff -ip -s100 " + test::ShellQuote(profile));
    ASSERT_EQ(lab.ExitCode, 0) << lab.Output;
    const auto lab_values = LookedUp(lab.Output, "[Lab]");
    ASSERT_EQ(lab_values.size(), std::size(kSamples)) << lab.Output;
    std::string lab_lines;
    for (const auto& value : lab_values) {
        // std::to_string writes six decimals of each Lab value for the second lookup.
        lab_lines += std::to_string(value[0]) + " " + std::to_string(value[1]) + " " +
                     std::to_string(value[2]) + "\\n";
    }
    // The second lookup takes those Lab values through the reference sRGB to RGB on a 0–255 scale,
    // matching the bytes compared below.
    const test::TCommandResult rgb =
        test::RunCommand("printf '" + lab_lines + "' | " + xicclu +
                         " -fb -ir -pl -s255 /usr/share/color/argyll/ref/sRGB.icm");
    ASSERT_EQ(rgb.ExitCode, 0) << rgb.Output;
    const auto rgb_values = LookedUp(rgb.Output, "[RGB]");
    ASSERT_EQ(rgb_values.size(), std::size(kSamples)) << rgb.Output;
    for (std::size_t i = 0; i < std::size(kSamples); ++i) {
        std::uint8_t bgr[3];
        ASSERT_TRUE(ManagedCmykToBgr(kSamples[i].stored, bgr, 1, 3));
        for (int k = 0; k < 3; ++k) {
            // bgr[2 − k] turns blue-first storage into the lookup's red, green, blue order, so k =
            // 0 is red.
            EXPECT_NEAR(bgr[2 - k], rgb_values[i][static_cast<std::size_t>(k)], 15)
                << kSamples[i].percent << " channel " << k;
        }
    }
}

// Every stored value in each ink, over more pixels than one call converts at a time, against
// LittleCMS asked directly with the committed profile and 16-bit inks.
TEST_F(ManagedCmykTest, AgreesWithLittleCmsCalledDirectly) {
    TBytes cmyk;
    // The byte casts wrap around. i, i·7 and i·13+5 each run through all 256 values every 256
    // pixels, because their factors are odd, while black falls from 255 to 255 − 216 = 39.
    for (int i = 0; i < 1300; ++i) {
        cmyk.insert(cmyk.end(), {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i * 7),
                                 static_cast<std::uint8_t>(i * 13 + 5),
                                 static_cast<std::uint8_t>(255 - i / 6)});
    }
    // This is empty when LittleCMS refuses the profile, and the size check that follows turns that
    // into a failure.
    const TBytes expected = test::LittleCmsCmykToBgr(cmyk);
    ASSERT_EQ(expected.size(), 3u * 1300);
    TBytes bgr(3 * 1300);
    ASSERT_TRUE(ManagedCmykToBgr(cmyk.data(), bgr.data(), 1300, 3));
    // Equality must be exact: the managed path has to match the 16-bit reference with its high
    // bytes taken.
    EXPECT_EQ(test::FirstDifference(bgr, expected), -1);
    // The fourth bytes are prefilled with 0x77 so the checks can show that a four-byte target gets
    // only its colour bytes written.
    TBytes bgra(4 * 1300, 0x77);
    ASSERT_TRUE(ManagedCmykToBgr(cmyk.data(), bgra.data(), 1300, 4));
    for (std::size_t i = 0; i < 1300; ++i) {
        ASSERT_EQ(TBytes(bgra.begin() + 4 * i, bgra.begin() + 4 * i + 3),
                  TBytes(expected.begin() + 3 * i, expected.begin() + 3 * i + 3))
            << "pixel " << i;
        ASSERT_EQ(bgra[4 * i + 3], 0x77) << "pixel " << i;
    }
}

TEST_F(ManagedCmykTest, FourByteTargetKeepsItsFourthByte) {
    // The two pixels are full cyan, then paper.
    const std::uint8_t cmyk[8] = {0, 255, 255, 255, 255, 255, 255, 255};
    std::uint8_t three[6];
    std::uint8_t four[8] = {0, 0, 0, 0x77, 0, 0, 0, 0x77};
    ASSERT_TRUE(ManagedCmykToBgr(cmyk, three, 2, 3));
    ASSERT_TRUE(ManagedCmykToBgr(cmyk, four, 2, 4));
    // The first three bytes of each four-byte pixel must equal the three-byte results.
    EXPECT_EQ(TBytes(four, four + 3), TBytes(three, three + 3));
    EXPECT_EQ(TBytes(four + 4, four + 7), TBytes(three + 3, three + 6));
    EXPECT_EQ(four[3], 0x77);
    EXPECT_EQ(four[7], 0x77);
}

TEST_F(ManagedCmykTest, RgbToCmykPutsInkWhereItBelongs) {
    // white, black, red, a row longer than one internal chunk
    TBytes bgr = {255, 255, 255, 0, 0, 0, 0, 0, 255};
    // Padding with mid gray 128 up to 1500 pixels makes the row longer than one chunk.
    bgr.resize(3 * 1500, 128);
    TBytes cmyk(4 * 1500);
    ASSERT_TRUE(ManagedBgrToCmyk(bgr.data(), cmyk.data(), 1500));
    // The channels are C, M, Y, K in that order, and ink is 255 minus the stored byte.
    const auto ink = [&](int pixel, int channel) { return 255 - cmyk[4 * pixel + channel]; };
    EXPECT_LT(ink(0, 0) + ink(0, 1) + ink(0, 2) + ink(0, 3), 20) << "white needs no ink";
    EXPECT_GT(ink(1, 3), 150) << "black is mostly K";
    EXPECT_GT(ink(2, 1), 180) << "red takes magenta";
    EXPECT_GT(ink(2, 2), 180) << "and yellow";
    EXPECT_LT(ink(2, 0), 60) << "but little cyan";
    // The last pixel and pixel 3 (bytes 12–15) are the same gray, so equal results show the tail
    // chunk was converted too.
    EXPECT_EQ(TBytes(cmyk.end() - 4, cmyk.end()), TBytes(cmyk.begin() + 12, cmyk.begin() + 16))
        << "every chunk is converted";
}

TEST_F(ManagedCmykTest, SwitchedOffFallsBackToThePlainFormulas) {
    // TearDown turns this back on.
    GlobalSettings().ColorManagement = false;
    const std::uint8_t cmyk[4] = {0, 255, 255, 255};
    std::uint8_t bgr[3] = {1, 2, 3};
    // With management off, the managed call returns false and leaves the target unchanged.
    EXPECT_FALSE(ManagedCmykToBgr(cmyk, bgr, 1, 3));
    EXPECT_EQ(TBytes(bgr, bgr + 3), (TBytes{1, 2, 3})) << "nothing written";
    CmykPixelToBgr(cmyk, bgr);
    // The plain formula gives full cyan with no black as red 0, green and blue full, stored blue
    // first as 255, 255, 0.
    EXPECT_EQ(TBytes(bgr, bgr + 3), (TBytes{255, 255, 0}));
    std::uint8_t back[4];
    EXPECT_FALSE(ManagedBgrToCmyk(bgr, back, 1));
    BgrPixelToCmyk(bgr, back);
    // The plain reverse formula gives back the original cyan bytes, so this pixel survives the
    // round trip exactly.
    EXPECT_EQ(TBytes(back, back + 4), (TBytes{0, 255, 255, 255}));
}

} // namespace
} // namespace im
