// SPDX-License-Identifier: GPL-3.0-or-later
// The PostScript writer on a disk that fills up: the operation that meets the full disk raises
// the write error, and what reached the disk never counts a page that is not in it.
#include "params/compression.h"
#include "ps/ps_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/ps/ps_test_clock.h"
#include "tests/support/document_structure.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>
#include <vector>

namespace im {
namespace {

// A 60 × 60 noisy colour page: run-length coding cannot shrink it, so each page takes some
// 14 KB of ASCII85 text and four of them fit on the 64 KB disk, the fifth not.
constexpr std::int64_t kDiskSize = 64 * 1024;
constexpr int kPagesThatFit = 4;

void FillNoise(TImBitmap& bitmap) {
    std::uint32_t seed = 99;
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        for (std::int32_t x = 0; x < 3 * bitmap.GetWidth(); ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
}

// The documents in memory and on the disk carry the same date.
class PsDiskFaultTest : public ::testing::Test {
protected:
    void SetUp() override { previous_clock_ = SetPsClock(test::FixedPsTime); }
    void TearDown() override { SetPsClock(previous_clock_); }

private:
    TPsClock previous_clock_;
};

TEST_F(PsDiskFaultTest, FullDiskRaisesTheWriteError) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(60, 60, pf24RGB));
    FillNoise(bitmap);
    TIOParams params;
    params.PsCompression = *PsCompressionValue(TImCompression::RunLength);
    IOProgress progress;

    // The same document in memory, as it stands after each page.
    std::vector<std::vector<std::uint8_t>> after_page;
    {
        TImMemoryStream memory;
        auto output = PsBeginDocument(memory, params);
        for (int page = 0; page <= kPagesThatFit; ++page) {
            PsAddPage(*output, memory, bitmap, params, progress);
            after_page.push_back(memory.Bytes());
        }
    }
    ASSERT_LE(static_cast<std::int64_t>(after_page[kPagesThatFit - 1].size()), kDiskSize);
    ASSERT_GT(static_cast<std::int64_t>(after_page[kPagesThatFit].size()), kDiskSize);

    test::TSmallFilesystem disk({.Size = kDiskSize});
    ORVANDEL_REQUIRE_MOUNT(disk);
    const std::string path = disk.File("out.ps");
    TImFileStream file(TImFileDescriptor(::open(path.c_str(), O_CREAT | O_RDWR, 0600)));
    ASSERT_TRUE(file.Descriptor() >= 0);
    auto output = PsBeginDocument(file, params);
    int pages_added = 0;
    try {
        for (; pages_added < 10; ++pages_added) {
            PsAddPage(*output, file, bitmap, params, progress);
        }
        PsEndDocument(std::move(output), file);
        FAIL() << "a 64 KB disk took ten pages of 14 KB";
    } catch (const EImPsWriteError&) {}
    EXPECT_EQ(pages_added, kPagesThatFit);
    // The header counts the pages wholly written before the disk filled up, and the file up to
    // the end of the last of them is the document as it stood then, byte for byte.
    const std::vector<std::uint8_t> written = test::ReadFileBytes(path);
    const std::vector<std::uint8_t>& whole = after_page[kPagesThatFit - 1];
    ASSERT_GE(written.size(), whole.size());
    EXPECT_EQ(
        test::FirstDifference(
            std::vector<std::uint8_t>(written.begin(), written.begin() + whole.size()), whole),
        -1);
    const std::string text(written.begin(), written.end());
    EXPECT_NE(text.find("\r\n%%Pages: " + std::to_string(kPagesThatFit) + "     \r\n"),
              std::string::npos);
    EXPECT_NE(test::CheckPostScriptStructure(text), "") << "the document has no end";

    // One-page documents straight to /dev/full.
    TImFileStream full(TImFileDescriptor(::open("/dev/full", O_WRONLY)));
    EXPECT_THROW(PsWriteSinglePage(full, bitmap, params, progress), EImPsWriteError);
}

} // namespace
} // namespace im
