// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/document_writers.h"

#include "bitmap/bitmap.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "tests/support/document_clocks.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace im {
namespace {

using test::FindTool;
using test::ReadFileBytes;
using test::ReadFileText;
using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

// A picture of `width` × 5 pixels: colour stripes, or every other column black.
std::unique_ptr<TImBitmap> Picture(std::int32_t width, bool one_bit) {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(width, 5, one_bit ? pf1g : pf24RGB));
    for (std::int32_t y = 0; y < 5; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        const std::size_t bytes =
            one_bit ? static_cast<std::size_t>(width + 7) / 8 : static_cast<std::size_t>(width) * 3;
        for (std::size_t x = 0; x < bytes; ++x) {
            row[x] = one_bit ? 0xAA : static_cast<std::uint8_t>(x * 37 + y * 11);
        }
    }
    return bitmap;
}

// The pictures of the documents below: widths 11, 12, 13, ..., colour and black and white.
constexpr std::int32_t kFirstWidth = 11;
constexpr int kPages = 4;

std::vector<std::unique_ptr<TImBitmap>> Pictures() {
    std::vector<std::unique_ptr<TImBitmap>> pictures;
    for (int i = 0; i < kPages; ++i) {
        pictures.push_back(Picture(kFirstWidth + i, i % 2 == 1));
    }
    return pictures;
}

// The place in the document of the page whose picture is `width` pixels wide: where its image
// says its width (PDF) or its image line starts (PostScript); npos when it is not there.
std::size_t PageAt(const std::string& document, TImDocumentKind kind, std::int32_t width) {
    const std::string w = std::to_string(width);
    return document.find(kind == TImDocumentKind::Pdf ? "/Width " + w + "\n" : "\r\n" + w + " 5 ");
}

class DocumentWriterTest : public ::testing::TestWithParam<TImDocumentKind> {
protected:
    void SetUp() override {
        params_.PdfCompression = 1;
        params_.PsCompression = 0;
    }

    TImDocumentKind Kind() const { return GetParam(); }
    TImPageEncoding Encoding() const { return PageEncodingOf(params_, Kind()); }

    // The document of Pictures() as the writers' own functions make it.
    std::vector<std::uint8_t> WrittenDirectly() {
        TImMemoryStream stream;
        IOProgress progress;
        if (Kind() == TImDocumentKind::Pdf) {
            auto output = PdfBeginDocument();
            for (const auto& picture : Pictures()) {
                PdfAddPage(*output, *picture, params_, progress);
            }
            EXPECT_TRUE(PdfEndDocument(std::move(output), stream, params_));
        } else {
            auto output = PsBeginDocument(stream, params_);
            for (const auto& picture : Pictures()) {
                PsAddPage(*output, stream, *picture, params_, progress);
            }
            PsEndDocument(std::move(output), stream);
        }
        return stream.TakeBytes();
    }

    TIOParams params_;
    TTempDir dir_;

private:
    test::TFixedDocumentClocks clocks_;
};

// Begin, encode, append and end give the bytes the writers' own functions give, with the pages
// in the order appended.
TEST_P(DocumentWriterTest, PagesAppendedInOrderMakeTheWritersDocument) {
    const std::string path = dir_.File("out");
    const auto writer = MakeDocumentWriter(Kind());
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->Kind(), Kind());
    writer->Begin(path, DocumentSettingsOf(params_, Kind()));
    EXPECT_TRUE(writer->IsOpen());
    for (const auto& picture : Pictures()) {
        IOProgress progress;
        TImEncodedPage page = writer->EncodePage(*picture, Encoding(), progress);
        EXPECT_FALSE(progress.Aborted());
        ASSERT_TRUE(page.IsPage());
        EXPECT_EQ(page.Width, picture->GetWidth());
        EXPECT_FALSE(page.Description.empty());
        writer->AppendPage(std::move(page));
    }
    writer->End();
    EXPECT_FALSE(writer->IsOpen());
    const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
    EXPECT_EQ(test::FirstDifference(bytes, WrittenDirectly()), -1);
    const std::string text(bytes.begin(), bytes.end());
    for (std::int32_t i = 1; i < kPages; ++i) {
        ASSERT_NE(PageAt(text, Kind(), kFirstWidth + i), std::string::npos) << i;
        EXPECT_LT(PageAt(text, Kind(), kFirstWidth + i - 1), PageAt(text, Kind(), kFirstWidth + i));
    }
}

// Pages encoded on two threads at once, appended in order: the same document as one thread
// makes.
TEST_P(DocumentWriterTest, PagesEncodedOnTwoThreadsMakeTheSameDocument) {
    const std::string path = dir_.File("threads");
    const auto writer = MakeDocumentWriter(Kind());
    writer->Begin(path, DocumentSettingsOf(params_, Kind()));
    const auto pictures = Pictures();
    std::vector<TImEncodedPage> pages(pictures.size());
    const TImPageEncoding encoding = Encoding();
    const auto encode = [&](std::size_t first) {
        for (std::size_t i = first; i < pictures.size(); i += 2) {
            IOProgress progress;
            pages[i] = writer->EncodePage(*pictures[i], encoding, progress);
        }
    };
    std::thread odd(encode, 1);
    encode(0);
    odd.join();
    for (TImEncodedPage& page : pages) {
        writer->AppendPage(std::move(page));
    }
    writer->End();
    EXPECT_EQ(test::FirstDifference(ReadFileBytes(path), WrittenDirectly()), -1);
}

// Abort leaves neither the document nor a temporary file; a picture that cannot be a page gives
// no page, and appending it adds nothing.
TEST_P(DocumentWriterTest, AbortLeavesNothingBehind) {
    const std::string path = dir_.File("aborted");
    const auto writer = MakeDocumentWriter(Kind());
    writer->Begin(path, DocumentSettingsOf(params_, Kind()));
    for (const auto& picture : Pictures()) {
        IOProgress progress;
        writer->AppendPage(writer->EncodePage(*picture, Encoding(), progress));
    }
    TImBitmap empty;
    IOProgress progress;
    TImEncodedPage none = writer->EncodePage(empty, Encoding(), progress);
    EXPECT_FALSE(none.IsPage());
    EXPECT_TRUE(progress.Aborted());
    writer->AppendPage(std::move(none));
    writer->Abort();
    EXPECT_FALSE(writer->IsOpen());
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Path()));
    // Ending after an abort writes nothing.
    writer->End();
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A writer that goes while its document is open completes it; beginning again completes the
// first document before the second starts.
TEST_P(DocumentWriterTest, OpenDocumentsAreCompleted) {
    const std::string first = dir_.File("first");
    const std::string second = dir_.File("second");
    {
        const auto writer = MakeDocumentWriter(Kind());
        writer->Begin(first, DocumentSettingsOf(params_, Kind()));
        IOProgress progress;
        writer->AppendPage(writer->EncodePage(*Pictures()[0], Encoding(), progress));
        writer->Begin(second, DocumentSettingsOf(params_, Kind()));
        EXPECT_TRUE(ReadFileText(first).ends_with(Kind() == TImDocumentKind::Pdf ? "%%EOF\n"
                                                                                 : "%%EOF\r\n"));
    }
    for (const std::string& path : {first, second}) {
        const std::string tool = Kind() == TImDocumentKind::Pdf
                                     ? FindTool("qpdf") + " --check "
                                     : FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE "
                                                        "-sDEVICE=nullpage ";
        const test::TCommandResult check = RunCommand(tool + ShellQuote(path));
        EXPECT_EQ(check.ExitCode, 0) << path << "\n" << check.Output;
    }
}

// A device that takes no bytes: the error names it, and the device stays.
TEST_P(DocumentWriterTest, FullDiskIsAnErrorAndTheDeviceStays) {
    const auto writer = MakeDocumentWriter(Kind());
    try {
        writer->Begin("/dev/full", DocumentSettingsOf(params_, Kind()));
        IOProgress progress;
        writer->AppendPage(writer->EncodePage(*Pictures()[0], Encoding(), progress));
        writer->End();
        FAIL() << "the cut-off document ended quietly";
    } catch (const EImFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot write file \"/dev/full\". No space left on device");
    }
    EXPECT_FALSE(writer->IsOpen());
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
}

TEST_P(DocumentWriterTest, CreateErrorNamesTheFullPath) {
    const auto writer = MakeDocumentWriter(Kind());
    const std::string path = dir_.File("no-such-folder/out");
    try {
        writer->Begin(path, DocumentSettingsOf(params_, Kind()));
        FAIL() << "no error raised";
    } catch (const EImFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "Cannot create file \"" + path + "\". No such file or directory");
    }
    EXPECT_FALSE(writer->IsOpen());
}

INSTANTIATE_TEST_SUITE_P(Kinds, DocumentWriterTest,
                         ::testing::Values(TImDocumentKind::Pdf, TImDocumentKind::PostScript),
                         [](const ::testing::TestParamInfo<TImDocumentKind>& kind) {
                             return kind.param == TImDocumentKind::Pdf ? "Pdf" : "PostScript";
                         });

} // namespace
} // namespace im
