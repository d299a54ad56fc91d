// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// Targa from ImageMagick: uncompressed and RLE, every kind.
const TToolCase kCases[] = {
    {"TrueColour", "{convert} {in} -type truecolor -compress none TGA:{out}", "c.tga", ReadTarga,
     pf24RGB, false},
    {"TrueColourRle", "{convert} {in} -type truecolor -compress RLE TGA:{out}", "r.tga", ReadTarga,
     pf24RGB, false},
    {"TrueColourWithAlpha", "{convert} {alpha} -compress RLE TGA:{out}", "a.tga", ReadTarga,
     pf24RGB, true},
    {"Palette", "{convert} {in} -colors 50 -type palette -compress none TGA:{out}", "p.tga",
     ReadTarga, pf8p, false},
    {"PaletteRle", "{convert} {in} -colors 50 -type palette -compress RLE TGA:{out}", "pr.tga",
     ReadTarga, pf8p, false},
    {"Gray", "{convert} {in} -type grayscale -compress none TGA:{out}", "g.tga", ReadTarga, pf8g,
     false},
    {"GrayRle", "{convert} {in} -type grayscale -compress RLE TGA:{out}", "gr.tga", ReadTarga, pf8g,
     false},
};

class TargaReaderTest : public ::testing::TestWithParam<TToolCase> {};
// MagickSamples runs -auto-orient, so the tool's decoding is upright whatever row order the file
// declares. Our reader must therefore also put the top row at row 0. Palette cases are expanded
// through GetPaletteEntry, whose BGR entry is reversed to RGB. Gray cases must stay pf8g rather
// than becoming a palette.
TEST_P(TargaReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
// The cases are named by ToolCaseName.
INSTANTIATE_TEST_SUITE_P(Crosscheck, TargaReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
