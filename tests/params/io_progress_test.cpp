// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/io_progress.h"

#include <gtest/gtest.h>

#include <vector>

namespace im {
namespace {

TEST(IOProgressTest, ReportsOnlyWhenThePercentChanges) {
    IOProgress progress;
    std::vector<int> reported;
    progress.ProgressHandler = [&](TImageIO*, int percent) { reported.push_back(percent); };
    progress.Scale = 100.0 / 300; // 300 rows
    for (int row = 0; row < 300; ++row) {
        progress.Advance();
    }
    // 0 after the first row (nothing was reported before), then each whole percent once.
    ASSERT_EQ(reported.size(), 101u);
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), 100);
}

TEST(IOProgressTest, SharesTheOwnersAbortFlag) {
    bool abort_flag = false;
    IOProgress progress(abort_flag);
    progress.Abort();
    EXPECT_TRUE(abort_flag);
    abort_flag = false;
    EXPECT_FALSE(progress.Aborted());
}

} // namespace
} // namespace im
