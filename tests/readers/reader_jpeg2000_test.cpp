// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// JPEG 2000 files and code streams from ImageMagick (OpenJPEG), compared with its decoding.
const TToolCase kCases[] = {
    {"Jp2", "{convert} {in} JP2:{out}", "c.jp2", ReadJpeg2000, pf24RGB, false},
    {"CodeStream", "{convert} {in} J2K:{out}", "c.j2k", ReadJpeg2000, pf24RGB, false},
    {"Gray", "{convert} {in} -colorspace gray JP2:{out}", "g.jp2", ReadJpeg2000, pf8g, false},
    {"Rgb16", "{convert} {in} -depth 16 -blur 0x0.7 JP2:{out}", "c16.jp2", ReadJpeg2000, pfRGB48,
     false},
    {"WithAlpha", "{convert} {alpha} JP2:{out}", "a.jp2", ReadJpeg2000, pf24RGB, true},
};

// One instance per kCases entry, covering both the JP2 box form and the bare J2K code stream.
class Jpeg2000ReaderTest : public ::testing::TestWithParam<TToolCase> {};
// Every case keeps tolerance 0, so our samples must equal OpenJPEG's byte for byte. Rgb16 is
// compared as 16-bit little-endian triplets. WithAlpha is 8-bit, so its alpha tolerance also stays
// 0.
TEST_P(Jpeg2000ReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
// The cases are named by ToolCaseName.
INSTANTIATE_TEST_SUITE_P(Crosscheck, Jpeg2000ReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
