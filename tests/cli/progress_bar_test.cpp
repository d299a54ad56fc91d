// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_bar.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace orvandel::cli {
namespace {

// One row of the formatting table: the arguments passed to FormatProgressLine and the exact line
// it must return.
struct TLineCase {
    std::size_t Done;
    std::size_t Total;
    const char* Current;
    long Seconds;
    std::size_t Width;
    const char* Expected;
};

// In these cases the bar is always 20 cells wide and filled in proportion to Done over Total,
// rounding down: 2 of 3 gives 20 * 2 / 3 = 13.3, so 13 '#'. Elapsed time is m:ss, or h:mm:ss once
// it reaches an hour (3725 s gives 1:02:05). An empty name adds no trailing field. Total 0 gives a
// full bar. A width of 20 cuts the line itself.
TEST(ProgressBarTest, LinesFitTheTerminal) {
    const TLineCase cases[] = {
        {0, 4, "a.jpg", 0, 80, "[                    ] 0/4  0:00  a.jpg"},
        {1, 4, "a.jpg", 7, 80, "[#####               ] 1/4  0:07  a.jpg"},
        {4, 4, "", 65, 80, "[####################] 4/4  1:05"},
        {2, 3, "x", 3725, 80, "[#############       ] 2/3  1:02:05  x"},
        // The file name loses its beginning, never the counts.
        {1, 2, "/long/folder/name/photo.jpg", 0, 46,
         "[##########          ] 1/2  0:00  ...photo.jpg"},
        {1, 2, "photo.jpg", 0, 20, "[##########         "},
        {0, 0, "", 0, 80, "[####################] 0/0  0:00"},
    };
    for (const TLineCase& c : cases) {
        const std::string line = FormatProgressLine(c.Done, c.Total, c.Current,
                                                    std::chrono::seconds(c.Seconds), c.Width);
        EXPECT_EQ(line, c.Expected) << c.Current;
        // The bound holds for every case, including the clipped ones.
        EXPECT_LE(line.size(), c.Width);
    }
}

// Not a terminal: nothing is drawn, so files and pipes get only what is said on purpose.
TEST(ProgressBarTest, SilentWhenNotATerminal) {
    // A temporary file is a regular file, not a terminal, so the bar is expected to disable
    // itself.
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        TProgressBar bar(file, true, 3);
        EXPECT_FALSE(bar.Enabled());
        bar.Update(1, "a.jpg");
        bar.Finish();
    }
    // The inner block has closed, so the bar's destructor has run as well. A position of 0 shows
    // that nothing was written by Update, Finish or the destructor.
    EXPECT_EQ(std::ftell(file), 0);
    std::fclose(file);
}

} // namespace
} // namespace orvandel::cli
