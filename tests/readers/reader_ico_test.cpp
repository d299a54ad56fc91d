// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// Icons and cursors from ImageMagick: BMP entries with their masks, PNG entries for 256 × 256.
const TToolCase kCases[] = {
    {"Opaque", "{convert} {in} ICO:{out}", "o.ico", ReadIco, pf24RGB, true},
    {"WithAlpha", "{convert} {alpha} ICO:{out}", "a.ico", ReadIco, pf24RGB, true},
    {"Cursor", "{convert} {alpha} CUR:{out}", "a.cur", ReadIco, pf24RGB, true},
    {"PngEntry", "{convert} {alpha} -resize 256x256! ICO:{out}", "p.ico", ReadIco, pf24RGB, true},
    {"SecondOfTwoSizes", "{convert} {alpha} \\( {alpha} -resize 16x16! \\) ICO:{out}", "s.ico",
     ReadIco, pf24RGB, true, 0, 1, 2},
};

class IcoReaderTest : public ::testing::TestWithParam<TToolCase> {};
TEST_P(IcoReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Crosscheck, IcoReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
