// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/readers/reader_test_support.h"

namespace im::test {
namespace {

// HEIC made by ImageMagick (libheif with x265), compared with libheif's own heif-convert.
const TToolCase kCases[] = {
    {"Heic", "{convert} {in} -quality 90 HEIC:{out}", "c.heic", ReadHeif, pf24RGB, false, 0, 0, 1,
     "{heif-convert} {out} {dir}/reference.png"},
};

class HeifReaderTest : public ::testing::TestWithParam<TToolCase> {};
TEST_P(HeifReaderTest, MatchesToolDecode) { CheckToolCase(GetParam()); }
INSTANTIATE_TEST_SUITE_P(Crosscheck, HeifReaderTest, ::testing::ValuesIn(kCases), ToolCaseName);

// Two top-level images: image 0 is the primary (the original, red at the top), image 1 the
// negated one (cyan at the top).
TEST(HeifReaderTest, ImageIndexPicksTopLevelImages) {
    for (const int index : {0, 1}) {
        TImBitmap bitmap;
        TIOParams params;
        ASSERT_TRUE(ReadToolFile("{convert} {in} \\( {in} -negate \\) HEIC:{out}", "two.heic",
                                 ReadHeif, bitmap, params, index));
        EXPECT_EQ(params.ImageCount, 2);
        const std::uint8_t* top = bitmap.GetRow(0);
        if (index == 0) {
            EXPECT_GT(top[2], top[0] + 100) << "red over blue";
        } else {
            EXPECT_GT(top[0], top[2] + 100) << "blue over red";
        }
    }
}

} // namespace
} // namespace im::test
