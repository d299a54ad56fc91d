// SPDX-License-Identifier: GPL-3.0-or-later
// Documents ended in another order than their pages were appended, some pages left out and
// some turned: checked on the files' text and by rendering them with poppler and Ghostscript.
#include "io/document_writers.h"

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_turn.h"
#include "bitmap/file_copy.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "tests/support/document_clocks.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace im {
namespace {

using test::FindTool;
using test::ReadFileBytes;
using test::ReadFileText;
using test::RunCommand;
using test::ShellQuote;
using test::TTempDir;

// A `width` × 20 colour picture of four blocks of strong colours, so that every turn shows.
std::unique_ptr<TImBitmap> Picture(std::int32_t width) {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(width, 20, pf24RGB));
    for (std::int32_t y = 0; y < 20; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        for (std::int32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= 10;
            row[3 * x] = right ? 230 : 20;
            row[3 * x + 1] = bottom ? 200 : 30;
            row[3 * x + 2] = (right != bottom) ? 40 : 180;
        }
    }
    return bitmap;
}

class PageArrangementTest : public ::testing::TestWithParam<TImDocumentKind> {
protected:
    void SetUp() override {
        params_.PdfCompression = 0;
        params_.PsCompression = 0;
        params_.PdfPaperWidth = params_.PsPaperWidth = 100;
        params_.PdfPaperHeight = params_.PsPaperHeight = 60;
    }

    TImDocumentKind Kind() const { return GetParam(); }
    std::string Extension() const { return Kind() == TImDocumentKind::Pdf ? ".pdf" : ".ps"; }

    // A document of `pictures` (each on `placement` when given), ended as `pages` says or with
    // End() when there is no arrangement.
    std::string Write(const std::string& name, std::vector<std::unique_ptr<TImBitmap>> pictures,
                      const std::optional<TImPagePlacement>& placement,
                      const std::vector<TImArrangedPage>* pages) {
        const std::string path = dir_.File(name + Extension());
        const auto writer = MakeDocumentWriter(Kind());
        TImDocumentSettings settings = DocumentSettingsOf(params_, Kind());
        settings.PagesOwnPaper = placement.has_value();
        writer->Begin(path, settings);
        TImPageEncoding encoding = PageEncodingOf(params_, Kind());
        encoding.Placement = placement;
        for (const auto& picture : pictures) {
            IOProgress progress;
            writer->AppendPage(writer->EncodePage(*picture, encoding, progress));
        }
        EXPECT_EQ(writer->AppendedCount(), pictures.size());
        if (pages != nullptr) {
            writer->End(*pages);
        } else {
            writer->End();
        }
        return path;
    }

    // Page `page` (from 1) of the document drawn at 72 dpi, one pixel a point.
    test::TRgbImage Render(const std::string& path, int page, TPrintedSize paper) {
        const std::string ppm = dir_.File("page.ppm");
        std::string command;
        if (Kind() == TImDocumentKind::Pdf) {
            command = FindTool("pdftoppm") + " -r 72 -aa no -aaVector no -singlefile -f " +
                      std::to_string(page) + " " + ShellQuote(path) + " " +
                      ShellQuote(ppm.substr(0, ppm.size() - 4));
        } else {
            // A page on the document's paper is drawn on a device of that paper; a page of its
            // own paper sets it.
            const std::string media =
                paper.Width > 0
                    ? " -dDEVICEWIDTHPOINTS=" + std::to_string(paper.Width) +
                          " -dDEVICEHEIGHTPOINTS=" + std::to_string(paper.Height) + " -dFIXEDMEDIA"
                    : std::string();
            command = FindTool("gs") + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72" +
                      media + " -dFirstPage=" + std::to_string(page) +
                      " -dLastPage=" + std::to_string(page) + " -sOutputFile=" + ShellQuote(ppm) +
                      " " + ShellQuote(path);
        }
        const test::TCommandResult result = RunCommand(command);
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        return test::ReadPnm(ppm);
    }

    void CheckValid(const std::string& path) {
        const std::string tool = Kind() == TImDocumentKind::Pdf
                                     ? FindTool("qpdf") + " --check "
                                     : FindTool("gs") + " -q -dSAFER -dBATCH -dNOPAUSE "
                                                        "-sDEVICE=nullpage ";
        const test::TCommandResult check = RunCommand(tool + ShellQuote(path));
        EXPECT_EQ(check.ExitCode, 0) << path << "\n" << check.Output;
    }

    TIOParams params_;
    TTempDir dir_;

private:
    test::TFixedDocumentClocks clocks_;
};

std::vector<std::unique_ptr<TImBitmap>> Pictures(std::initializer_list<std::int32_t> widths) {
    std::vector<std::unique_ptr<TImBitmap>> pictures;
    for (const std::int32_t width : widths) {
        pictures.push_back(Picture(width));
    }
    return pictures;
}

// Where the page whose picture is `width` pixels wide lies in the document; npos when its
// picture is not in the file.
std::size_t PageAt(const std::string& document, TImDocumentKind kind, std::int32_t width) {
    const std::string w = std::to_string(width);
    return document.find(kind == TImDocumentKind::Pdf ? "/Width " + w + "\n" : "\r\n" + w + " 20 ");
}

// Every appended page in order, none turned, is End()'s document byte for byte.
TEST_P(PageArrangementTest, AppendedOrderIsTheEndedDocument) {
    const std::vector<TImArrangedPage> order = AppendedOrder(3);
    const std::string ended = Write("ended", Pictures({40, 41, 42}), std::nullopt, nullptr);
    const std::string arranged = Write("arranged", Pictures({40, 41, 42}), std::nullopt, &order);
    EXPECT_EQ(test::FirstDifference(ReadFileBytes(ended), ReadFileBytes(arranged)), -1);
}

// Pages come in the order named; a page not named leaves nothing of itself in the file, and the
// file stays sound (qpdf, Ghostscript).
TEST_P(PageArrangementTest, PagesComeInTheOrderNamedAndOthersAreLeftOut) {
    const std::vector<TImArrangedPage> order = {{3}, {0}, {2, TImPageTurn::Right}};
    const std::string path = Write("order", Pictures({40, 41, 42, 43}), std::nullopt, &order);
    const std::string text = ReadFileText(path);
    EXPECT_EQ(PageAt(text, Kind(), 41), std::string::npos);
    ASSERT_NE(PageAt(text, Kind(), 43), std::string::npos);
    if (Kind() == TImDocumentKind::PostScript) {
        EXPECT_NE(text.find("%%Pages: 3 "), std::string::npos);
        EXPECT_LT(PageAt(text, Kind(), 43), PageAt(text, Kind(), 40));
        EXPECT_LT(PageAt(text, Kind(), 40), PageAt(text, Kind(), 42));
    } else {
        // Objects keep the numbers of their registration: 40 → 3, 41 → 6, 42 → 9, 43 → 12; the
        // left-out page's three objects are free entries linked from entry 0.
        EXPECT_NE(text.find("/Kids [14 0 R 5 0 R 11 0 R ]"), std::string::npos);
        EXPECT_NE(text.find("/Count 3"), std::string::npos);
        EXPECT_NE(text.find("0 17\n0000000006 65535 f \n"), std::string::npos);
        EXPECT_NE(text.find("0000000007 00001 f \n0000000008 00001 f \n0000000000 00001 f \n"),
                  std::string::npos);
        EXPECT_EQ(text.find("/lm2 "), std::string::npos);
        const test::TCommandResult info = RunCommand(FindTool("pdfinfo") + " " + ShellQuote(path));
        EXPECT_NE(info.Output.find("Pages:           3"), std::string::npos) << info.Output;
    }
    CheckValid(path);
}

// A page named twice or past the appended pages is refused and the document dropped.
TEST_P(PageArrangementTest, BadArrangementsDropTheDocument) {
    for (const std::vector<TImArrangedPage>& bad :
         {std::vector<TImArrangedPage>{{0}, {2}}, std::vector<TImArrangedPage>{{1}, {1}}}) {
        const std::string path = dir_.File("bad" + Extension());
        const auto writer = MakeDocumentWriter(Kind());
        writer->Begin(path, DocumentSettingsOf(params_, Kind()));
        for (const auto& picture : Pictures({40, 41})) {
            IOProgress progress;
            writer->AppendPage(
                writer->EncodePage(*picture, PageEncodingOf(params_, Kind()), progress));
        }
        EXPECT_THROW(writer->End(bad), std::invalid_argument);
        EXPECT_FALSE(writer->IsOpen());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
}

// A page turned as it is written draws as the same picture turned in pixels before it was
// encoded: on the document's paper (the turned picture fitted as any is) and on a paper of its
// own (which turns with it).
TEST_P(PageArrangementTest, TurnedPagesDrawAsPicturesTurnedInPixels) {
    struct Case {
        TImPageTurn turn;
        bool own_paper;
    };
    // 40 × 20 pixels drawn 80 × 40 points at 10, 5 on a 100 × 60 paper: two points a pixel.
    const TImPagePlacement own{100, 60, 10, 5, 80, 40};
    for (const Case c : {Case{TImPageTurn::Right, false}, Case{TImPageTurn::Half, false},
                         Case{TImPageTurn::Left, false}, Case{TImPageTurn::Right, true},
                         Case{TImPageTurn::Half, true}, Case{TImPageTurn::Left, true}}) {
        SCOPED_TRACE(static_cast<int>(c.turn) * 10 + (c.own_paper ? 1 : 0));
        const int quarters = static_cast<int>(c.turn);
        const std::vector<TImArrangedPage> order = {{0, c.turn}};
        const std::optional<TImPagePlacement> placement =
            c.own_paper ? std::optional(own) : std::nullopt;
        const std::string turned = Write("turned", Pictures({40}), placement, &order);
        // The reference: the picture turned first, on the paper and box the turn gives.
        auto pixels = Pictures({40});
        ASSERT_TRUE(TurnBitmap(*pixels[0], quarters));
        const std::optional<TImPagePlacement> reference_placement =
            c.own_paper ? std::optional(TurnPlacement(40, 20, own, 100, 60, c.turn).Placed)
                        : std::nullopt;
        const std::string reference =
            Write("reference", std::move(pixels), reference_placement, nullptr);
        const TPrintedSize paper = c.own_paper ? TPrintedSize{} : TPrintedSize{100, 60};
        const test::TRgbImage drawn = Render(turned, 1, paper);
        const test::TRgbImage expected = Render(reference, 1, paper);
        ASSERT_GT(drawn.Width, 0);
        // Ghostscript draws a picture turned through the matrix pixel for pixel as the picture
        // turned before; poppler smooths the edges of the blocks a little differently (a wrong
        // turn is far below 20 dB).
        if (Kind() == TImDocumentKind::PostScript && c.own_paper) {
            EXPECT_EQ(test::FirstPixelDifference(drawn, expected), "");
        } else {
            EXPECT_GT(test::PeakSignalToNoise(drawn, expected), 20.0);
        }
        const bool quarter = quarters % 2 == 1;
        EXPECT_EQ(drawn.Width, c.own_paper && quarter ? 60 : 100);
        CheckValid(turned);
    }
}

// The files of a folder of kept pages, by name.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const std::string& folder) {
    std::map<std::string, std::vector<std::uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        files[entry.path().filename().string()] = ReadFileBytes(entry.path().string());
    }
    return files;
}

// A run killed after appending pages leaves their bytes and index; a new writer resumes from
// them and ends the document with the bytes an uninterrupted run writes. Cut anywhere in the
// last page's index entry or bytes, the folder gives the pages before it, and those end as the
// shorter document.
TEST_P(PageArrangementTest, ResumedPagesEndAsTheUninterruptedDocument) {
    const std::vector<TImArrangedPage> order = {{2, TImPageTurn::Left}, {0}, {1}};
    const std::vector<TImArrangedPage> two = {{0}, {1}};
    const std::string three_pages = Write("three", Pictures({40, 41, 42}), std::nullopt, &order);
    const std::string two_pages = Write("two", Pictures({40, 41}), std::nullopt, &two);

    // The folder after two pages and after three, as a kill at those moments leaves it.
    const std::string folder = dir_.File("kept");
    std::filesystem::create_directory(folder);
    std::map<std::string, std::vector<std::uint8_t>> after[2];
    {
        const auto writer = MakeDocumentWriter(Kind());
        writer->Begin(dir_.File("killed" + Extension()), DocumentSettingsOf(params_, Kind()));
        writer->KeepPages(folder);
        for (const auto& picture : Pictures({40, 41, 42})) {
            IOProgress progress;
            writer->AppendPage(
                writer->EncodePage(*picture, PageEncodingOf(params_, Kind()), progress));
            if (writer->AppendedCount() >= 2) {
                after[writer->AppendedCount() - 2] = Snapshot(folder);
            }
        }
        writer->Abort();
        EXPECT_TRUE(std::filesystem::is_empty(folder));
    }
    ASSERT_EQ(after[1].size(), 2U);
    const std::size_t index_before = after[0].at("index").size();
    const std::size_t index_after = after[1].at("index").size();
    const std::size_t pages_before = after[0].at("pages").size();
    const std::size_t pages_after = after[1].at("pages").size();
    ASSERT_LT(index_before, index_after);
    ASSERT_LT(pages_before, pages_after);

    // Every length of the index from the second page's entry to the third's end, and the
    // pages' bytes cut near both ends of the third page and through its middle.
    struct Cut {
        std::size_t index;
        std::size_t pages;
    };
    std::vector<Cut> cuts;
    for (std::size_t n = index_before; n <= index_after; ++n) {
        cuts.push_back({n, pages_after});
    }
    for (std::size_t n = pages_before; n < pages_after;
         n += (n < pages_before + 4 || n + 4 > pages_after) ? 1 : 97) {
        cuts.push_back({index_after, n});
    }
    for (const Cut& cut : cuts) {
        SCOPED_TRACE(std::to_string(cut.index) + " " + std::to_string(cut.pages));
        const std::string resumed_folder = dir_.File("resumed");
        std::filesystem::remove_all(resumed_folder);
        std::filesystem::create_directory(resumed_folder);
        std::vector<std::uint8_t> index = after[1].at("index");
        std::vector<std::uint8_t> pages = after[1].at("pages");
        index.resize(cut.index);
        pages.resize(cut.pages);
        test::WriteFileBytes(resumed_folder + "/index", index);
        test::WriteFileBytes(resumed_folder + "/pages", pages);
        const bool whole = cut.index == index_after && cut.pages == pages_after;

        const std::string path = dir_.File("resumed" + Extension());
        const auto writer = MakeDocumentWriter(Kind());
        ASSERT_EQ(writer->Resume(path, DocumentSettingsOf(params_, Kind()), resumed_folder),
                  whole ? 3U : 2U);
        writer->End(whole ? order : two);
        ASSERT_EQ(test::FirstDifference(ReadFileBytes(path),
                                        ReadFileBytes(whole ? three_pages : two_pages)),
                  -1);
        // A document complete leaves nothing of its pages.
        EXPECT_TRUE(std::filesystem::is_empty(resumed_folder));
    }
}

// A page appended after a resume is kept too: a second kill loses nothing either.
TEST_P(PageArrangementTest, PagesAppendedAfterAResumeAreKept) {
    const std::string reference = Write("reference", Pictures({40, 41}), std::nullopt, nullptr);
    const std::string folder = dir_.File("kept");
    std::filesystem::create_directory(folder);
    const std::string path = dir_.File("out" + Extension());
    const TImPageEncoding encoding = PageEncodingOf(params_, Kind());
    std::map<std::string, std::vector<std::uint8_t>> killed;
    {
        const auto writer = MakeDocumentWriter(Kind());
        writer->Begin(path, DocumentSettingsOf(params_, Kind()));
        writer->KeepPages(folder);
        IOProgress progress;
        writer->AppendPage(writer->EncodePage(*Picture(40), encoding, progress));
        killed = Snapshot(folder);
        writer->Abort();
    }
    for (const auto& [name, bytes] : killed) {
        test::WriteFileBytes(folder + "/" + name, bytes);
    }
    {
        const auto writer = MakeDocumentWriter(Kind());
        ASSERT_EQ(writer->Resume(path, DocumentSettingsOf(params_, Kind()), folder), 1U);
        IOProgress progress;
        writer->AppendPage(writer->EncodePage(*Picture(41), encoding, progress));
        killed = Snapshot(folder);
        writer->Abort();
    }
    for (const auto& [name, bytes] : killed) {
        test::WriteFileBytes(folder + "/" + name, bytes);
    }
    const auto writer = MakeDocumentWriter(Kind());
    ASSERT_EQ(writer->Resume(path, DocumentSettingsOf(params_, Kind()), folder), 2U);
    writer->End();
    EXPECT_EQ(test::FirstDifference(ReadFileBytes(path), ReadFileBytes(reference)), -1);
}

// A folder without pages of the writer's kind is an error that names it; nothing is opened
// and the folder's files stay.
TEST_P(PageArrangementTest, FolderWithoutPagesOfTheKindIsAnError) {
    const std::string empty = dir_.File("empty");
    const std::string other = dir_.File("other");
    std::filesystem::create_directory(empty);
    std::filesystem::create_directory(other);
    const TImDocumentKind other_kind =
        Kind() == TImDocumentKind::Pdf ? TImDocumentKind::PostScript : TImDocumentKind::Pdf;
    {
        const auto writer = MakeDocumentWriter(other_kind);
        writer->Begin(dir_.File("other-doc"), DocumentSettingsOf(params_, other_kind));
        writer->KeepPages(other);
        IOProgress progress;
        writer->AppendPage(
            writer->EncodePage(*Picture(40), PageEncodingOf(params_, other_kind), progress));
        const auto files = Snapshot(other);
        writer->Abort();
        for (const auto& [name, bytes] : files) {
            test::WriteFileBytes(other + "/" + name, bytes);
        }
    }
    const std::string what = Kind() == TImDocumentKind::Pdf ? "PDF" : "PostScript";
    for (const std::string& folder : {empty, other}) {
        const auto writer = MakeDocumentWriter(Kind());
        const std::string path = dir_.File("out" + Extension());
        try {
            writer->Resume(path, DocumentSettingsOf(params_, Kind()), folder);
            ADD_FAILURE() << "no error for " << folder;
        } catch (const EImFileError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "No pages of a " + what + " document are kept in \"" + folder + "\"");
        }
        EXPECT_FALSE(writer->IsOpen());
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    EXPECT_EQ(Snapshot(other).size(), 2U);
}

// A JPEG page taken from its file is kept with its bytes: the document resumed after the file
// was moved away ends as the uninterrupted one.
TEST_P(PageArrangementTest, KeptJpegFilePagesOutliveTheirFile) {
    const std::string ppm = dir_.File("photo.ppm");
    const std::string jpeg = dir_.File("photo.jpg");
    {
        const std::unique_ptr<TImBitmap> picture = Picture(40);
        std::string text = "P6\n40 20\n255\n";
        for (std::int32_t y = 0; y < 20; ++y) {
            text.append(reinterpret_cast<const char*>(picture->GetRow(y)), 40 * 3);
        }
        test::WriteFileText(ppm, text);
    }
    const test::TCommandResult made =
        RunCommand(FindTool("cjpeg") + " -outfile " + ShellQuote(jpeg) + " " + ShellQuote(ppm));
    ASSERT_EQ(made.ExitCode, 0) << made.Output;
    const std::vector<std::uint8_t> bytes = ReadFileBytes(jpeg);
    const TImJpegFrame frame{40, 20, 3};
    const auto source = [&] {
        TImFileStream file(TImFileDescriptor(::open(jpeg.c_str(), O_RDONLY | O_CLOEXEC)));
        return TImFileBytes{jpeg, 0, static_cast<std::int64_t>(bytes.size()),
                            *FileIdentity(file.Descriptor())};
    };
    const auto append = [&](TImDocumentWriter& writer) {
        writer.AppendPage(writer.EncodeJpegFilePage(bytes, frame, source(), std::nullopt));
        ASSERT_EQ(writer.AppendedCount(), 1U);
    };

    const std::string reference = dir_.File("reference" + Extension());
    {
        const auto writer = MakeDocumentWriter(Kind());
        writer->Begin(reference, DocumentSettingsOf(params_, Kind()));
        append(*writer);
        writer->End();
    }
    const std::string folder = dir_.File("kept");
    std::filesystem::create_directory(folder);
    const std::string path = dir_.File("out" + Extension());
    std::map<std::string, std::vector<std::uint8_t>> killed;
    {
        const auto writer = MakeDocumentWriter(Kind());
        writer->Begin(path, DocumentSettingsOf(params_, Kind()));
        writer->KeepPages(folder);
        append(*writer);
        killed = Snapshot(folder);
        writer->Abort();
    }
    for (const auto& [name, file_bytes] : killed) {
        test::WriteFileBytes(folder + "/" + name, file_bytes);
    }
    std::filesystem::rename(jpeg, dir_.File("moved.jpg"));
    const auto writer = MakeDocumentWriter(Kind());
    ASSERT_EQ(writer->Resume(path, DocumentSettingsOf(params_, Kind()), folder), 1U);
    writer->End();
    EXPECT_EQ(test::FirstDifference(ReadFileBytes(path), ReadFileBytes(reference)), -1);
}

TEST(PageTurnTest, FourTurnsAreNone) {
    TImPageTurn turn = TImPageTurn::None;
    for (int i = 0; i < 4; ++i) {
        turn = AddTurns(turn, TImPageTurn::Right);
        EXPECT_EQ(turn == TImPageTurn::None, i == 3);
    }
    EXPECT_EQ(AddTurns(TImPageTurn::Left, TImPageTurn::Half), TImPageTurn::Right);
}

INSTANTIATE_TEST_SUITE_P(Kinds, PageArrangementTest,
                         ::testing::Values(TImDocumentKind::Pdf, TImDocumentKind::PostScript),
                         [](const ::testing::TestParamInfo<TImDocumentKind>& kind) {
                             return kind.param == TImDocumentKind::Pdf ? "Pdf" : "PostScript";
                         });

} // namespace
} // namespace im
