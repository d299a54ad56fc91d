// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// Every Netpbm kind, plain and raw, 8 and 16 bits.
const TToolCase kCases[] = {
    {"PlainBitmap", "{convert} {bw} -compress none PBM:{out}", "a.pbm", ReadPnm, pf1g, false},
    {"RawBitmap", "{convert} {bw} PBM:{out}", "b.pbm", ReadPnm, pf1g, false},
    {"PlainGraymap", "{convert} {in} -colorspace gray -compress none PGM:{out}", "a.pgm", ReadPnm,
     pf8g, false},
    {"RawGraymap", "{convert} {in} -colorspace gray PGM:{out}", "b.pgm", ReadPnm, pf8g, false},
    {"RawGraymap16", "{convert} {in} -colorspace gray -depth 16 -blur 0x0.7 PGM:{out}", "c.pgm",
     ReadPnm, pf16g, false},
    {"PlainPixmap", "{convert} {in} -compress none PPM:{out}", "a.ppm", ReadPnm, pf24RGB, false},
    {"RawPixmap", "{convert} {in} PPM:{out}", "b.ppm", ReadPnm, pf24RGB, false},
    {"RawPixmap16", "{convert} {in} -depth 16 -blur 0x0.7 PPM:{out}", "c.ppm", ReadPnm, pfRGB48,
     false},
    {"PlainPixmap16", "{convert} {in} -depth 16 -blur 0x0.7 -compress none PPM:{out}", "d.ppm",
     ReadPnm, pfRGB48, false},
};

class PnmReaderTest : public ::testing::TestWithParam<TToolCase> {};
// Plain cases are ASCII and raw cases are binary, and both must decode identically to ImageMagick.
// The 16-bit cases are compared against ImageMagick's LSB-first output, and OurSamples copies
// bitmap rows byte for byte. That means the reader must hold each 16-bit sample low byte first.
// The blur makes the low bytes vary, so a swapped byte order fails.
TEST_P(PnmReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
// One instance per case, named by ToolCaseName.
INSTANTIATE_TEST_SUITE_P(Crosscheck, PnmReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
