// SPDX-License-Identifier: GPL-3.0-or-later
// A page changed by the clean-up keeps the place its pixels live in: the wizard's page is a
// platform bitmap that its viewer paints, and a cleaned page moved to plain memory showed (and
// gave the organiser) no picture at all.
#include "cleanup/binarize.h"
#include "cleanup/deskew.h"

#include "bitmap/bitmap.h"
#include "bitmap/platform_bitmap.h"
#include "tests/cleanup/text_page.h"

#include <gtest/gtest.h>

namespace im {
namespace {

struct LocationCase {
    const char* Name;
    TImLocation Location;
};

class PageLocationTest : public ::testing::TestWithParam<LocationCase> {
protected:
    // A turned gray text page at 150 dpi, its pixels where the case says.
    static void MakePage(TImBitmap& page) {
        const std::vector<std::uint8_t> mask = test::TextMask(600, 800, 30, 7);
        TImBitmap drawn;
        test::DrawPage(drawn, mask, 600, 800, 2.0, test::WhitePaper(), 0.1, 4.0, 9);
        ASSERT_TRUE(page.SetLocation(GetParam().Location));
        ASSERT_TRUE(page.Assign(drawn));
        ASSERT_EQ(page.Location(), GetParam().Location);
    }
};

TEST_P(PageLocationTest, StraightenedPageStaysWhereItWas) {
    TImBitmap page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page));
    const TImDeskewResult result = DeskewPage(page, 150);
    ASSERT_EQ(result.Outcome, TImDeskewOutcome::Turned) << DeskewNote(result);
    EXPECT_EQ(page.Location(), GetParam().Location);
    EXPECT_EQ(page.GetPixelFormat(), pf24RGB);
    EXPECT_EQ(page.GetWidth(), 600);
}

TEST_P(PageLocationTest, BlackAndWhitePageStaysWhereItWas) {
    TImBitmap page;
    ASSERT_NO_FATAL_FAILURE(MakePage(page));
    ASSERT_EQ(BinarizePage(page, 150), TImBinarizeOutcome::Converted);
    EXPECT_EQ(page.Location(), GetParam().Location);
    EXPECT_EQ(page.GetPixelFormat(), pf1g);
    if (GetParam().Location == locPlatformBitmap) {
        ASSERT_NE(page.PlatformBitmap(), nullptr);
        EXPECT_EQ(page.PlatformBitmap()->BitDepth(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Locations, PageLocationTest,
                         ::testing::Values(LocationCase{"memory", locMemory},
                                           LocationCase{"platform", locPlatformBitmap}),
                         [](const auto& row) { return std::string(row.param.Name); });

} // namespace
} // namespace im
