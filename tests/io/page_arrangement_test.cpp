// SPDX-License-Identifier: GPL-3.0-or-later
// Documents ended in another order than their pages were appended, some pages left out and
// some turned: checked on the files' text and by rendering them with poppler and Ghostscript.
#include "io/document_writers.h"

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_turn.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "tests/support/ppm_image.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <filesystem>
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
        saved_pdf_clock_ = SetPdfClock([] { return TImDateTime{2026, 12, 9, 18, 47, 19}; });
        saved_ps_clock_ = SetPsClock([] {
            std::tm time{};
            time.tm_year = 126;
            return time;
        });
        params_.PdfCompression = 0;
        params_.PsCompression = 0;
        params_.PdfPaperWidth = params_.PsPaperWidth = 100;
        params_.PdfPaperHeight = params_.PsPaperHeight = 60;
    }
    void TearDown() override {
        SetPdfClock(saved_pdf_clock_);
        SetPsClock(saved_ps_clock_);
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
    TImPdfClock saved_pdf_clock_;
    TPsClock saved_ps_clock_;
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
