// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF writer on real file systems that fail: a full output disk, a full or read-only
// temporary folder. Every case either completes the document or says it did not; nothing is
// left in the temporary folder.
#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/support/document_structure.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <memory>
#include <string>

namespace im {
namespace {

// A 300 × 300 colour page with noise, so the raw image data (270 KB) outgrow the small disks.
std::unique_ptr<TImBitmap> NoisyPage() {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(300, 300, pf24RGB));
    std::uint32_t seed = 12345;
    for (std::int32_t y = 0; y < 300; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        for (std::int32_t x = 0; x < 900; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    return bitmap;
}

class PdfDiskFaultTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_folder_ = GlobalSettings().TempFolder;
        SetPdfClock([] { return TImDateTime{2024, 1, 2, 3, 4, 5}; });
        params_.PdfCompression = 0;
    }
    void TearDown() override {
        GlobalSettings().TempFolder = saved_folder_;
        SetPdfClock({});
    }

    // The whole document of `pages` copies of `bitmap`, written to `path`; false when the
    // writer said it failed.
    bool WriteDocument(const std::string& path, TImBitmap& bitmap, int pages) {
        TImFileStream file(TImFileDescriptor(::open(path.c_str(), O_CREAT | O_WRONLY, 0600)));
        if (file.Descriptor() < 0) { return false; }
        auto output = PdfBeginDocument();
        for (int page = 0; page < pages; ++page) {
            PdfAddPage(*output, bitmap, params_, progress_);
        }
        return PdfEndDocument(std::move(output), file, params_) && !progress_.Aborted();
    }

    std::string saved_folder_;
    TIOParams params_;
    IOProgress progress_;
    test::TTempDir dir_;
};

// The disk fills up part way through the image data: the end of the document reports failure.
TEST_F(PdfDiskFaultTest, FullOutputDiskFailsTheDocument) {
    test::TSmallFilesystem disk({.Size = 64 * 1024});
    ORVANDEL_REQUIRE_MOUNT(disk);
    auto bitmap = NoisyPage();
    EXPECT_FALSE(WriteDocument(disk.File("out.pdf"), *bitmap, 1));

    // The one-page save over the same full disk sets the abort flag.
    IOProgress progress;
    TImFileStream file(
        TImFileDescriptor(::open(disk.File("single.pdf").c_str(), O_CREAT | O_WRONLY, 0600)));
    PdfWriteSinglePage(file, *bitmap, params_, progress);
    EXPECT_TRUE(progress.Aborted());
}

// A full temporary folder: the page data stay in memory and the document is whole and the same
// as with room to spare; nothing is left in the folder.
TEST_F(PdfDiskFaultTest, FullTemporaryFolderKeepsPagesInMemory) {
    auto bitmap = NoisyPage();
    GlobalSettings().TempFolder = dir_.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("reference.pdf"), *bitmap, 2));

    test::TSmallFilesystem temp({.Size = 64 * 1024, .Full = true});
    ORVANDEL_REQUIRE_MOUNT(temp);
    GlobalSettings().TempFolder = temp.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("full-temp.pdf"), *bitmap, 2));
    EXPECT_TRUE(temp.Entries().empty());
    const std::string text = test::ReadFileText(dir_.File("full-temp.pdf"));
    EXPECT_EQ(test::CheckPdfStructure(text), "");
    EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(dir_.File("reference.pdf")),
                                    test::ReadFileBytes(dir_.File("full-temp.pdf"))),
              -1);
}

// A document longer than a block of page records, with a full temporary folder: the records and
// pages stay in memory and the document is the same byte for byte as with room to spare.
TEST_F(PdfDiskFaultTest, LongDocumentWithFullTemporaryFolderIsTheSame) {
    TImBitmap small;
    ASSERT_TRUE(small.Allocate(2, 2, pf24RGB));
    GlobalSettings().TempFolder = dir_.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("reference.pdf"), small, 5000));

    test::TSmallFilesystem temp({.Size = 64 * 1024, .Full = true});
    ORVANDEL_REQUIRE_MOUNT(temp);
    GlobalSettings().TempFolder = temp.Path().string();
    ASSERT_TRUE(WriteDocument(dir_.File("full-temp.pdf"), small, 5000));
    EXPECT_TRUE(temp.Entries().empty());
    EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(dir_.File("reference.pdf")),
                                    test::ReadFileBytes(dir_.File("full-temp.pdf"))),
              -1);
    EXPECT_EQ(test::CheckPdfStructure(test::ReadFileText(dir_.File("reference.pdf"))), "");
}

// A temporary folder that takes no new file (read-only, or gone): the page cannot be added, the
// writer says so with the file's name, and the document still closes into a sound file.
TEST_F(PdfDiskFaultTest, TemporaryFolderThatRefusesFiles) {
    test::TSmallFilesystem read_only({.ReadOnly = true});
    ORVANDEL_REQUIRE_MOUNT(read_only);
    auto bitmap = NoisyPage();
    for (const std::string& folder :
         {read_only.Path().string(), dir_.File("missing"), std::string("/dev/null")}) {
        SCOPED_TRACE(folder);
        GlobalSettings().TempFolder = folder;
        auto output = PdfBeginDocument();
        try {
            PdfAddPage(*output, *bitmap, params_, progress_);
            ADD_FAILURE() << "no error";
        } catch (const TImFileError& error) {
            EXPECT_NE(std::string(error.what()).find("imtemp-"), std::string::npos) << error.what();
        }
        TImMemoryStream stream;
        ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params_));
        EXPECT_EQ(
            test::CheckPdfStructure(std::string(stream.Bytes().begin(), stream.Bytes().end())), "");
    }
    EXPECT_TRUE(read_only.Entries().empty());
}

} // namespace
} // namespace im
