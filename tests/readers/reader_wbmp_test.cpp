// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// Wireless bitmaps from ImageMagick.
const TToolCase kCases[] = {
    {"TypeZero", "{convert} {bw} WBMP:{out}", "w.wbmp", ReadWbmp, pf1g, false},
};

// kCases has one entry, so this makes one instance: the {bw} input written as WBMP, read back
// expecting pf1g and no alpha.
class WbmpReaderTest : public ::testing::TestWithParam<TToolCase> {};
TEST_P(WbmpReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Crosscheck, WbmpReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
