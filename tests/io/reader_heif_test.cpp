#include "tests/io/reader_test_support.h"

namespace im::test {
namespace {

// HEIC made by ImageMagick (libheif with x265), compared with libheif's own heif-convert.
const TToolCase kCases[] = {
    {"Heic", "{convert} {in} -quality 90 HEIC:{out}", "c.heic", ReadHeif, pf24RGB, false, 0, 0, 1,
     "{heif-convert} {out} {dir}/reference.png"},
};

class HeifReaderTest : public ::testing::TestWithParam<TToolCase> {};
TEST_P(HeifReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Tools, HeifReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

} // namespace
} // namespace im::test
