// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/streams.h"

#include "bitmap/global_settings.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>

namespace im {
namespace {

namespace fs = std::filesystem;

// Points the shared GlobalSettings().TempFolder at a fresh directory for each test and restores it
// afterwards; TearDown also clears any injected name source, so later tests draw names normally.
class TemporaryFileStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_folder_ = GlobalSettings().TempFolder;
        GlobalSettings().TempFolder = dir_.Path().string();
    }
    void TearDown() override {
        GlobalSettings().TempFolder = saved_folder_;
        SetTemporaryNameSource({});
    }
    test::TTempDir dir_;
    std::string saved_folder_;
};

TEST_F(TemporaryFileStreamTest, NameHasPrefixAndEightHexDigits) {
    // The drawn number 0x1A2B3C is written as eight zero-padded upper-case hex digits, giving
    // IMG-001A2B3C.tmp.
    SetTemporaryNameSource([] { return 0x1A2B3Cu; });
    auto stream = TImTemporaryFileStream::Create("IMG");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->FileName(), dir_.File("IMG-001A2B3C.tmp"));
}

TEST_F(TemporaryFileStreamTest, FileIsGoneFromTheFolderButUsable) {
    auto stream = TImTemporaryFileStream::Create("imtemp");
    ASSERT_NE(stream, nullptr);
    // The folder is empty just after Create, yet the stream still reads back what it wrote, so the
    // name is gone while the open file stays usable.
    EXPECT_TRUE(fs::is_empty(dir_.Path()));
    const std::string text = "hello";
    ASSERT_TRUE(stream->WriteText(text));
    // Writing leaves the position at the end, so a rewind is needed before reading.
    ASSERT_TRUE(stream->Seek(0));
    std::string back(5, '\0');
    EXPECT_EQ(stream->Read(back.data(), 5), 5);
    EXPECT_EQ(back, text);
    EXPECT_EQ(stream->Size(), 5);
}

TEST_F(TemporaryFileStreamTest, TakenNameIsDrawnAgain) {
    test::WriteFileText(dir_.File("IMG-00000007.tmp"), "someone else's");
    int draws = 0;
    // The first draw, 7, hits the existing file and the second draw, 8, is used; the other file's
    // contents must stay untouched.
    SetTemporaryNameSource([&] { return draws++ == 0 ? 7u : 8u; });
    auto stream = TImTemporaryFileStream::Create("IMG");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->FileName(), dir_.File("IMG-00000008.tmp"));
    EXPECT_EQ(test::ReadFileText(dir_.File("IMG-00000007.tmp")), "someone else's");
}

TEST_F(TemporaryFileStreamTest, MissingFolderFailsWithSystemText) {
    GlobalSettings().TempFolder = dir_.File("missing");
    std::string error;
    // Failure returns nullptr and fills the optional error text.
    EXPECT_EQ(TImTemporaryFileStream::Create("IMG", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST_F(TemporaryFileStreamTest, EndlessCollisionsEndInFailure) {
    test::WriteFileText(dir_.File("IMG-00000001.tmp"), "x");
    // Every draw returns the taken name 1, so Create must give up and return nullptr instead of
    // retrying forever.
    SetTemporaryNameSource([] { return 1u; });
    EXPECT_EQ(TImTemporaryFileStream::Create("IMG"), nullptr);
}

TEST(MemoryStreamTest, WriteReadSeek) {
    TImMemoryStream stream;
    ASSERT_TRUE(stream.WriteText("abcdef"));
    ASSERT_TRUE(stream.Seek(2));
    // Overwriting inside the data leaves the size at 6.
    ASSERT_TRUE(stream.WriteText("XY"));
    EXPECT_EQ(stream.Size(), 6);
    ASSERT_TRUE(stream.Seek(0));
    std::string back(10, '\0');
    // A read asking for more than is stored returns only the 6 bytes that remain.
    EXPECT_EQ(stream.Read(back.data(), 10), 6);
    EXPECT_EQ(back.substr(0, 6), "abXYef");
}

TEST(FileStreamTest, ShortWriteIsReported) {
    // Writes to /dev/full fail for lack of space, so Write returns fewer bytes than asked and
    // WriteAll reports false.
    TImFileStream full(TImFileDescriptor(::open("/dev/full", O_WRONLY)));
    const char data[16] = {};
    EXPECT_LT(full.Write(data, sizeof data), 16);
    EXPECT_FALSE(full.WriteAll(data, sizeof data));
}

} // namespace
} // namespace im
