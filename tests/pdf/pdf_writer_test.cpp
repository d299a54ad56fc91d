// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_writer.h"

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/icc_profile.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "tests/pdf/pdf_test_streams.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace im {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

constexpr TImDateTime kFixedDate{2024, 3, 5, 6, 7, 8};
constexpr char kFixedDateText[] = "20240305060708";

// The one-page document: A4, a pf1g picture of 8 × 2 pixels (top row white, bottom row black),
// no compression, no information strings. 815 bytes; the comments give each object's offset.
const std::string kOnePageGolden = "%PDF-1.4\n"
                                   "%\xC8\xD2\xF0\xFE\n"
                                   // 15
                                   "1 0 obj\n"
                                   "<< /Type /Catalog\n"
                                   "/Pages 6 0 R\n"
                                   ">>\n"
                                   "endobj\n"
                                   // 64
                                   "2 0 obj\n"
                                   "<< /ProcSet [/PDF /ImageB ]\n"
                                   "/XObject << /lm1 3 0 R\n"
                                   ">>\n"
                                   ">>\n"
                                   "endobj\n"
                                   // 136
                                   "3 0 obj\n"
                                   "<< /Type /XObject\n"
                                   "/Subtype /Image\n"
                                   "/Length 2\n"
                                   "/ColorSpace /DeviceGray\n"
                                   "/BitsPerComponent 1\n"
                                   "/Width 8\n"
                                   "/Height 2\n"
                                   ">>\n"
                                   "stream\n"
                                   "\xFF\x00\n"s
                                   "endstream\n"
                                   "endobj\n"
                                   // 281
                                   "4 0 obj\n"
                                   "<< /Length 32\n"
                                   ">>\n"
                                   "stream\n"
                                   "q\n"
                                   "595 0 0 148 0 694 cm\n"
                                   "/lm1 Do\n"
                                   "Q\n"
                                   "endstream\n"
                                   "endobj\n"
                                   // 363
                                   "5 0 obj\n"
                                   "<< /Type /Page\n"
                                   "/Resources 2 0 R\n"
                                   "/MediaBox [0 0 595 842 ]\n"
                                   "/Contents 4 0 R\n"
                                   "/Parent 6 0 R\n"
                                   ">>\n"
                                   "endobj\n"
                                   // 468
                                   "6 0 obj\n"
                                   "<< /Type /Pages\n"
                                   "/Kids [5 0 R ]\n"
                                   "/Count 1\n"
                                   ">>\n"
                                   "endobj\n"
                                   // 526
                                   "7 0 obj\n"
                                   "<< /CreationDate (D:##############)\n"
                                   ">>\n"
                                   "endobj\n"
                                   // 580
                                   "xref\n"
                                   "0 8\n"
                                   "0000000000 65535 f \n"
                                   "0000000015 00000 n \n"
                                   "0000000064 00000 n \n"
                                   "0000000136 00000 n \n"
                                   "0000000281 00000 n \n"
                                   "0000000363 00000 n \n"
                                   "0000000468 00000 n \n"
                                   "0000000526 00000 n \n"
                                   "trailer\n"
                                   "<< /Size 8\n"
                                   "/Root 1 0 R\n"
                                   "/Info 7 0 R\n"
                                   ">>\n"
                                   "startxref\n"
                                   "580\n"
                                   "%%EOF\n";

// Allocates a bitmap of the given format and hands each row's raw bytes, with its index, to `row`,
// from top to bottom. The callback must keep to the format's layout. For pf1g that is 8 pixels a
// byte, leftmost at the high bit, as WrongPixels reads it. For pf24RGB it is three bytes a pixel,
// blue, green, red.
std::unique_ptr<TImBitmap> MakeBitmap(std::int32_t width, std::int32_t height,
                                      TImPixelFormat format,
                                      const std::function<void(std::int32_t, std::uint8_t*)>& row) {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(width, height, format));
    for (std::int32_t y = 0; y < height; ++y) {
        row(y, bitmap->GetRow(y));
    }
    return bitmap;
}

// Eight pixels fill exactly one byte a row, so row 0 is 0xFF (all white) and row 1 is 0x00 (all
// black). These two bytes, in that order, are the golden stream's data "\xFF\x00".
std::unique_ptr<TImBitmap> OnePageBitmap() {
    return MakeBitmap(8, 2, pf1g,
                      [](std::int32_t y, std::uint8_t* row) { row[0] = y == 0 ? 0xFF : 0x00; });
}

// A pattern of distinct colours: blue, green and red each vary with the position.
std::unique_ptr<TImBitmap> ColourBitmap(std::int32_t width, std::int32_t height) {
    // `width` is captured by value because the lambda outlives nothing but this call. Values wrap
    // modulo 256 through the casts. For example, pixel (2, 1) gets blue 2*5+1 = 11, green 3 and
    // red 255-2-2 = 251.
    return MakeBitmap(width, height, pf24RGB, [width](std::int32_t y, std::uint8_t* row) {
        for (std::int32_t x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(x * 5 + y);
            row[3 * x + 1] = static_cast<std::uint8_t>(y * 3);
            row[3 * x + 2] = static_cast<std::uint8_t>(255 - x - 2 * y);
        }
    });
}

// Replaces the 14 digits of the creation date with "#".
std::string MaskDate(std::string text) {
    // "/CreationDate (D:" is 17 characters, so at + 17 is the first digit. Text without the entry
    // comes back unchanged, so a comparison with the golden text then fails instead of throwing.
    const std::size_t at = text.find("/CreationDate (D:");
    if (at != std::string::npos) { text.replace(at + 17, 14, 14, '#'); }
    return text;
}

// Every xref entry points at its "n 0 obj" line and startxref at the "xref" line.
void ExpectConsistentXref(const std::string& text, std::int64_t base = 0) {
    // The +1 steps past the newline to the "x" of "xref". rfind takes the last table, which is the
    // only one this writer emits.
    const std::size_t xref = text.rfind("\nxref\n") + 1;
    const std::size_t startxref = text.rfind("startxref\n");
    ASSERT_NE(startxref, std::string::npos);
    EXPECT_EQ(std::stoll(text.substr(startxref + 10)), static_cast<std::int64_t>(xref) + base);
    // xref + 5 is the start of the "0 N" subsection line, and the newline after it starts the
    // first entry.
    std::size_t at = text.find('\n', xref + 5) + 1; // after "0 n"
    // xref + 7 skips "xref\n0 " to read N, the entry count, including the free entry 0.
    const int count = std::stoi(text.substr(xref + 7));
    at += 20; // the free entry
    // Each entry is exactly 20 bytes: a 10-digit offset, a space, the 5-digit generation, a space,
    // "n", a space and a newline. This is why `at` advances by a constant.
    for (int number = 1; number < count; ++number, at += 20) {
        const std::string entry = text.substr(at, 20);
        ASSERT_EQ(entry.substr(10), " 00000 n \n") << entry;
        // The table holds positions in the whole stream, and `base` is what lies before `text` in
        // it. Subtracting `base` turns each position back into an index into `text`.
        const std::int64_t offset = std::stoll(entry.substr(0, 10)) - base;
        // The digits of the number plus the 7 characters of " 0 obj\n". For example, object 12
        // compares 9 bytes against "12 0 obj\n".
        EXPECT_EQ(text.substr(static_cast<std::size_t>(offset), std::to_string(number).size() + 7),
                  std::to_string(number) + " 0 obj\n")
            << "object " << number;
    }
    EXPECT_EQ(text.substr(at, 8), "trailer\n");
}

// The clock is global writer state, so SetUp saves the previous one and TearDown puts it back;
// otherwise later tests would inherit the fixed date. Compression 0 keeps the image streams as raw
// rows, so documents can be checked byte for byte.
class PdfWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_clock_ = SetPdfClock([] { return kFixedDate; });
        params_.PdfCompression = 0;
    }
    void TearDown() override { SetPdfClock(saved_clock_); }

    // Writes one document of the given pages to memory.
    std::string Document(const std::vector<TImBitmap*>& pages) {
        // Each call builds a fresh document. PdfAddPage may rewrite fields of params_, such as
        // BitsPerSample and PdfCompression, and reports failures only through progress_.
        // PdfEndDocument consumes the output, so it cannot be reused.
        auto output = PdfBeginDocument();
        for (TImBitmap* page : pages) {
            PdfAddPage(*output, *page, params_, progress_);
        }
        TImMemoryStream stream;
        EXPECT_TRUE(PdfEndDocument(std::move(output), stream, params_));
        return test::StreamText(stream);
    }

    // Saves the document, checks it with qpdf and returns its path.
    std::string SaveChecked(const std::string& text, const std::string& name) {
        // A missing qpdf is recorded as a failure, not a skip. The path is still returned so
        // callers can run further tools on the file.
        const std::string path = dir_.File(name);
        test::WriteFileText(path, text);
        const std::string qpdf = test::FindTool("qpdf");
        EXPECT_FALSE(qpdf.empty()) << "qpdf is not installed";
        const auto result = test::RunCommand(qpdf + " --check " + test::ShellQuote(path));
        EXPECT_EQ(result.ExitCode, 0) << result.Output;
        return path;
    }

    // Shared with PdfAddPage, which fills in the sample layout of the last page. Tests read
    // BitsPerSample, SamplesPerPixel and PdfCompression back after writing.
    TIOParams params_;
    // Failures inside PdfAddPage and PdfWriteSinglePage show up here as the abort flag. Nothing
    // resets it between pages except a test itself.
    IOProgress progress_;
    test::TTempDir dir_;
    // The clock in effect before SetUp, restored in TearDown.
    TImPdfClock saved_clock_;
};

// FirstDifference gives the index of the first unequal byte, or -1 when the two are equal. The
// size check comes first so a length change is reported plainly. The unmasked text must still hold
// the fixed date.
TEST_F(PdfWriterTest, OnePageDocumentIsByteExact) {
    auto bitmap = OnePageBitmap();
    const std::string text = Document({bitmap.get()});
    EXPECT_EQ(text.size(), 815u);
    const std::string masked = MaskDate(text);
    const auto difference = test::FirstDifference(
        std::vector<std::uint8_t>(masked.begin(), masked.end()),
        std::vector<std::uint8_t>(kOnePageGolden.begin(), kOnePageGolden.end()));
    EXPECT_EQ(difference, -1) << "first difference at byte " << difference;
    EXPECT_NE(text.find("(D:"s + kFixedDateText + ")"), std::string::npos);
    ExpectConsistentXref(text);
    SaveChecked(text, "one_page.pdf");
}

// An empty clock makes the writer stamp its own current time, so only the shape of the date is
// checked. It must be 14 digits beginning with "20", followed at 17 + 14 = 31 by the closing
// parenthesis and newline. The rest of the document must equal the golden text.
TEST_F(PdfWriterTest, LocalTimeStampsTheDocument) {
    SetPdfClock({});
    auto bitmap = OnePageBitmap();
    const std::string text = Document({bitmap.get()});
    EXPECT_EQ(MaskDate(text), kOnePageGolden);
    const std::size_t at = text.find("/CreationDate (D:");
    ASSERT_NE(at, std::string::npos);
    const std::string digits = text.substr(at + 17, 14);
    EXPECT_TRUE(std::all_of(digits.begin(), digits.end(), [](char c) {
        return c >= '0' && c <= '9';
    })) << digits;
    EXPECT_EQ(digits.substr(0, 2), "20");
    EXPECT_EQ(text.substr(at + 31, 2), ")\n");
}

TEST_F(PdfWriterTest, CommaDecimalLocaleChangesNothing) {
    // Copied into a std::string because the pointer setlocale returns may be overwritten by the
    // next setlocale call.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        ORVANDEL_SKIP("locale de_DE.UTF-8 is not installed (tools/setup.sh generates it)");
    }
    auto bitmap = OnePageBitmap();
    const std::string text = Document({bitmap.get()});
    // The locale is restored before any expectation, so a failure here cannot leave later tests in
    // the comma-decimal locale.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(MaskDate(text), kOnePageGolden);
}

// Without pages the numbering closes up: catalog 1, resources 2, page tree 3, information 4. The
// table then has 5 entries, counting the free entry 0.
TEST_F(PdfWriterTest, DocumentWithoutPages) {
    const std::string text = Document({});
    EXPECT_NE(text.find("2 0 obj\n<< /ProcSet [/PDF /ImageB ]\n/XObject << >>\n>>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(text.find("3 0 obj\n<< /Type /Pages\n/Kids []\n/Count 0\n>>\nendobj\n"),
              std::string::npos);
    EXPECT_NE(text.find("4 0 obj\n<< /CreationDate ("), std::string::npos);
    EXPECT_NE(text.find("xref\n0 5\n"), std::string::npos);
    EXPECT_NE(text.find("<< /Size 5\n/Root 1 0 R\n/Info 4 0 R\n>>"), std::string::npos);
    ExpectConsistentXref(text);
    // qpdf accepts a page tree without kids; renderers simply show nothing.
    SaveChecked(text, "no_pages.pdf");
}

// Each page takes three consecutive objects: image, contents, page. Here that is 3-5 and 6-8, then
// tree 9 and information 10, and all pages share resources object 2. The 3 × 2 page is scaled to
// the paper width: 595 × 2 / 3 = 396.67 becomes 396, drawn from 842 - 396 = 446. In the same way,
// the golden 8 × 2 page gives 148 and 694.
TEST_F(PdfWriterTest, TwoPagesNumberTheirObjects) {
    auto first = OnePageBitmap();
    auto second = ColourBitmap(3, 2);
    const std::string text = Document({first.get(), second.get()});
    EXPECT_NE(text.find("/XObject << /lm1 3 0 R\n/lm2 6 0 R\n>>"), std::string::npos);
    EXPECT_NE(text.find("6 0 obj\n<< /Type /XObject\n"), std::string::npos);
    EXPECT_NE(text.find("7 0 obj\n<< /Length 32\n>>\nstream\nq\n595 0 0 396 0 446 cm\n/lm2 Do\nQ"),
              std::string::npos);
    EXPECT_NE(text.find("8 0 obj\n<< /Type /Page\n/Resources 2 0 R\n/MediaBox [0 0 595 842 ]\n"
                        "/Contents 7 0 R\n/Parent 9 0 R\n>>"),
              std::string::npos);
    EXPECT_NE(text.find("9 0 obj\n<< /Type /Pages\n/Kids [5 0 R 8 0 R ]\n/Count 2\n>>"),
              std::string::npos);
    EXPECT_NE(text.find("10 0 obj\n<< /CreationDate"), std::string::npos);
    EXPECT_NE(text.find("xref\n0 11\n"), std::string::npos);
    EXPECT_NE(text.find("<< /Size 11\n/Root 1 0 R\n/Info 10 0 R\n>>"), std::string::npos);
    ExpectConsistentXref(text);
    SaveChecked(text, "two_pages.pdf");
}

// Pictures carrying an ICC profile: each distinct profile is written once, as the object just
// before the first image declared in it; a profile that does not describe the image's data (a
// gray profile with a colour page) leaves the device colour space.
TEST_F(PdfWriterTest, ProfilesAreWrittenOnceBeforeTheirFirstImage) {
    // Read from the system's Ghostscript folder; without both files the test is skipped, not
    // failed.
    const std::string folder = "/usr/share/color/icc/ghostscript/";
    if (!std::filesystem::exists(folder + "srgb.icc") ||
        !std::filesystem::exists(folder + "sgray.icc")) {
        ORVANDEL_SKIP("Ghostscript's profiles are not installed");
    }
    const std::vector<std::uint8_t> rgb = test::ReadFileBytes(folder + "srgb.icc");
    const std::vector<std::uint8_t> gray = test::ReadFileBytes(folder + "sgray.icc");
    auto with_rgb = ColourBitmap(3, 2);
    with_rgb->InputProfile = std::make_unique<TImICC>(rgb);
    auto plain = ColourBitmap(3, 2);
    auto again = ColourBitmap(4, 2);
    again->InputProfile = std::make_unique<TImICC>(rgb);
    auto with_gray = ColourBitmap(3, 2);
    with_gray->InputProfile = std::make_unique<TImICC>(gray);
    auto one_bit = OnePageBitmap();
    one_bit->InputProfile = std::make_unique<TImICC>(gray);
    const std::string text =
        Document({with_rgb.get(), plain.get(), again.get(), with_gray.get(), one_bit.get()});
    // With compression 0 the profile is stored raw, so its /Length is the file's size and its data
    // follows byte for byte. /N 3 and /Alternate /DeviceRGB match an RGB profile.
    const std::string profile_head = "3 0 obj\n<< /Length " + std::to_string(rgb.size()) +
                                     "\n/N 3\n/Alternate /DeviceRGB\n>>\nstream\n";
    const std::size_t profile_at = text.find(profile_head);
    ASSERT_NE(profile_at, std::string::npos);
    EXPECT_EQ(text.compare(profile_at + profile_head.size(), rgb.size(),
                           std::string(rgb.begin(), rgb.end())),
              0);
    // No second "/N 3" after the first profile's data means the second RGB page reused object 3.
    EXPECT_EQ(text.find("/N 3\n", profile_at + profile_head.size()), std::string::npos)
        << "written once";
    // Profile 3; pages at 4-6, 7-9, 10-12, 13-15, 16-18; tree 19, information 20.
    for (const auto& [number, space] :
         {std::pair{4, "[/ICCBased 3 0 R ]"}, std::pair{7, "/DeviceRGB"},
          std::pair{10, "[/ICCBased 3 0 R ]"}, std::pair{13, "/DeviceRGB"},
          std::pair{16, "/DeviceGray"}}) {
        const std::size_t at = text.find(std::to_string(number) + " 0 obj\n<< /Type /XObject\n");
        ASSERT_NE(at, std::string::npos) << number;
        // The expected colour space must be the first /ColorSpace after this image's header, not
        // one belonging to a later image.
        EXPECT_EQ(text.find("/ColorSpace " + std::string(space) + "\n", at),
                  text.find("/ColorSpace", at))
            << number;
    }
    EXPECT_NE(text.find("/XObject << /lm1 4 0 R\n/lm2 7 0 R\n/lm3 10 0 R\n/lm4 13 0 R\n"
                        "/lm5 16 0 R\n>>"),
              std::string::npos);
    EXPECT_NE(text.find("19 0 obj\n<< /Type /Pages\n/Kids [6 0 R 9 0 R 12 0 R 15 0 R 18 0 R ]"),
              std::string::npos);
    EXPECT_NE(text.find("<< /Size 21\n/Root 1 0 R\n/Info 20 0 R\n>>"), std::string::npos);
    ExpectConsistentXref(text);
    SaveChecked(text, "profiles.pdf");
}

// More pages than a block of page records: every page, in order, and a sound cross-reference.
TEST_F(PdfWriterTest, DocumentLongerThanARecordBlock) {
    // The same bitmap is added 9000 times, and each page still gets its own three objects. Page
    // n's image is object 3n and its page object is 3n + 2, so page 9000 uses 27000 and 27002.
    constexpr int kPages = 9000;
    auto bitmap = ColourBitmap(2, 1);
    std::vector<TImBitmap*> pages(kPages, bitmap.get());
    const std::string text = Document(pages);
    EXPECT_NE(text.find("/Count 9000\n"), std::string::npos);
    EXPECT_NE(text.find("/lm9000 27000 0 R\n>>"), std::string::npos);
    EXPECT_NE(text.find("27002 0 obj\n<< /Type /Page\n"), std::string::npos);
    EXPECT_NE(text.find("[5 0 R 8 0 R 11 0 R "), std::string::npos);
    ExpectConsistentXref(text);
    SaveChecked(text, "long.pdf");
}

struct PlacementCase {
    std::int32_t width, height;
    const char* matrix;
};

// On A4 (595 × 842 points); the offset is 842 minus the drawn height.
constexpr PlacementCase kPlacements[] = {
    {4000, 3000, "594 0 0 446 0 396 cm"}, // the filling side lands one point short
    {1000, 1500, "561 0 0 842 0 0 cm"},   // the height fills the page
    {100, 100, "595 0 0 595 0 247 cm"},   // enlarged
};

class PdfPlacementTest : public PdfWriterTest,
                         public ::testing::WithParamInterface<PlacementCase> {};

// Worked cases from the table. For 1000 × 1500, the height 842 fills the page and the width is 842
// × 1000 / 1500 = 561.33, giving 561, drawn at offset 0. For 100 × 100, the width fills: 595 × 595
// at 842 - 595 = 247.
TEST_P(PdfPlacementTest, DrawsAtTheTopLeft) {
    const PlacementCase& c = GetParam();
    // The rows are left as allocated; only the placement matrix is compared, so the pixel content
    // does not matter.
    auto bitmap = MakeBitmap(c.width, c.height, pf1g, [](std::int32_t, std::uint8_t*) {});
    const std::string text = Document({bitmap.get()});
    EXPECT_NE(text.find("stream\nq\n"s + c.matrix + "\n/lm1 Do\nQ\nendstream"), std::string::npos)
        << c.matrix;
}

INSTANTIATE_TEST_SUITE_P(A4, PdfPlacementTest, ::testing::ValuesIn(kPlacements));

struct RowCase {
    std::int32_t width;
    std::string data; // the stream data for two rows
};

// `data` holds both rows back to back, each row a whole number of bytes.
const RowCase kOneBitRows[] = {
    // 9 pixels take 2 bytes; the bits beyond the width go along as stored.
    {9, "\x5A\x80\xA5\x7F"s},
    {8, "\x5A\xA5"s},
    {1, "\x80\x7F"s},
};

class PdfOneBitRowTest : public PdfWriterTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(PdfOneBitRowTest, StoresWholeBytesPerRow) {
    const RowCase& c = GetParam();
    // Two rows per case, so half the data is one row. For example, width 9 gives 2 bytes.
    const std::size_t row_bytes = c.data.size() / 2;
    auto bitmap = MakeBitmap(c.width, 2, pf1g, [&](std::int32_t y, std::uint8_t* row) {
        std::memcpy(row, c.data.data() + y * row_bytes, row_bytes);
    });
    const std::string text = Document({bitmap.get()});
    // Uncompressed, so /Length equals the raw byte count of both rows.
    EXPECT_NE(text.find("/Length " + std::to_string(c.data.size()) + "\n"), std::string::npos);
    EXPECT_NE(text.find("stream\n" + c.data + "\nendstream"), std::string::npos);
    EXPECT_NE(text.find("/Width " + std::to_string(c.width) + "\n/Height 2\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Widths, PdfOneBitRowTest, ::testing::ValuesIn(kOneBitRows));

// Two BGR pixels: 10, 20, 30 and 40, 50, 60. The stream must hold each pixel reversed to red,
// green, blue: 0x1E 0x14 0x0A (30, 20, 10), then 0x3C 0x32 0x28 (60, 50, 40).
TEST_F(PdfWriterTest, ColourPixelsAreWrittenRedGreenBlue) {
    auto bitmap = MakeBitmap(2, 1, pf24RGB, [](std::int32_t, std::uint8_t* row) {
        const std::uint8_t pixels[] = {10, 20, 30, 40, 50, 60}; // blue, green, red
        std::memcpy(row, pixels, sizeof pixels);
    });
    const std::string text = Document({bitmap.get()});
    EXPECT_NE(text.find("<< /Type /XObject\n/Subtype /Image\n/Length 6\n/ColorSpace /DeviceRGB\n"
                        "/BitsPerComponent 8\n/Width 2\n/Height 1\n>>\nstream\n"
                        "\x1E\x14\x0A\x3C\x32\x28\nendstream"),
              std::string::npos);
    // PdfAddPage records the layout of the page it wrote: 8 bits a sample, 3 samples a pixel.
    EXPECT_EQ(params_.BitsPerSample, 8);
    EXPECT_EQ(params_.SamplesPerPixel, 3);
}

// Rows of a bitmap kept in a temporary file are valid one at a time; every row is copied
// before the next is asked for.
TEST_F(PdfWriterTest, FileBackedBitmapGivesTheSameDocument) {
    // The same 37 × 23 picture held once in memory and once in a temporary file. MinFileSize = 0
    // sends even this small bitmap to a file, which the Location check confirms. The rows are
    // copied one GetRow call at a time. With the fixed clock, the two documents must be identical.
    auto memory = ColourBitmap(37, 23);
    TImBitmap file;
    file.MinFileSize = 0;
    ASSERT_TRUE(file.Allocate(37, 23, pf24RGB));
    ASSERT_EQ(file.Location(), locFile);
    for (std::int32_t y = 0; y < 23; ++y) {
        std::memcpy(file.GetRow(y), memory->GetRow(y), 37 * 3);
    }
    EXPECT_EQ(Document({&file}), Document({memory.get()}));
}

// A 1-bit gray page records 1 bit and 1 sample.
TEST_F(PdfWriterTest, OneBitPageSetsSampleLayout) {
    auto bitmap = OnePageBitmap();
    (void)Document({bitmap.get()});
    EXPECT_EQ(params_.BitsPerSample, 1);
    EXPECT_EQ(params_.SamplesPerPixel, 1);
}

// The entries must appear as Title, Author, Subject, Keywords, then CreationDate. Parentheses and
// backslashes are escaped with a backslash inside the literal strings, and pdfinfo must decode the
// title back to its original text.
TEST_F(PdfWriterTest, InformationEntriesInOrderWithEscapes) {
    params_.PdfTitle = "Report (draft)";
    params_.PdfAuthor = "A\\B";
    params_.PdfSubject = "S";
    params_.PdfKeywords = "K";
    auto bitmap = OnePageBitmap();
    const std::string text = Document({bitmap.get()});
    EXPECT_NE(text.find("<< /Title (Report \\(draft\\))\n/Author (A\\\\B)\n/Subject (S)\n"
                        "/Keywords (K)\n/CreationDate (D:"s +
                        kFixedDateText + ")\n>>"),
              std::string::npos);
    const std::string path = SaveChecked(text, "info.pdf");
    const auto info = test::RunCommand(test::FindTool("pdfinfo") + " " + test::ShellQuote(path));
    EXPECT_EQ(test::ToolFields(info.Output)["Title"], "Report (draft)") << info.Output;
}

struct CompressionCase {
    TImPixelFormat format;
    std::uint8_t asked;
    std::uint8_t after; // PdfCompression once the page is added
    bool has_lzw;       // an LZW compressor is installed in the record
};

// The pages that go out as raw rows without a filter: no compression asked for, a colour page
// with a run-length or fax code, and an LZW page without an LZW compressor, which the record
// then reports as 0. The encoded forms are tested with the image data.
constexpr CompressionCase kCompressionCases[] = {
    {pf1g, 0, 0, true},    {pf24RGB, 0, 0, true}, {pf24RGB, 1, 1, true},  {pf24RGB, 2, 2, true},
    {pf24RGB, 3, 3, true}, {pf1g, 5, 0, false},   {pf24RGB, 5, 0, false},
};

class PdfCompressionTest : public PdfWriterTest,
                           public ::testing::WithParamInterface<CompressionCase> {};

// In every case the image goes out with no /Filter. Its length is the raw size: 2 bytes for the 8
// × 2 one-bit page, and 2 × 2 × 3 = 12 for the colour page.
TEST_P(PdfCompressionTest, NoFilterWithoutEncodedData) {
    const CompressionCase& c = GetParam();
    auto bitmap = c.format == pf1g ? OnePageBitmap() : ColourBitmap(2, 2);
    params_.PdfCompression = c.asked;
    // Removing the compressor makes an LZW request (5) impossible. The writer then falls back to
    // raw rows and reports 0 in params_.
    if (!c.has_lzw) { params_.LzwCompressor = nullptr; }
    const std::string text = Document({bitmap.get()});
    EXPECT_EQ(text.find("/Filter"), std::string::npos);
    EXPECT_EQ(params_.PdfCompression, c.after);
    EXPECT_NE(text.find(c.format == pf1g ? "/Length 2\n" : "/Length 12\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Values, PdfCompressionTest, ::testing::ValuesIn(kCompressionCases));

// An 8-bit gray bitmap and an unallocated bitmap are both refused. The abort flag is cleared
// between the two calls so the second refusal is seen on its own. The document still closes
// successfully with an empty page tree.
TEST_F(PdfWriterTest, UnsupportedBitmapAddsNoPage) {
    auto gray = MakeBitmap(4, 4, pf8g, [](std::int32_t, std::uint8_t*) {});
    TImBitmap empty;
    auto output = PdfBeginDocument();
    PdfAddPage(*output, *gray, params_, progress_);
    EXPECT_TRUE(progress_.Aborted());
    progress_.AbortFlag = false;
    PdfAddPage(*output, empty, params_, progress_);
    EXPECT_TRUE(progress_.Aborted());
    EXPECT_TRUE(output->Pages.Empty());
    TImMemoryStream stream;
    ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params_));
    EXPECT_NE(test::StreamText(stream).find("/Count 0\n"), std::string::npos);
}

// 100 bytes already in the stream shift every position. Object 1 moves from 15 to 115, object 2
// from 64 to 164, and startxref from 580 to 680. Passing 100 lets ExpectConsistentXref map these
// back to indexes into the text after the spaces.
TEST_F(PdfWriterTest, OffsetsAreStreamPositions) {
    auto bitmap = OnePageBitmap();
    auto output = PdfBeginDocument();
    PdfAddPage(*output, *bitmap, params_, progress_);
    TImMemoryStream stream;
    ASSERT_TRUE(stream.WriteText(std::string(100, ' ')));
    ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params_));
    const std::string text = test::StreamText(stream).substr(100);
    EXPECT_NE(text.find("0000000115 00000 n \n0000000164 00000 n \n"), std::string::npos);
    EXPECT_NE(text.find("startxref\n680\n"), std::string::npos);
    ExpectConsistentXref(text, 100);
}

struct PositionCase {
    const char* what;
    std::int64_t base;
    bool unknown_position;
    bool written;
    const char* first_entry; // object 1's line of the cross-reference table: base + 15
};

// The cross-reference table holds the stream's own positions, 10 digits wide.
constexpr PositionCase kPositionCases[] = {
    // no 32-bit overflow
    {"beyond 2 GiB", 3'000'000'000, false, true, "\n3000000015 00000 n \n"},
    // the xref still fits
    {"last 10-digit offsets", 9'999'999'000, false, true, "\n9999999015 00000 n \n"},
    // cannot be recorded: failure
    {"beyond 10 digits", 9'999'999'990, false, false, ""},
    // positions counted from the start
    {"pipe", 0, true, true, "\n0000000015 00000 n \n"},
};

class PdfPositionTest : public PdfWriterTest, public ::testing::WithParamInterface<PositionCase> {};

// TShiftedStream reports base + bytes written and refuses to seek. Worked cases: 3'000'000'000 +
// 15 prints as 3000000015, and 9'999'999'000 + 15 still fits 10 digits. However, 9'999'999'990 +
// 15 = 10'000'000'005 does not, so PdfEndDocument must return false. With an unknown position the
// entries are counted from the document's own start, as in the golden text.
TEST_P(PdfPositionTest, OffsetsFollowTheStream) {
    const PositionCase& c = GetParam();
    auto bitmap = OnePageBitmap();
    auto output = PdfBeginDocument();
    PdfAddPage(*output, *bitmap, params_, progress_);
    test::TShiftedStream stream(c.base, c.unknown_position);
    ASSERT_EQ(PdfEndDocument(std::move(output), stream, params_), c.written) << c.what;
    if (c.written) {
        const std::string text = test::StreamText(stream.Memory());
        // For the pipe, the table's offsets are indexes into the text, so no base is subtracted.
        ExpectConsistentXref(text, c.unknown_position ? 0 : c.base);
        EXPECT_NE(text.find(c.first_entry), std::string::npos) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, PdfPositionTest, ::testing::ValuesIn(kPositionCases));

// A null document is accepted as success and leaves the stream untouched.
TEST_F(PdfWriterTest, NullOutputWritesNothing) {
    TImMemoryStream stream;
    EXPECT_TRUE(PdfEndDocument(nullptr, stream, params_));
    EXPECT_EQ(stream.Size(), 0);
}

TEST_F(PdfWriterTest, ShortWriteIsNeverSuccess) {
    auto bitmap = ColourBitmap(40, 30);
    // The full length is measured first with an unlimited stream. The limits that follow then
    // range from nothing written to all but the last byte.
    std::size_t full = 0;
    {
        auto output = PdfBeginDocument();
        PdfAddPage(*output, *bitmap, params_, progress_);
        TImMemoryStream stream;
        ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params_));
        full = static_cast<std::size_t>(stream.Size());
    }
    for (const std::size_t limit :
         {std::size_t{0}, std::size_t{1}, std::size_t{200}, full / 2, full - 7, full - 1}) {
        // A fresh document for each limit, since PdfEndDocument consumes the one it is given. Each
        // truncated write must be reported as failure, even when only one byte is refused.
        auto output = PdfBeginDocument();
        PdfAddPage(*output, *bitmap, params_, progress_);
        test::TLimitedStream stream(static_cast<std::int64_t>(limit));
        EXPECT_FALSE(PdfEndDocument(std::move(output), stream, params_)) << "limit " << limit;
    }
}

TEST_F(PdfWriterTest, FullDiskSetsTheAbortFlag) {
    // Writes to /dev/full fail with "no space left on device". PdfWriteSinglePage has no return
    // value, so the failure must appear as the abort flag.
    TImFileStream full(TImFileDescriptor(::open("/dev/full", O_WRONLY)));
    auto bitmap = OnePageBitmap();
    PdfWriteSinglePage(full, *bitmap, params_, progress_);
    EXPECT_TRUE(progress_.Aborted());
}

TEST_F(PdfWriterTest, SinglePageWritesAFile) {
    auto bitmap = OnePageBitmap();
    const std::string path = dir_.File("single.pdf");
    {
        TImFileStream file(TImFileDescriptor(::open(path.c_str(), O_CREAT | O_WRONLY, 0600)));
        PdfWriteSinglePage(file, *bitmap, params_, progress_);
    }
    EXPECT_FALSE(progress_.Aborted());
    const std::string text = test::ReadFileText(path);
    EXPECT_EQ(MaskDate(text), kOnePageGolden);
    SaveChecked(text, "single_copy.pdf");
}

// The temporary folder is gone: the page's image object stays registered and is written unused.
TEST_F(PdfWriterTest, SpillFailureLeavesAnUnusedImage) {
    // A temporary folder that does not exist makes spilling the page's data throw TImFileError
    // from PdfAddPage. The folder is restored right after the throw, before any ASSERT could
    // return early and leave it changed.
    const std::string saved_folder = GlobalSettings().TempFolder;
    GlobalSettings().TempFolder = dir_.File("missing") + "/";
    auto bitmap = OnePageBitmap();
    auto output = PdfBeginDocument();
    EXPECT_THROW(PdfAddPage(*output, *bitmap, params_, progress_), TImFileError);
    GlobalSettings().TempFolder = saved_folder;
    // The record added before the throw stays in the list but is not marked as a page. The
    // document then writes its image as object 3 while the resources and page tree stay empty.
    ASSERT_EQ(output->Pages.Size(), 1u);
    EXPECT_TRUE(
        output->Pages.ForEach([](const TImPdfPageRecord& record) { return !record.HasPage; }));
    TImMemoryStream stream;
    ASSERT_TRUE(PdfEndDocument(std::move(output), stream, params_));
    const std::string text = test::StreamText(stream);
    EXPECT_NE(text.find("3 0 obj\n<< /Type /XObject\n"), std::string::npos);
    EXPECT_NE(text.find("/XObject << >>"), std::string::npos);
    EXPECT_NE(text.find("/Kids []\n/Count 0\n"), std::string::npos);
    SaveChecked(text, "orphan.pdf");
}

// --- Rendering cross-check -------------------------------------------------------------------

struct TRendered {
    // Filled by ReadPpm. A malformed file leaves Width and Height at 0 and Rgb empty.
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Rgb;
    // Red, green, blue of one pixel.
    const std::uint8_t* At(std::int32_t x, std::int32_t y) const {
        // The index is (y × Width + x) × 3, computed in 64 bits before the conversion. For
        // example, at width 100, pixel (2, 1) starts at byte 306.
        return &Rgb[static_cast<std::size_t>((static_cast<std::int64_t>(y) * Width + x) * 3)];
    }
};

// Reads a binary PPM ("P6", width, height, 255, each followed by one white-space byte).
TRendered ReadPpm(const std::string& path) {
    const auto bytes = test::ReadFileBytes(path);
    std::size_t at = 0;
    std::vector<std::string> fields;
    // Collects the magic, width, height and maximum value as whitespace-separated fields, stopping
    // after four.
    while (fields.size() < 4 && at < bytes.size()) {
        while (at < bytes.size() && std::isspace(bytes[at]) != 0) {
            ++at;
        }
        std::string field;
        while (at < bytes.size() && std::isspace(bytes[at]) == 0) {
            field += static_cast<char>(bytes[at++]);
        }
        fields.push_back(field);
    }
    // The field loop stops on the single whitespace byte after the maximum value; skipping it puts
    // `at` on the first pixel byte.
    ++at;
    TRendered rendered;
    if (fields.size() == 4 && fields[0] == "P6" && fields[3] == "255") {
        rendered.Width = std::stoi(fields[1]);
        rendered.Height = std::stoi(fields[2]);
        rendered.Rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end());
    }
    // A sound file holds exactly width × height × 3 sample bytes after its header.
    EXPECT_EQ(rendered.Rgb.size(), static_cast<std::size_t>(rendered.Width) * rendered.Height * 3)
        << path;
    return rendered;
}

enum class TRenderer { Poppler, MuPdf };

// Renders one page `scale` device pixels per point. Poppler's Splash renderer smooths pictures
// drawn at less than four times their size, so it is asked for 288 dpi, where each picture
// pixel must come out as an exact 4 × 4 block; MuPDF draws 1:1 exactly at 72 dpi.
TRendered RenderPage(TRenderer renderer, const std::string& pdf, int page,
                     const std::string& prefix) {
    // Both branches leave the picture at prefix + ".ppm". pdftoppm appends the suffix itself under
    // -singlefile, while mutool is given the full name.
    const std::string number = std::to_string(page);
    std::string command;
    if (renderer == TRenderer::Poppler) {
        const std::string tool = test::FindTool("pdftoppm");
        EXPECT_FALSE(tool.empty()) << "pdftoppm is not installed";
        command = tool + " -r 288 -f " + number + " -l " + number + " -singlefile " +
                  test::ShellQuote(pdf) + " " + test::ShellQuote(prefix);
    } else {
        const std::string tool = test::FindTool("mutool");
        EXPECT_FALSE(tool.empty()) << "mutool is not installed";
        command = tool + " draw -q -r 72 -o " + test::ShellQuote(prefix + ".ppm") + " " +
                  test::ShellQuote(pdf) + " " + number;
    }
    const auto result = test::RunCommand(command);
    EXPECT_EQ(result.ExitCode, 0) << result.Output;
    return ReadPpm(prefix + ".ppm");
}

// Counts rendered pixels that differ from the picture's own pixels, with `scale` device pixels
// per picture pixel in each direction.
int WrongPixels(const TRendered& rendered, TImBitmap& bitmap, int scale) {
    // A size mismatch returns -1, which can never equal the 0 the tests expect.
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    if (rendered.Width != width * scale || rendered.Height != height * scale) { return -1; }
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    int wrong = 0;
    for (std::int32_t y = 0; y < rendered.Height; ++y) {
        // Integer division maps each device pixel back to its picture pixel. At scale 4, device
        // rows 0-3 all read picture row 0.
        const std::uint8_t* row = bitmap.GetRow(y / scale);
        for (std::int32_t x = 0; x < rendered.Width; ++x) {
            const std::int32_t sx = x / scale;
            std::uint8_t want[3];
            if (one_bit) {
                // Bits are read high bit first, and a set bit is white, as in OnePageBitmap, where
                // 0xFF is the white row.
                const bool white = ((row[sx / 8] >> (7 - sx % 8)) & 1) != 0;
                want[0] = want[1] = want[2] = white ? 255 : 0;
            } else {
                // The bitmap stores blue, green, red, while the rendered pixel is red, green,
                // blue, so the bytes are reversed.
                want[0] = row[3 * sx + 2];
                want[1] = row[3 * sx + 1];
                want[2] = row[3 * sx];
            }
            wrong += std::memcmp(rendered.At(x, y), want, 3) != 0 ? 1 : 0;
        }
    }
    return wrong;
}

// A picture placed 1:1 (paper 100 × 80 points, picture 100 × 80 pixels) renders to exactly its
// own pixels, with two independent renderers.
TEST_F(PdfWriterTest, RenderersShowTheSourcePixelsCrosscheck) {
    // 100 × 80 points for a 100 × 80 picture places it at one point per pixel, with nothing
    // cropped.
    params_.PdfPaperWidth = 100;
    params_.PdfPaperHeight = 80;
    auto colour = ColourBitmap(100, 80);
    // 13 bytes cover the 100 pixels (104 bits). Multiplication binds tighter than ^, so each byte
    // is 0x35 × (i + 1) mixed with the row index, and every row differs. For example, i = 0 and y
    // = 1 gives 0x34.
    auto mono = MakeBitmap(100, 80, pf1g, [](std::int32_t y, std::uint8_t* row) {
        for (int i = 0; i < 13; ++i) {
            row[i] = static_cast<std::uint8_t>(0x35 * (i + 1) ^ y);
        }
    });
    const std::string pdf = SaveChecked(Document({colour.get(), mono.get()}), "render.pdf");
    struct {
        TRenderer renderer;
        int scale;
        const char* name;
    } const renderers[] = {{TRenderer::Poppler, 4, "poppler"}, {TRenderer::MuPdf, 1, "mupdf"}};
    for (const auto& r : renderers) {
        const std::string prefix = dir_.File(r.name);
        // Each page gets its own output prefix so no rendering overwrites another. The colour page
        // is page 1 and the one-bit page is page 2.
        EXPECT_EQ(WrongPixels(RenderPage(r.renderer, pdf, 1, prefix + "1"), *colour, r.scale), 0)
            << r.name << ": colour page";
        EXPECT_EQ(WrongPixels(RenderPage(r.renderer, pdf, 2, prefix + "2"), *mono, r.scale), 0)
            << r.name << ": 1-bit page";
    }
}

} // namespace
} // namespace im
