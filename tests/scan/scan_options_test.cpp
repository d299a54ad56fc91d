// SPDX-License-Identifier: GPL-3.0-or-later
// Options as a device describes them: values people write, matched to the device's own.
#include "scan/scan_options.h"

#include <gtest/gtest.h>

namespace im {
namespace {

// Builds a range-constrained option with a single current value in Numbers; Count is left at its
// default, and callers set it for arrays.
TScanOption Numeric(const char* name, TScanOptionType type, double min, double max, double quant,
                    TScanUnit unit, double value) {
    TScanOption option;
    option.Name = name;
    option.Type = type;
    option.Unit = unit;
    option.Constraint = TScanConstraint::Range;
    option.Min = min;
    option.Max = max;
    option.Quant = quant;
    option.Numbers = {value};
    return option;
}

// The first listed string becomes the current Text, so values must never be empty.
TScanOption Strings(const char* name, std::vector<std::string> values) {
    TScanOption option;
    option.Name = name;
    option.Type = TScanOptionType::String;
    option.Constraint = TScanConstraint::StringList;
    option.Strings = std::move(values);
    option.Text = option.Strings.front();
    return option;
}

// text is what a person writes; taken is the value ScanNumberText must show after parsing.
struct ValueCase {
    const char* text;
    const char* taken; // nullptr: refused
};
// A resolution of 50..1200 dpi in steps of 25.
const ValueCase kResolutionCases[] = {
    {"300", "300"},     // a value of the range
    {" 310 ", "300"},   // moved to the nearest step
    {"1200", "1200"},   // the top
    {"5000", nullptr},  // above the range
    {"25", nullptr},    // below
    {"300.5", nullptr}, // not a whole number for an int option
    {"dpi", nullptr},   // not a number
    {"", nullptr},
};
class ScanValueTest : public ::testing::TestWithParam<ValueCase> {};
// For " 310 " the spaces are trimmed, then 310 lies 260 above the minimum of 50, 10.4 steps of 25,
// which becomes 10 steps, 50 + 250 = 300. Values past either end are refused here rather than
// clamped.
TEST_P(ScanValueTest, RangeValues) {
    const TScanOption option =
        Numeric("resolution", TScanOptionType::Int, 50, 1200, 25, TScanUnit::Dpi, 100);
    const TScanValue value = ParseScanValue(option, GetParam().text);
    if (GetParam().taken == nullptr) {
        // The refusal repeats the input and appends the accepted range in the same form Accepted()
        // returns.
        EXPECT_EQ(value.Error, std::string("resolution: ") + GetParam().text +
                                   " is not a value the device takes (50..1200 dpi (in steps "
                                   "of 25))");
    } else {
        ASSERT_EQ(value.Error, "");
        ASSERT_EQ(value.Numbers.size(), 1u);
        // Compared as text, so the value must print as "300", not with a decimal part.
        EXPECT_EQ(ScanNumberText(value.Numbers.front()), GetParam().taken);
    }
}
INSTANTIATE_TEST_SUITE_P(Resolution, ScanValueTest, ::testing::ValuesIn(kResolutionCases));

// Values and ranges are read by people and written back into settings: never an exponent.
TEST(ScanOptionsTest, NumbersHaveNoExponent) {
    EXPECT_EQ(ScanNumberText(200000), "200000");
    EXPECT_EQ(ScanNumberText(12.5), "12.5");
    // 0.0000152587890625 is 1/65536, exactly representable, and must print in full.
    EXPECT_EQ(ScanNumberText(0.0000152587890625), "0.0000152587890625"); // 1 in SANE's 16.16
    const TScanOption delay = Numeric("read-delay-duration", TScanOptionType::Int, 1000, 200000,
                                      1000, TScanUnit::Microsecond, 1000);
    // The microsecond unit prints as "us" and the step as "(in steps of 1000)".
    EXPECT_EQ(delay.Accepted(), "1000..200000 us (in steps of 1000)");
}

TEST(ScanOptionsTest, ListsBoolsAndArrays) {
    TScanOption list = Strings("mode", {"Lineart", "Gray", "Color"});
    // Matching ignores case: "color" takes the device's "Color", and a refusal lists the choices
    // joined by "|".
    EXPECT_EQ(ParseScanValue(list, "color").Text, "Color");
    EXPECT_EQ(ParseScanValue(list, "Halftone").Error,
              "mode: Halftone is not a value the device takes (Lineart|Gray|Color)");
    // A word list takes only its listed numbers; 12 is refused and the error shows the list.
    TScanOption words;
    words.Name = "depth";
    words.Constraint = TScanConstraint::WordList;
    words.Words = {1, 8, 16};
    EXPECT_EQ(ParseScanValue(words, "16").Numbers, std::vector<double>{16});
    EXPECT_NE(ParseScanValue(words, "12").Error.find("(1|8|16)"), std::string::npos);
    // Bool options take words: "yes" becomes 1, "false" 0, and anything else is an error.
    TScanOption flag;
    flag.Name = "preview";
    flag.Type = TScanOptionType::Bool;
    EXPECT_EQ(ParseScanValue(flag, "yes").Numbers, std::vector<double>{1});
    EXPECT_EQ(ParseScanValue(flag, "false").Numbers, std::vector<double>{0});
    EXPECT_NE(ParseScanValue(flag, "maybe").Error, "");
    // With Count 3 a comma list must have exactly three values, a single value fills all three,
    // and two values are refused.
    TScanOption gamma = Numeric("gamma-table", TScanOptionType::Int, 0, 255, 1, TScanUnit::None, 0);
    gamma.Count = 3;
    EXPECT_EQ(ParseScanValue(gamma, "1,2,3").Numbers, (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(ParseScanValue(gamma, "7").Numbers, (std::vector<double>{7, 7, 7}));
    EXPECT_NE(ParseScanValue(gamma, "1,2").Error, "");
    // A Fixed option takes fractions that an Int option refuses; once Settable is false, even a
    // valid value is an error.
    TScanOption fixed = Numeric("tl-x", TScanOptionType::Fixed, 0, 215.9, 0, TScanUnit::Mm, 0);
    EXPECT_EQ(ParseScanValue(fixed, "12.5").Numbers, std::vector<double>{12.5});
    fixed.Settable = false;
    EXPECT_NE(ParseScanValue(fixed, "12.5").Error, "");
}

// Unlike ParseScanValue, NearestResolution clamps: 10 becomes 75 and 9600 becomes 1200, while 310
// rounds to the step 300.
TEST(ScanOptionsTest, NearestResolution) {
    const TScanOption range =
        Numeric("resolution", TScanOptionType::Int, 75, 1200, 25, TScanUnit::Dpi, 100);
    EXPECT_EQ(NearestResolution(range, 300), 300);
    EXPECT_EQ(NearestResolution(range, 310), 300);
    EXPECT_EQ(NearestResolution(range, 10), 75);
    EXPECT_EQ(NearestResolution(range, 9600), 1200);
    TScanOption list;
    list.Name = "resolution";
    list.Constraint = TScanConstraint::WordList;
    list.Words = {75, 150, 600, 1200};
    EXPECT_EQ(NearestResolution(list, 300), 150); // 150 away from 150, 300 from 600
    // 375 is 225 from both 150 and 600, and the tie goes to the lower value.
    EXPECT_EQ(NearestResolution(list, 375), 150); // as near to both: the lower
    EXPECT_EQ(NearestResolution(list, 500), 600);
}

// values are the device's mode strings; matched is the one MatchMode must pick.
struct MatchCase {
    std::vector<std::string> values;
    TScanMode mode;
    const char* matched; // nullptr: none
};
// Mode strings of real drivers: SANE's standard values and common variants.
const MatchCase kModeCases[] = {
    {{"Lineart", "Gray", "Color"}, TScanMode::Color, "Color"},
    {{"Lineart", "Gray", "Color"}, TScanMode::Lineart, "Lineart"},
    {{"Binary", "Grayscale", "24bit Color[Fast]"}, TScanMode::Color, "24bit Color[Fast]"},
    {{"Binary", "Grayscale", "24bit Color[Fast]"}, TScanMode::Gray, "Grayscale"},
    {{"Binary", "Grayscale", "24bit Color[Fast]"}, TScanMode::Lineart, "Binary"},
    {{"Black & White", "Grey", "Colour"}, TScanMode::Color, "Colour"},
    {{"Black & White", "Grey", "Colour"}, TScanMode::Gray, "Grey"},
    {{"Black & White", "Grey", "Colour"}, TScanMode::Lineart, "Black & White"},
    {{"Gray", "Color"}, TScanMode::Lineart, nullptr},
};
class ScanModeTest : public ::testing::TestWithParam<MatchCase> {};
// value_or("(none)") turns an unexpected miss into a readable failed comparison instead of an
// exception.
TEST_P(ScanModeTest, MatchesTheDevicesString) {
    const std::optional<std::string> matched =
        MatchMode(Strings("mode", GetParam().values), GetParam().mode);
    if (GetParam().matched == nullptr) {
        EXPECT_FALSE(matched.has_value());
    } else {
        EXPECT_EQ(matched.value_or("(none)"), GetParam().matched);
    }
}
INSTANTIATE_TEST_SUITE_P(Modes, ScanModeTest, ::testing::ValuesIn(kModeCases));

// Feeder must pick the plain feeder string and not "ADF Duplex"; with no duplex string, Duplex
// finds nothing. SourceKind classifies a device string back into a kind.
TEST(ScanOptionsTest, SourcesMatchTheDevicesStrings) {
    const TScanOption test = Strings("source", {"Flatbed", "Automatic Document Feeder"});
    EXPECT_EQ(MatchSource(test, TScanSourceKind::Feeder), "Automatic Document Feeder");
    EXPECT_EQ(MatchSource(test, TScanSourceKind::Flatbed), "Flatbed");
    EXPECT_FALSE(MatchSource(test, TScanSourceKind::Duplex).has_value());
    const TScanOption duplex = Strings("source", {"Flatbed", "ADF Duplex", "ADF"});
    EXPECT_EQ(MatchSource(duplex, TScanSourceKind::Feeder), "ADF");
    EXPECT_EQ(MatchSource(duplex, TScanSourceKind::Duplex), "ADF Duplex");
    const TScanOption sides = Strings("source", {"ADF Front", "ADF Back", "ADF Duplex"});
    EXPECT_EQ(MatchSource(sides, TScanSourceKind::Feeder), "ADF Front");
    EXPECT_EQ(SourceKind("ADF Duplex"), TScanSourceKind::Duplex);
    EXPECT_EQ(SourceKind("ADF Front"), TScanSourceKind::Feeder);
    EXPECT_EQ(SourceKind("Automatic Document Feeder"), TScanSourceKind::Feeder);
    EXPECT_EQ(SourceKind("Flatbed"), TScanSourceKind::Flatbed);
}

// The bed is 215.9 mm wide and 250 mm long. A4 (210 × 297) and Letter (215.9 × 279.4) are both cut
// to 250 mm; a custom size needs a nonzero width and height.
TEST(ScanOptionsTest, PaperAreasAreClampedToTheBed) {
    std::vector<TScanOption> options;
    // Pushed in the order tl-x, br-x, tl-y, br-y, so options[1] below is br-x.
    for (const char* name : {"tl-x", "br-x"}) {
        options.push_back(Numeric(name, TScanOptionType::Fixed, 0, 215.9, 0, TScanUnit::Mm, 0));
    }
    for (const char* name : {"tl-y", "br-y"}) {
        options.push_back(Numeric(name, TScanOptionType::Fixed, 0, 250, 0, TScanUnit::Mm, 0));
    }
    // value_or gives an empty area on a miss, so the comparison after the failed EXPECT_TRUE still
    // runs.
    const auto area = [&](TScanPaper paper, double w = 0, double h = 0) {
        const std::optional<TScanArea> found = PaperArea(options, paper, w, h);
        EXPECT_TRUE(found.has_value());
        const TScanArea a = found.value_or(TScanArea{});
        return std::vector<double>{a.Left, a.Top, a.Right, a.Bottom};
    };
    EXPECT_EQ(area(TScanPaper::WholeBed), (std::vector<double>{0, 0, 215.9, 250}));
    EXPECT_EQ(area(TScanPaper::A4), (std::vector<double>{0, 0, 210, 250}));
    EXPECT_EQ(area(TScanPaper::Letter), (std::vector<double>{0, 0, 215.9, 250}));
    EXPECT_EQ(area(TScanPaper::Custom, 90, 55), (std::vector<double>{0, 0, 90, 55}));
    EXPECT_FALSE(PaperArea(options, TScanPaper::Custom, 0, 55).has_value());
    options[1].Active = false; // br-x gone (a hand-held scanner)
    EXPECT_FALSE(PaperArea(options, TScanPaper::A4).has_value());
}

// SettingsText skips the group, the inactive and the non-settable options, joins arrays with
// commas, and prints the Fixed 300 as a whole number.
TEST(ScanOptionsTest, SettingsTextRoundTrips) {
    TScanOption group;
    group.Type = TScanOptionType::Group;
    TScanOption inactive = Strings("three-pass-order", {"RGB", "BGR"});
    inactive.Active = false;
    TScanOption readonly = Strings("status", {"ok"});
    readonly.Settable = false;
    TScanOption gamma = Numeric("gamma", TScanOptionType::Int, 0, 255, 1, TScanUnit::None, 0);
    gamma.Count = 2;
    gamma.Numbers = {1, 2};
    const std::vector<TScanOption> options{
        group,
        Strings("mode", {"Color", "Gray"}),
        Numeric("resolution", TScanOptionType::Fixed, 1, 1200, 0, TScanUnit::Dpi, 300),
        Numeric("tl-x", TScanOptionType::Fixed, 0, 200, 0, TScanUnit::Mm, 12.5),
        inactive,
        readonly,
        gamma};
    const std::string text = SettingsText(options);
    EXPECT_EQ(text, "mode=Color\nresolution=300\ntl-x=12.5\ngamma=1,2\n");
    // Parsing drops the line without "=" and the line with an empty name and strips the "\r", so
    // the four written settings plus source make five pairs.
    const auto parsed = ParseSettingsText(text + "no equals sign\r\n=x\nsource=ADF\r\n");
    ASSERT_EQ(parsed.size(), 5u);
    EXPECT_EQ(parsed[3], (std::pair<std::string, std::string>{"gamma", "1,2"}));
    EXPECT_EQ(parsed[4], (std::pair<std::string, std::string>{"source", "ADF"}));
}

} // namespace
} // namespace im
