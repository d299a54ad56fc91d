// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// WebP from ImageMagick (libwebp): lossless exact, lossy against the tool's decoding.
const TToolCase kCases[] = {
    {"Lossless", "{convert} {in} -define webp:lossless=true WEBP:{out}", "l.webp", ReadWebp,
     pf24RGB, false},
    {"Lossy", "{convert} {in} -quality 80 WEBP:{out}", "q.webp", ReadWebp, pf24RGB, false, 2},
    {"LosslessWithAlpha", "{convert} {alpha} -define webp:lossless=true WEBP:{out}", "a.webp",
     ReadWebp, pf24RGB, true},
};

class WebpReaderTest : public ::testing::TestWithParam<TToolCase> {};
TEST_P(WebpReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Crosscheck, WebpReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
