// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/text_layer.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace im
