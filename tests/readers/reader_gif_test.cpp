// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// GIF frames from ImageMagick; the transparent index becomes alpha 0.
const TToolCase kCases[] = {
    {"Plain", "{convert} {in} -colors 64 {out}", "p.gif", ReadGif, pf8p, false},
    {"Transparent", "{convert} {alpha} -channel A -threshold 50% +channel {out}", "t.gif", ReadGif,
     pf8p, true},
    {"Interlaced", "{convert} {in} -colors 64 -interlace GIF {out}", "i.gif", ReadGif, pf8p, false},
    {"SecondFrame", "{convert} {in} \\( {in} -negate \\) \\( {in} -flip \\) {out}", "a.gif",
     ReadGif, pf8p, false, 0, 1, 3},
};

// The fixture holds only the TToolCase parameter, and each case is made by ImageMagick in a fresh
// scratch folder.
class GifReaderTest : public ::testing::TestWithParam<TToolCase> {};
// Reads frame `index` and compares it with ImageMagick's decoding of that same frame, with
// tolerance 0. For SecondFrame that is frame 1 of 3, the negated copy. Transparent also compares
// alpha.
TEST_P(GifReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
// ToolCaseName names each instance after its case, as in
// Crosscheck/GifReaderTest.MatchesToolDecode/Plain.
INSTANTIATE_TEST_SUITE_P(Crosscheck, GifReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
