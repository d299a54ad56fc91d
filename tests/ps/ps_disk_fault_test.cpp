// The PostScript writer on a disk that fills up: the operation that meets the full disk raises
// the write error, and what reached the disk never counts a page that is not in it.
#include "ps/ps_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "io/io_params.h"
#include "io/io_progress.h"
#include "tests/support/document_structure.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <string>

namespace im {
namespace {

TEST(PsDiskFaultTest, FullDiskRaisesTheWriteError) {
    test::TSmallFilesystem disk({.Size = 64 * 1024});
    ORVANDEL_REQUIRE_MOUNT(disk);
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(200, 200, pf24RGB));
    std::uint32_t seed = 99;
    for (std::int32_t y = 0; y < 200; ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        for (std::int32_t x = 0; x < 600; ++x) {
            seed = seed * 1103515245u + 12345u;
            row[x] = static_cast<std::uint8_t>(seed >> 24);
        }
    }
    TIOParams params;
    params.PsCompression = kPsRunLength;
    IOProgress progress;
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
        FAIL() << "a 64 KB disk took ten pages of 160 KB";
    } catch (const EImPsWriteError&) {}
    // The header counts the pages wholly written before the disk filled up.
    const std::string text = test::ReadFileText(path);
    EXPECT_NE(text.find("%%Pages: " + std::to_string(pages_added)), std::string::npos)
        << pages_added;
    EXPECT_NE(test::CheckPostScriptStructure(text), "");

    // One-page documents straight to /dev/full.
    TImFileStream full(TImFileDescriptor(::open("/dev/full", O_WRONLY)));
    EXPECT_THROW(PsWriteSinglePage(full, bitmap, params, progress), EImPsWriteError);
}

} // namespace
} // namespace im
