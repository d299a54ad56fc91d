// SPDX-License-Identifier: GPL-3.0-or-later
#include "ps/ps_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/ps/ps_test_clock.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <clocale>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace im {
namespace {

// Every test sees the same creation date.
class PsWriterTest : public ::testing::Test {
protected:
    void SetUp() override { previous_clock_ = SetPsClock(test::FixedPsTime); }
    void TearDown() override { SetPsClock(previous_clock_); }

    static std::string Text(const TImMemoryStream& stream) {
        return {stream.Bytes().begin(), stream.Bytes().end()};
    }

    // Page 1 on A4 at the stream's position, "%%Page:" to "showpage", as a document's first
    // page is written; the record takes the page's sample layout.
    void WriteFirstPage(TImStream& stream, TImBitmap& bitmap, IOProgress& progress) {
        PsWriteEncodedPage(stream, EncodePsPage(bitmap, params_, progress), 1, 595, 842);
    }

    TIOParams params_;

private:
    TPsClock previous_clock_;
};

using test::MakeColorBitmap;
using test::MakeGrayBitmap;

void Pattern(int x, int y, std::uint8_t* rgb) {
    rgb[0] = static_cast<std::uint8_t>(x * 7 + y);
    rgb[1] = static_cast<std::uint8_t>(y * 3);
    rgb[2] = static_cast<std::uint8_t>((x / 16) * 40);
}

bool Checkers(int x, int y) { return ((x / 5) + (y / 3)) % 2 == 0 || x % 13 == 0; }

// One page of a document: the text up to and including the "image" or "colorimage" line, the
// ASCII85 data, and the text from "%%EndData" on.
struct TPageParts {
    std::string Head, Data, Tail;
};

TPageParts SplitAtData(const std::string& text) {
    const std::size_t begin = text.find("%%BeginData:");
    const std::size_t data = text.find("image\r\n", begin) + 7;
    const std::size_t end = text.find("%%EndData\r\n", data);
    if (begin == std::string::npos || end == std::string::npos) { return {text, {}, {}}; }
    return {text.substr(0, data), text.substr(data, end - data), text.substr(end)};
}

// ASCII85 digits of the data: "!" to "u" and "z", without the ">" of the "~>" markers.
std::int32_t CountDigits(const std::string& data) {
    std::int32_t digits = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const char c = data[i];
        const bool marker_end = c == '>' && i > 0 && data[i - 1] == '~';
        if (((c >= '!' && c <= 'u') || c == 'z') && !marker_end) { ++digits; }
    }
    return digits;
}

std::int32_t CountBlocks(const std::string& data) {
    std::int32_t blocks = 0;
    for (std::size_t at = data.find("~>\r\n"); at != std::string::npos;
         at = data.find("~>\r\n", at + 1)) {
        ++blocks;
    }
    return blocks;
}

// The header of an A4 document, line by line (CR LF after each).
const std::string kA4Header = "%!PS-Adobe-3.0\r\n"
                              "%%Creator: Orvandel\r\n"
                              "%%Title: No Title\r\n"
                              "%%CreationDate: Wed Dec 09 18:47:19 2026\r\n"
                              "%%DocumentData: Clean7Bit\r\n"
                              "%%LanguageLevel: 2\r\n"
                              "%%Pages: 0     \r\n"
                              "%%BoundingBox: 0 0 594 841\r\n"
                              "%%EndComments\r\n";

TEST_F(PsWriterTest, EmptyDocumentIsHeaderAndTrailer) {
    TImMemoryStream stream;
    auto output = PsBeginDocument(stream, params_);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->PagesLinePos, kA4Header.find("%%Pages:"));
    EXPECT_EQ(output->NextPagePos, static_cast<std::int64_t>(kA4Header.size()));
    PsEndDocument(std::move(output), stream);
    EXPECT_EQ(Text(stream), kA4Header + "%%Trailer\r\n%%EOF\r\n");
}

TEST_F(PsWriterTest, HeaderStartsAtStreamPosition) {
    TImMemoryStream stream;
    ASSERT_TRUE(stream.WriteText("junk"));
    auto output = PsBeginDocument(stream, params_);
    EXPECT_EQ(output->PagesLinePos, 4 + static_cast<std::int64_t>(kA4Header.find("%%Pages:")));
    PsEndDocument(std::move(output), stream);
    EXPECT_EQ(Text(stream), "junk" + kA4Header + "%%Trailer\r\n%%EOF\r\n");
}

TEST_F(PsWriterTest, BoundingBoxAndTitleFollowParameters) {
    params_.PsPaperWidth = 612;
    params_.PsPaperHeight = 1008;
    params_.PsTitle = "Scans";
    TImMemoryStream stream;
    PsEndDocument(PsBeginDocument(stream, params_), stream);
    const std::string text = Text(stream);
    EXPECT_NE(text.find("\r\n%%Title: Scans\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n%%BoundingBox: 0 0 611 1007\r\n"), std::string::npos);
}

TEST_F(PsWriterTest, EndWithoutOutputWritesNothing) {
    TImMemoryStream stream;
    PsEndDocument(nullptr, stream);
    EXPECT_EQ(stream.Size(), 0);
}

// The header with `pages` in the count field.
std::string A4Header(int pages) {
    std::string header = kA4Header;
    const std::string count = std::to_string(pages);
    header.replace(header.find("%%Pages: ") + 9, count.size(), count);
    return header;
}

const std::string kTrailer = "%%Trailer\r\n%%EOF\r\n";
const std::string kPageStart = "%%Page: 1 1\r\n"
                               "0 842 translate\r\n"
                               "594 -475 scale\r\n";

struct TemplateCase {
    TImPixelFormat format;
    std::uint8_t compression;
    const char* decode_lines; // from the dimension line to the "image" line; N for the count
    std::int32_t blocks;
};

constexpr char kGroup3Lines[] =
    "1000 800 1\r\n"
    "[ 1000 0 0 800 0 0 ]\r\n"
    "currentfile /ASCII85Decode filter << /K 1 /BlackIs1 true /Columns 1000 /Rows 800 "
    "/EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
    "/CCITTFaxDecode filter\r\n"
    "%%BeginData:      N ASCII Bytes\r\n"
    "image\r\n";

// The one-page A4 documents of a 1000 × 800 picture, one per kind of page.
const TemplateCase kTemplates[] = {
    // colour, run-length: three procedures, one block per channel row
    {pf24RGB, 0,
     "1000 800 8\r\n"
     "[ 1000 0 0 800 0 0 ]\r\n"
     "/rstr 1000 string def\r\n"
     "/gstr 1000 string def\r\n"
     "/bstr 1000 string def\r\n"
     "{currentfile /ASCII85Decode filter /RunLengthDecode filter rstr readstring pop}\r\n"
     "{currentfile /ASCII85Decode filter /RunLengthDecode filter gstr readstring pop}\r\n"
     "{currentfile /ASCII85Decode filter /RunLengthDecode filter bstr readstring pop}\r\n"
     "true 3\r\n"
     "%%BeginData:      N ASCII Bytes\r\n"
     "colorimage\r\n",
     2400},
    // colour, JPEG: one DCT stream of three components
    {pf24RGB, 3,
     "1000 800 8\r\n"
     "[ 1000 0 0 800 0 0 ]\r\n"
     "currentfile /ASCII85Decode filter << >> /DCTDecode filter\r\n"
     "false 3\r\n"
     "%%BeginData:      N ASCII Bytes\r\n"
     "colorimage\r\n",
     1},
    // 1-bit, run-length over all rows
    {pf1g, 0,
     "1000 800 1\r\n"
     "[ 1000 0 0 800 0 0 ]\r\n"
     "currentfile /ASCII85Decode filter /RunLengthDecode filter\r\n"
     "%%BeginData:      N ASCII Bytes\r\n"
     "image\r\n",
     1},
    // 1-bit, Group 4
    {pf1g, 1,
     "1000 800 1\r\n"
     "[ 1000 0 0 800 0 0 ]\r\n"
     "currentfile /ASCII85Decode filter << /K -1 /BlackIs1 true /Columns 1000 /Rows 800 "
     "/EndOfLine false /Uncompressed true /EncodedByteAlign false /EndOfBlock false >> "
     "/CCITTFaxDecode filter\r\n"
     "%%BeginData:      N ASCII Bytes\r\n"
     "image\r\n",
     1},
    // 1-bit, Group 3
    {pf1g, 2, kGroup3Lines, 1},
    // 1-bit, JPEG asked for: written as Group 3, as the PDF writer does
    {pf1g, 3, kGroup3Lines, 1},
};

TEST_F(PsWriterTest, OnePageDocumentsFollowTheTemplates) {
    for (const TemplateCase& c : kTemplates) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format)
                                        << ", compression " << static_cast<int>(c.compression));
        auto bitmap = c.format == pf1g ? MakeGrayBitmap(1000, 800, Checkers)
                                       : MakeColorBitmap(1000, 800, Pattern);
        params_.PsCompression = c.compression;
        TImMemoryStream stream;
        IOProgress progress;
        PsWriteSinglePage(stream, *bitmap, params_, progress);
        EXPECT_FALSE(progress.AbortFlag);

        const TPageParts parts = SplitAtData(Text(stream));
        const std::int32_t digits = CountDigits(parts.Data);
        std::string decode = c.decode_lines;
        decode.replace(decode.find(" N "), 3, " " + std::to_string(digits) + " ");
        EXPECT_EQ(parts.Head, A4Header(1) + kPageStart + decode);
        EXPECT_EQ(parts.Tail, "%%EndData\r\nshowpage\r\n" + kTrailer);
        EXPECT_EQ(CountBlocks(parts.Data), c.blocks);
        EXPECT_GT(digits, 0);
        // Every data line is 7-bit text of at most 79 characters before its CR LF.
        std::size_t line_start = 0;
        for (std::size_t at = parts.Data.find("\r\n"); at != std::string::npos;
             at = parts.Data.find("\r\n", line_start)) {
            EXPECT_LE(at - line_start, 79U);
            line_start = at + 2;
        }
        EXPECT_EQ(line_start, parts.Data.size());
    }
}

TEST_F(PsWriterTest, OneByOneColourPageHasTwelveDigits) {
    auto bitmap = MakeColorBitmap(1, 1, [](int, int, std::uint8_t* rgb) {
        rgb[0] = 10;
        rgb[1] = 20;
        rgb[2] = 30;
    });
    params_.PsCompression = 0;
    TImMemoryStream stream;
    IOProgress progress;
    PsWriteSinglePage(stream, *bitmap, params_, progress);
    const TPageParts parts = SplitAtData(Text(stream));
    // Each channel: run-length 00 xx 80, four ASCII85 digits.
    EXPECT_NE(parts.Head.find("595 -595 scale\r\n"), std::string::npos);
    EXPECT_NE(parts.Head.find("%%BeginData:      12 ASCII Bytes\r\n"), std::string::npos);
    EXPECT_EQ(CountBlocks(parts.Data), 3);
    EXPECT_EQ(CountDigits(parts.Data), 12);
}

struct ScaleCase {
    std::int32_t w, h;
    const char* scale_line;
};
// On A4 the picture sits in the top-left corner; the filling side can land one point short.
constexpr ScaleCase kScaleCases[] = {
    {1000, 800, "594 -475 scale"},  // one point short of the paper width
    {595, 842, "595 -842 scale"},   // exactly the paper
    {1, 1, "595 -595 scale"},       // enlarged to the paper width
    {4000, 3000, "594 -446 scale"}, // a 12-megapixel photo
    {2480, 3508, "595 -841 scale"}, // an A4 scan at 300 dpi
};

TEST_F(PsWriterTest, PagePlacement) {
    for (const ScaleCase& c : kScaleCases) {
        auto bitmap = MakeGrayBitmap(c.w, c.h, [](int, int) { return true; });
        params_.PsCompression = 0;
        TImMemoryStream stream;
        IOProgress progress;
        WriteFirstPage(stream, *bitmap, progress);
        const std::string text = Text(stream);
        EXPECT_EQ(text.substr(0, text.find(" scale\r\n") + 6),
                  std::string("%%Page: 1 1\r\n0 842 translate\r\n") + c.scale_line);
        EXPECT_NE(text.find("\r\n[ " + std::to_string(c.w) + " 0 0 " + std::to_string(c.h) +
                            " 0 0 ]\r\n"),
                  std::string::npos);
    }
}

// Pages on papers of their own: the header leaves the document's box to the trailer, which gives
// the box of the largest paper (here the widest and the tallest page together), and each page
// gives its own, one point short of its paper as the document's box is.
TEST_F(PsWriterTest, PagesOnTheirOwnPaperGiveTheirBoxes) {
    auto picture = MakeGrayBitmap(8, 4, [](int x, int) { return x % 2 == 0; });
    params_.PsCompression = 0;
    TImMemoryStream stream;
    std::unique_ptr<PsOutput> output = PsBeginDocument(stream, params_, true);
    IOProgress progress;
    for (const TImPagePlacement& placement :
         {TImPagePlacement{288, 144, 0, 0, 288, 144}, TImPagePlacement{200, 400, 0, 0, 200, 100}}) {
        TImPsEncodedPage page = EncodePsPage(*picture, params_, progress);
        page.Placement = placement;
        PsAppendPage(*output, stream, page, params_);
    }
    PsEndDocument(std::move(output), stream);
    const std::string text = Text(stream);
    EXPECT_NE(text.find("\r\n%%BoundingBox: (atend)\r\n%%EndComments\r\n"), std::string::npos);
    EXPECT_NE(text.find("%%Page: 1 1\r\n%%PageBoundingBox: 0 0 287 143\r\n%%BeginPageSetup"),
              std::string::npos);
    EXPECT_NE(text.find("%%Page: 2 2\r\n%%PageBoundingBox: 0 0 199 399\r\n%%BeginPageSetup"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("%%Trailer\r\n%%BoundingBox: 0 0 287 399\r\n%%EOF\r\n")) << text;
    EXPECT_EQ(text.find("%%BoundingBox: 0 0 594 841"), std::string::npos) << "not the A4 paper";
}

TEST_F(PsWriterTest, EightPixelWhitePageHasFourDigits) {
    auto bitmap = MakeGrayBitmap(8, 1, [](int, int) { return true; });
    params_.PsCompression = 0;
    TImMemoryStream stream;
    IOProgress progress;
    PsWriteSinglePage(stream, *bitmap, params_, progress);
    const TPageParts parts = SplitAtData(Text(stream));
    EXPECT_NE(parts.Head.find("%%BeginData:      4 ASCII Bytes\r\nimage\r\n"), std::string::npos);
    // 00 FF 80 in ASCII85: the digits 0, 27, 22, 48, then the end marker.
    EXPECT_EQ(parts.Data, "!<7Q~>\r\n");
}

TEST_F(PsWriterTest, ColourRunLengthPageHasThreeBlocksPerRow) {
    for (const std::int32_t h : {1, 2, 7}) {
        auto bitmap = MakeColorBitmap(5, h, Pattern);
        params_.PsCompression = 0;
        TImMemoryStream stream;
        IOProgress progress;
        PsWriteSinglePage(stream, *bitmap, params_, progress);
        EXPECT_EQ(CountBlocks(SplitAtData(Text(stream)).Data), 3 * h) << h;
    }
}

// The fax choices do not apply to colour pages: they are written as run-length pages.
TEST_F(PsWriterTest, ColourFaxPagesAreRunLengthPages) {
    auto bitmap = MakeColorBitmap(9, 4, Pattern);
    std::vector<std::uint8_t> pages[3];
    for (std::uint8_t compression = 0; compression < 3; ++compression) {
        params_.PsCompression = compression;
        TImMemoryStream stream;
        IOProgress progress;
        PsWriteSinglePage(stream, *bitmap, params_, progress);
        pages[compression] = stream.Bytes();
    }
    EXPECT_EQ(test::FirstDifference(pages[0], pages[1]), -1);
    EXPECT_EQ(test::FirstDifference(pages[0], pages[2]), -1);
}

struct JpegDeclarationCase {
    std::uint8_t color_space; // JpegColorSpace, as the last JPEG file read left it
    const char* declared;
};
// The page declares the components its JPEG stream has.
constexpr JpegDeclarationCase kJpegDeclarations[] = {
    {0, "false 3"}, // RGB coding
    {1, "false 1"}, // gray: one component
    {2, "false 3"}, // YCbCr, the default
    {3, "false 3"}, // after a CMYK file: written as YCbCr
    {4, "false 3"}, // after a YCCK file: likewise
};

TEST_F(PsWriterTest, JpegPageDeclaresItsComponents) {
    auto bitmap = MakeColorBitmap(16, 8, Pattern);
    params_.PsCompression = 3;
    for (const JpegDeclarationCase& c : kJpegDeclarations) {
        params_.JpegColorSpace = c.color_space;
        TImMemoryStream stream;
        IOProgress progress;
        WriteFirstPage(stream, *bitmap, progress);
        EXPECT_NE(Text(stream).find("/DCTDecode filter\r\n" + std::string(c.declared) +
                                    "\r\n%%BeginData:"),
                  std::string::npos)
            << static_cast<int>(c.color_space);
        EXPECT_EQ(params_.JpegColorSpace, c.color_space);
        EXPECT_FALSE(progress.AbortFlag);
    }
}

struct SampleCase {
    TImPixelFormat format;
    std::uint8_t compression;
    std::int32_t bits, samples;
};
// The record takes the page's sample layout whatever it held before.
constexpr SampleCase kSampleCases[] = {
    {pf24RGB, 0, 8, 3}, {pf24RGB, 1, 8, 3}, {pf24RGB, 3, 8, 3}, {pf1g, 0, 1, 1},
    {pf1g, 1, 1, 1},    {pf1g, 2, 1, 1},    {pf1g, 3, 1, 1},
};

TEST_F(PsWriterTest, PageSetsBitsAndSamplesPerPixel) {
    for (const SampleCase& c : kSampleCases) {
        auto bitmap =
            c.format == pf1g ? MakeGrayBitmap(10, 3, Checkers) : MakeColorBitmap(10, 3, Pattern);
        params_.PsCompression = c.compression;
        params_.BitsPerSample = 16 - c.bits;
        params_.SamplesPerPixel = 4 - c.samples;
        TImMemoryStream stream;
        IOProgress progress;
        WriteFirstPage(stream, *bitmap, progress);
        EXPECT_EQ(params_.BitsPerSample, c.bits) << static_cast<int>(c.compression);
        EXPECT_EQ(params_.SamplesPerPixel, c.samples) << static_cast<int>(c.compression);
    }
}

TEST_F(PsWriterTest, SinglePageEqualsBeginAddEnd) {
    for (const std::uint8_t compression : {0, 1, 2, 3}) {
        for (const bool gray : {false, true}) {
            auto bitmap =
                gray ? MakeGrayBitmap(33, 17, Checkers) : MakeColorBitmap(33, 17, Pattern);
            params_.PsCompression = compression;
            TImMemoryStream single;
            TImMemoryStream steps;
            IOProgress progress;
            PsWriteSinglePage(single, *bitmap, params_, progress);
            auto output = PsBeginDocument(steps, params_);
            PsAddPage(*output, steps, *bitmap, params_, progress);
            PsEndDocument(std::move(output), steps);
            EXPECT_EQ(test::FirstDifference(single.Bytes(), steps.Bytes()), -1)
                << static_cast<int>(compression) << (gray ? " gray" : " colour");
        }
    }
}

// Pages are appended; the header changes only in its count field, which keeps its width.
TEST_F(PsWriterTest, PageCountIsRewrittenInPlace) {
    auto bitmap = MakeGrayBitmap(8, 1, [](int, int) { return true; });
    params_.PsCompression = 0;
    TImMemoryStream stream;
    IOProgress progress;
    auto output = PsBeginDocument(stream, params_);
    std::string pages;
    for (int n = 1; n <= 10; ++n) {
        const std::int64_t before = stream.Size();
        PsAddPage(*output, stream, *bitmap, params_, progress);
        const std::string text = Text(stream);
        const std::string page = text.substr(static_cast<std::size_t>(before));
        EXPECT_EQ(page.substr(0, page.find("\r\n")),
                  "%%Page: " + std::to_string(n) + " " + std::to_string(n));
        pages += page;
        EXPECT_EQ(output->NextPagePos, stream.Size());
        EXPECT_EQ(text, A4Header(n) + pages);
    }
    EXPECT_NE(Text(stream).find("\r\n%%Pages: 10    \r\n"), std::string::npos);
    PsEndDocument(std::move(output), stream);
    EXPECT_EQ(Text(stream), A4Header(10) + pages + kTrailer);
}

TEST_F(PsWriterTest, SecondPageLine) {
    auto bitmap = MakeGrayBitmap(8, 1, [](int, int) { return false; });
    TImMemoryStream stream;
    IOProgress progress;
    auto output = PsBeginDocument(stream, params_);
    PsAddPage(*output, stream, *bitmap, params_, progress);
    PsAddPage(*output, stream, *bitmap, params_, progress);
    const std::string text = Text(stream);
    EXPECT_EQ(text.substr(static_cast<std::size_t>(output->PagesLinePos), 17),
              "%%Pages: 2     \r\n");
    EXPECT_NE(text.find("showpage\r\n%%Page: 2 2\r\n0 842 translate\r\n"), std::string::npos);
    PsEndDocument(std::move(output), stream);
}

struct CountFieldCase {
    const char* field; // the six characters found in the file
    const char* next_field;
    std::int32_t page;
};
// The count read back from the header decides the new page's number.
constexpr CountFieldCase kCountFields[] = {
    {"abc   ", "2     ", 2},       // no number: taken as 1
    {"      ", "2     ", 2},       // blank: taken as 1
    {"  41  ", "42    ", 42},      // blanks around the number are stripped
    {"99999 ", "100000", 100000},  // the field fills up
    {"100000", "100001", 100001},  // all six characters are read back
    {"999999", "999999", 1000000}, // too wide for the field: the line keeps its length
};

TEST_F(PsWriterTest, CountFieldIsReadBack) {
    auto bitmap = MakeGrayBitmap(8, 1, [](int, int) { return true; });
    for (const CountFieldCase& c : kCountFields) {
        TImMemoryStream stream;
        IOProgress progress;
        auto output = PsBeginDocument(stream, params_);
        ASSERT_TRUE(stream.Seek(output->PagesLinePos + 9));
        ASSERT_TRUE(stream.WriteText(c.field));
        PsAddPage(*output, stream, *bitmap, params_, progress);
        const std::string text = Text(stream);
        EXPECT_EQ(text.substr(static_cast<std::size_t>(output->PagesLinePos), 17),
                  std::string("%%Pages: ") + c.next_field + "\r\n")
            << c.field;
        const std::string number = std::to_string(c.page);
        EXPECT_NE(text.find("%%EndComments\r\n%%Page: " + number + " " + number + "\r\n"),
                  std::string::npos)
            << c.field;
    }
}

TEST_F(PsWriterTest, RowProgressIsReportedForEveryRunLengthRow) {
    struct ProgressCase {
        bool gray;
        std::uint8_t compression;
        std::vector<int> percents;
    };
    const ProgressCase cases[] = {
        {false, 0, {0, 33, 66}}, // colour run-length: after each row, never 100
        {true, 0, {0, 33, 66}},  // 1-bit run-length: while the rows are gathered
        {true, 1, {}},           // fax: no progress of the writer's own
        {true, 2, {}},
    };
    for (const ProgressCase& c : cases) {
        auto bitmap = c.gray ? MakeGrayBitmap(16, 3, Checkers) : MakeColorBitmap(16, 3, Pattern);
        params_.PsCompression = c.compression;
        IOProgress progress;
        std::vector<int> seen;
        progress.ProgressHandler = [&seen](TImageIO*, int percent) { seen.push_back(percent); };
        TImMemoryStream stream;
        PsWriteSinglePage(stream, *bitmap, params_, progress);
        EXPECT_EQ(seen, c.percents);
        EXPECT_DOUBLE_EQ(progress.Scale, 100.0 / 3);
    }
}

// Unchanged percentages are reported too: 200 rows give 0, 0, 1, 1, ...
TEST_F(PsWriterTest, ProgressRepeatsUnchangedPercentages) {
    auto bitmap = MakeColorBitmap(2, 200, Pattern);
    params_.PsCompression = 0;
    IOProgress progress;
    std::vector<int> seen;
    progress.ProgressHandler = [&seen](TImageIO*, int percent) { seen.push_back(percent); };
    TImMemoryStream stream;
    PsWriteSinglePage(stream, *bitmap, params_, progress);
    ASSERT_EQ(seen.size(), 200U);
    EXPECT_EQ(seen[0], 0);
    EXPECT_EQ(seen[1], 0);
    EXPECT_EQ(seen[2], 1);
    EXPECT_EQ(seen[199], 99);
}

// Only pf1g and pf24RGB pages with pixels can be written; anything else is refused before a
// byte is written, so the header keeps counting only real pages.
TEST_F(PsWriterTest, UnsupportedBitmapIsRefused) {
    TImBitmap gray8;
    ASSERT_TRUE(gray8.Allocate(4, 4, pf8g));
    TImBitmap empty;
    for (TImBitmap* bitmap : {&gray8, &empty}) {
        TImMemoryStream stream;
        IOProgress progress;
        auto output = PsBeginDocument(stream, params_);
        const std::int64_t size = stream.Size();
        PsAddPage(*output, stream, *bitmap, params_, progress);
        EXPECT_TRUE(progress.AbortFlag);
        EXPECT_EQ(stream.Size(), size);
        EXPECT_EQ(Text(stream), A4Header(0));
    }
}

// A memory stream that takes at most `limit` bytes in all: the disk fills up.
class TFullDiskStream final : public TImStream {
public:
    explicit TFullDiskStream(std::int64_t limit) : limit_(limit) {}
    std::int64_t Write(const void* data, std::int64_t count) override {
        const std::int64_t room = std::max<std::int64_t>(0, limit_ - inner_.Position());
        return inner_.Write(data, std::min(count, room));
    }
    std::int64_t Read(void* data, std::int64_t count) override { return inner_.Read(data, count); }
    std::int64_t Position() const override { return inner_.Position(); }
    bool Seek(std::int64_t position) override { return inner_.Seek(position); }
    std::int64_t Size() const override { return inner_.Size(); }
    void SetLimit(std::int64_t limit) { limit_ = limit; }
    std::string Text() const { return {inner_.Bytes().begin(), inner_.Bytes().end()}; }

private:
    TImMemoryStream inner_;
    std::int64_t limit_;
};

TEST_F(PsWriterTest, ShortWriteOfPageKeepsOldCount) {
    auto bitmap = MakeColorBitmap(40, 10, Pattern);
    params_.PsCompression = 0;
    TFullDiskStream stream(1 << 20);
    IOProgress progress;
    auto output = PsBeginDocument(stream, params_);
    PsAddPage(*output, stream, *bitmap, params_, progress);
    const std::int64_t first_page_end = output->NextPagePos;
    stream.SetLimit(first_page_end + 100);
    EXPECT_THROW(PsAddPage(*output, stream, *bitmap, params_, progress), EImPsWriteError);
    EXPECT_EQ(output->NextPagePos, first_page_end);
    EXPECT_EQ(stream.Text().substr(static_cast<std::size_t>(output->PagesLinePos), 17),
              "%%Pages: 1     \r\n");
    // Room again: the next page takes the failed page's place and number.
    stream.SetLimit(1 << 20);
    PsAddPage(*output, stream, *bitmap, params_, progress);
    PsEndDocument(std::move(output), stream);

    TImMemoryStream reference;
    auto reference_output = PsBeginDocument(reference, params_);
    PsAddPage(*reference_output, reference, *bitmap, params_, progress);
    PsAddPage(*reference_output, reference, *bitmap, params_, progress);
    PsEndDocument(std::move(reference_output), reference);
    EXPECT_EQ(stream.Text(), Text(reference));
}

// A full disk while the header, a page's text or the trailer is written is reported, not
// passed over: the document would otherwise be cut short silently.
TEST_F(PsWriterTest, ShortWriteOfTextIsReported) {
    auto bitmap = MakeGrayBitmap(8, 1, [](int, int) { return true; });
    params_.PsCompression = 0;
    TImMemoryStream reference;
    IOProgress progress;
    PsWriteSinglePage(reference, *bitmap, params_, progress);
    const auto full = static_cast<std::int64_t>(reference.Size());
    for (std::int64_t limit = 0; limit < full; ++limit) {
        TFullDiskStream stream(limit);
        EXPECT_THROW(PsWriteSinglePage(stream, *bitmap, params_, progress), EImPsWriteError)
            << limit;
    }
    TFullDiskStream stream(full);
    PsWriteSinglePage(stream, *bitmap, params_, progress);
    EXPECT_EQ(stream.Text(), Text(reference));
}

// Positions are kept in 64 bits: a document may grow past 2 GiB.
class TFarStream final : public TImStream {
public:
    static constexpr std::int64_t kOffset = std::int64_t{3} << 30;
    std::int64_t Write(const void* data, std::int64_t count) override {
        return inner_.Write(data, count);
    }
    std::int64_t Read(void* data, std::int64_t count) override { return inner_.Read(data, count); }
    std::int64_t Position() const override { return inner_.Position() + kOffset; }
    bool Seek(std::int64_t position) override { return inner_.Seek(position - kOffset); }
    std::int64_t Size() const override { return inner_.Size() + kOffset; }
    const TImMemoryStream& Inner() const { return inner_; }

private:
    TImMemoryStream inner_;
};

TEST_F(PsWriterTest, PositionsBeyondTwoGigabytes) {
    auto bitmap = MakeGrayBitmap(8, 2, Checkers);
    TFarStream far;
    TImMemoryStream near;
    IOProgress progress;
    for (TImStream* stream : {static_cast<TImStream*>(&far), static_cast<TImStream*>(&near)}) {
        auto output = PsBeginDocument(*stream, params_);
        PsAddPage(*output, *stream, *bitmap, params_, progress);
        PsAddPage(*output, *stream, *bitmap, params_, progress);
        PsEndDocument(std::move(output), *stream);
    }
    EXPECT_EQ(test::FirstDifference(far.Inner().Bytes(), near.Bytes()), -1);
}

struct DateCase {
    int year, month, day, weekday, hour, minute, second;
    const char* text;
};
// Each row pins a padding or a name table edge.
constexpr DateCase kDateCases[] = {
    {2026, 12, 9, 3, 18, 47, 19, "Wed Dec 09 18:47:19 2026"}, // the example date
    {2024, 1, 1, 1, 0, 0, 0, "Mon Jan 01 00:00:00 2024"},     // midnight: all zeros padded
    {1999, 7, 31, 6, 23, 59, 59, "Sat Jul 31 23:59:59 1999"}, // the last second of a day
    {2030, 2, 17, 0, 9, 5, 7, "Sun Feb 17 09:05:07 2030"},    // Sunday is day 0
};

TEST(PsCreationDateTest, EnglishNamesAndPadding) {
    for (const DateCase& c : kDateCases) {
        std::tm time{};
        time.tm_year = c.year - 1900;
        time.tm_mon = c.month - 1;
        time.tm_mday = c.day;
        time.tm_wday = c.weekday;
        time.tm_hour = c.hour;
        time.tm_min = c.minute;
        time.tm_sec = c.second;
        EXPECT_EQ(FormatPsCreationDate(time), c.text);
    }
}

// A German locale would name the day "Mi" and the month "Dez"; the header keeps English.
TEST(PsCreationDateTest, LocaleDoesNotChangeNames) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const char* const german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (german == nullptr) {
        ORVANDEL_SKIP("locale de_DE.UTF-8 is not installed (tools/setup.sh generates it)");
    }
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 9;
    time.tm_wday = 3;
    char local_names[32] = {};
    std::strftime(local_names, sizeof local_names, "%a %b", &time);
    const std::string text = FormatPsCreationDate(time);
    std::setlocale(LC_ALL, previous.c_str());
    ASSERT_EQ(std::string(local_names), "Mi Dez"); // the locale is really in force
    EXPECT_EQ(text, "Wed Dec 09 00:00:00 2026");
}

// The clock is read once per document, and the header carries exactly the moment it gave.
TEST(PsCreationDateTest, SystemClockIsReadOnceForTheDocument) {
    test::TRecordingPsClock system;
    const TPsClock previous = SetPsClock(system.Clock());
    TIOParams params;
    TImMemoryStream stream;
    PsEndDocument(PsBeginDocument(stream, params), stream);
    SetPsClock(previous);
    ASSERT_EQ(system.Reads(), 1);
    EXPECT_GE(system.Last().tm_year, 2024 - 1900);
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    EXPECT_NE(text.find("\r\n%%CreationDate: " + FormatPsCreationDate(system.Last()) + "\r\n"),
              std::string::npos)
        << text.substr(0, 200);
}

// With no clock installed the writer reads the system clock itself: a date of the right form.
TEST(PsCreationDateTest, NoInstalledClockMeansTheSystemClock) {
    const TPsClock previous = SetPsClock(nullptr);
    TIOParams params;
    TImMemoryStream stream;
    PsEndDocument(PsBeginDocument(stream, params), stream);
    SetPsClock(previous);
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    const std::string label = "\r\n%%CreationDate: ";
    const std::size_t at = text.find(label);
    ASSERT_NE(at, std::string::npos);
    const std::size_t start = at + label.size();
    const std::string date = text.substr(start, text.find("\r\n", start) - start);
    // "Wed Dec 09 18:47:19 2026"
    ASSERT_EQ(date.size(), 24u) << date;
    EXPECT_NE(std::string("SunMonTueWedThuFriSat").find(date.substr(0, 3)), std::string::npos)
        << date;
    EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(date.substr(4, 3)),
              std::string::npos)
        << date;
    for (const std::size_t digit : {8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u, 20u, 21u, 22u, 23u}) {
        EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(date[digit]))) << date;
    }
    EXPECT_GE(date.substr(20), "2024") << date;
}

} // namespace
} // namespace im
