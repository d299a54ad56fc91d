// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/text_layer.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace im {
namespace {

struct TCodesCase {
    const char* Utf8;
    std::u16string Codes;
};

// Each row: UTF-8 bytes and the codes a text layer shows for them.
const TCodesCase kCodesCases[] = {
    {"Straße", u"Straße"},                     // two-byte sequences
    {"漢字", u"漢字"},                         // three-byte sequences
    {"a\xF0\x9F\x98\x80z", u"a\uFFFDz"},       // beyond 16 bits
    {"a\xC3z", u"a\uFFFDz"},                   // a sequence cut short
    {"\xC0\xAF", u"\uFFFD\uFFFD"},             // an overlong "/": two stray bytes
    {"\xE0\x80\xAF", u"\uFFFD"},               // an overlong three-byte "/"
    {"\xED\xA0\x80", u"\uFFFD"},               // an encoded surrogate
    {"\xF4\x90\x80\x80", u"\uFFFD"},           // beyond U+10FFFF
    {"\x80x", u"\uFFFDx"},                     // a stray continuation byte
    {"a\tb\x7F\xC2\x85\xC2\xA0", u"ab\u00A0"}, // controls left out, no-break space kept
    {"", u""},                                 //
};

void PrintTo(const TCodesCase& c, std::ostream* out) { *out << '"' << c.Utf8 << '"'; }

class TextLayerCodesTest : public ::testing::TestWithParam<TCodesCase> {};

TEST_P(TextLayerCodesTest, GivesOneCodePerCharacter) {
    EXPECT_EQ(TextLayerCodes(GetParam().Utf8), GetParam().Codes);
}

INSTANTIATE_TEST_SUITE_P(Table, TextLayerCodesTest, ::testing::ValuesIn(kCodesCases));

// A box from the least to the greatest 32-bit coordinate is 2^32 - 1 pixels wide: its width
// does not fit the coordinates' type (found by the text layer's fuzz target), and the word is
// still placed by it; a box of no width or an inverted one places nothing.
TEST(PlaceTextLayerTest, WidthsBeyondTheCoordinatesRange) {
    constexpr std::int32_t kLeast = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMost = std::numeric_limits<std::int32_t>::max();
    TImTextLayer layer;
    layer.Words.push_back({"wide", kLeast, 0, kMost, 10, 8, 8});
    layer.Words.push_back({"none", 5, 0, 5, 10, 8, 8});
    layer.Words.push_back({"inverted", kMost, 0, kLeast, 10, 8, 8});
    const std::vector<TImPlacedWord> placed = PlaceTextLayer(layer);
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(placed[0].Codes, u"wide");
    EXPECT_EQ(placed[0].X, kLeast);
    // Four advances of half a text unit over 4,294,967,295 pixels.
    EXPECT_DOUBLE_EQ(placed[0].Scale, 4294967295.0 / 2.0);
    EXPECT_DOUBLE_EQ(placed[0].Size, 10.0);
}

} // namespace
} // namespace im
