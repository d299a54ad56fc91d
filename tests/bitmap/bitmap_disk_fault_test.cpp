// SPDX-License-Identifier: GPL-3.0-or-later
// File-located bitmaps on temporary folders that fail: full, read-only or missing. Allocation
// falls back to memory, and nothing is left in the folder.
#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "tests/support/small_filesystem.h"

#include <gtest/gtest.h>

#include <string>

namespace im {
namespace {

class BitmapDiskFaultTest : public ::testing::Test {
protected:
    void SetUp() override { saved_folder_ = GlobalSettings().TempFolder; }
    void TearDown() override { GlobalSettings().TempFolder = saved_folder_; }

    // A 400 × 400 colour bitmap (480 KB) asked for on file in `folder`.
    void ExpectRefusedFileStorage(const std::string& folder) {
        GlobalSettings().TempFolder = folder;
        TImBitmap bitmap;
        bitmap.MinFileSize = 0;
        ASSERT_TRUE(bitmap.Allocate(400, 400, pf24RGB));
        EXPECT_EQ(bitmap.Location(), locMemory);
        bitmap.GetRow(399)[1199] = 7;
        EXPECT_EQ(bitmap.GetRow(399)[1199], 7);
    }

    std::string saved_folder_;
};

TEST_F(BitmapDiskFaultTest, FullTemporaryFolder) {
    test::TSmallFilesystem temp({.Size = 64 * 1024});
    ORVANDEL_REQUIRE_MOUNT(temp);
    ExpectRefusedFileStorage(temp.Path().string());
    EXPECT_TRUE(temp.Entries().empty());
}

TEST_F(BitmapDiskFaultTest, ReadOnlyTemporaryFolder) {
    test::TSmallFilesystem temp({.ReadOnly = true});
    ORVANDEL_REQUIRE_MOUNT(temp);
    ExpectRefusedFileStorage(temp.Path().string());
}

TEST_F(BitmapDiskFaultTest, MissingTemporaryFolder) {
    test::TTempDir dir;
    ExpectRefusedFileStorage(dir.File("missing"));
}

} // namespace
} // namespace im
