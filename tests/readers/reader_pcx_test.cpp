// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// PCX and DCX from ImageMagick.
const TToolCase kCases[] = {
    {"Palette", "{convert} {in} -colors 50 -type palette PCX:{out}", "p.pcx", ReadPcx, pf8p, false},
    {"TrueColour", "{convert} {in} -type truecolor PCX:{out}", "c.pcx", ReadPcx, pf24RGB, false},
    {"TrueColourWithAlpha", "{convert} {alpha} PCX:{out}", "a.pcx", ReadPcx, pf24RGB, true},
    {"DcxFirstPage", "{convert} {in} \\( {in} -negate \\) DCX:{out}", "m.dcx", ReadDcx, pf24RGB,
     false, 0, 0, 2},
    {"DcxSecondPage", "{convert} {in} \\( {in} -negate \\) DCX:{out}", "m.dcx", ReadDcx, pf24RGB,
     false, 0, 1, 2},
};

class PcxReaderTest : public ::testing::TestWithParam<TToolCase> {};
// DcxFirstPage and DcxSecondPage write the same two-page m.dcx and read indexes 0 and 1. Each is
// compared with ImageMagick's frame of that index, and image_count 2 checks that both pages are
// reported.
TEST_P(PcxReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Crosscheck, PcxReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

// Index 2 asks for a third page in a two-page file, so ReadDcx must return false. ReadWith also
// expects the abort flag to be set.
TEST(PcxReaderTest, DcxPageBeyondTheLastIsRefused) {
    TImBitmap bitmap;
    // ReadToolFile also returns false when the tool fails, but RunTool then adds its own test
    // failure.
    TIOParams params;
    EXPECT_FALSE(ReadToolFile("{convert} {in} \\( {in} -negate \\) DCX:{out}", "m.dcx", ReadDcx,
                              bitmap, params, 2));
}

} // namespace
} // namespace im::test
