// SPDX-License-Identifier: GPL-3.0-or-later
// The invisible text layer: its operators, the glyphless font program and ToUnicode map byte for
// byte, and documents that carry it checked by qpdf, poppler (pdffonts, pdftotext) and three
// renderers, which must draw nothing of it.
#include "pdf/pdf_text_layer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace im {
namespace {

TImTextWord Word(std::string text, std::int32_t left, std::int32_t top, std::int32_t right,
                 std::int32_t bottom, std::int32_t baseline, std::int32_t ascent) {
    return {std::move(text), left, top, right, bottom, baseline, ascent};
}

struct TOperatorCase {
    TImTextWord Word;
    const char* Expected; // the word's lines, or "" when it shows nothing
};

// Each row: one word and its "Tm" and "Tj" lines.
const TOperatorCase kOperatorCases[] = {
    // ascent 40 → size 50; 5 characters are 2.5 units wide, 200 pixels → 80
    {Word("Hello", 10, 60, 210, 112, 100, 40), "80 0 0 -50 10 100 Tm\n<00480065006C006C006F> Tj\n"},
    // a scale that is no whole number: thousandths; ascent 3 → size 3.75
    {Word("abc", 0, 0, 100, 4, 4, 3), "66.667 0 0 -3.75 0 4 Tm\n<006100620063> Tj\n"},
    // two bytes a character whatever the script; beyond 16 bits: U+FFFD
    {Word("Ωж漢\xF0\x9F\x98\x80", 0, 0, 40, 10, 8, 8),
     "20 0 0 -10 0 8 Tm\n<03A904366F22FFFD> Tj\n"},
    // nothing to show: only control characters, an empty box, no ascent
    {Word("\t\x7F", 0, 0, 10, 10, 8, 8), ""},
    {Word("x", 5, 0, 5, 10, 8, 8), ""},
    {Word("x", 0, 0, 10, 10, 8, 0), ""},
};

void PrintTo(const TOperatorCase& c, std::ostream* out) {
    *out << '"' << c.Word.Text << "\" " << c.Word.Left << "-" << c.Word.Right << " ascent "
         << c.Word.Ascent;
}

class PdfTextLayerOperatorsTest : public ::testing::TestWithParam<TOperatorCase> {};

TEST_P(PdfTextLayerOperatorsTest, PlacesAndScalesTheWord) {
    const std::string text = PdfTextLayerOperators({{GetParam().Word}});
    const std::string expected = GetParam().Expected;
    EXPECT_EQ(text, expected.empty() ? "" : "BT\n3 Tr\n/Ocr1 1 Tf\n" + expected + "ET");
}

INSTANTIATE_TEST_SUITE_P(Table, PdfTextLayerOperatorsTest, ::testing::ValuesIn(kOperatorCases));

TEST(PdfTextLayerTest, WordsKeepTheirOrderAndEmptyLayersShowNothing) {
    EXPECT_EQ(PdfTextLayerOperators({}), "");
    const TImTextLayer layer{{Word("a", 0, 0, 5, 10, 8, 8), Word("b", 10, 0, 15, 10, 8, 8)}};
    EXPECT_EQ(PdfTextLayerOperators(layer), "BT\n3 Tr\n/Ocr1 1 Tf\n"
                                            "10 0 0 -10 0 8 Tm\n<0061> Tj\n"
                                            "10 0 0 -10 10 8 Tm\n<0062> Tj\n"
                                            "ET");
}

std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t k = 0; k < 4; ++k) {
        value = (value << 8) | static_cast<unsigned char>(bytes[at + k]);
    }
    return value;
}

std::uint32_t Checksum(const std::string& bytes, std::size_t at, std::size_t length) {
    std::string padded = bytes.substr(at, length);
    padded.resize((padded.size() + 3) / 4 * 4, '\0');
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < padded.size(); i += 4) {
        sum += BigEndian32(padded, i);
    }
    return sum;
}

std::string Hex(const std::string& bytes) {
    std::ostringstream text;
    for (const char c : bytes) {
        constexpr char kDigits[] = "0123456789ABCDEF";
        const auto byte = static_cast<unsigned char>(c);
        text << kDigits[byte >> 4] << kDigits[byte & 15];
    }
    return text.str();
}

// Nine tables (cmap, glyf, head, hhea, hmtx, loca, maxp, name, post) of two empty glyphs with
// an advance of 500 in an em of 1000, ascent 800, descent -200.
constexpr const char* kFontProgram =
    "000100000009008000030010636D6170000C00260000009C00000024676C7966"
    "00000000000000C000000000686561646113433B000000C00000003668686561"
    "0322012F000000F800000024686D747803E800000000011C000000086C6F6361"
    "0000000000000124000000066D617870000300010000012C000000206E616D65"
    "021F067C0000014C00000028706F7374FF9F0033000001740000002000000001"
    "000300010000000C0004001800000002000200000000FFFF0000FFFF00010000"
    "000100000001000021183BB95F0F3CF5000B03E8000000000000000000000000"
    "000000000000FF3801F40320000000060002000000000000000100000320FF38"
    "000001F400000000000000010000000000000000000000000000000201F40000"
    "01F4000000000000000000000001000000020000000000000000000100000000"
    "000000000000000000000000000000010012000300010409000600160000004F"
    "007200760061006E00640065006C004F006300720003000000000000FF9C0032"
    "0000000100000000000000000000000000000000";

TEST(PdfTextLayerTest, FontProgramIsExactAndItsChecksumsHold) {
    const std::string font = TextLayerFontProgram();
    EXPECT_EQ(Hex(font), kFontProgram);
    // Each table's recorded checksum, and the whole file's sum that head's adjustment fixes.
    const std::uint32_t tables = static_cast<unsigned char>(font[5]);
    ASSERT_EQ(tables, 9u);
    for (std::uint32_t i = 0; i < tables; ++i) {
        const std::size_t entry = 12 + 16 * i;
        const std::string tag = font.substr(entry, 4);
        const std::uint32_t offset = BigEndian32(font, entry + 8);
        const std::uint32_t length = BigEndian32(font, entry + 12);
        ASSERT_LE(offset + length, font.size()) << tag;
        EXPECT_EQ(offset % 4, 0u) << tag;
        std::string table = font.substr(offset, length);
        if (tag == "head") { table.replace(8, 4, 4, '\0'); }
        EXPECT_EQ(Checksum(table, 0, table.size()), BigEndian32(font, entry + 4)) << tag;
    }
    EXPECT_EQ(Checksum(font, 0, font.size()), 0xB1B0AFBAu);
}

TEST(PdfTextLayerTest, ToUnicodeMapCoversEveryCodeButTheSurrogates) {
    const std::string map = TextLayerToUnicodeMap();
    EXPECT_TRUE(map.starts_with("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement "
                                "0 >> def\n/CMapName /OrvandelOcr-UCS def\n/CMapType 2 def\n"
                                "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n"
                                "100 beginbfrange\n<0000> <00FF> <0000>\n<0100> <01FF> <0100>\n"));
    EXPECT_TRUE(map.ends_with("<FF00> <FFFF> <FF00>\nendbfrange\nendcmap\nCMapName currentdict "
                              "/CMapResource defineresource pop\nend\nend"));
    // 248 ranges in sections of 100, 100 and 48; D7 is followed by E0.
    EXPECT_NE(map.find("<D700> <D7FF> <D700>\n<E000> <E0FF> <E000>\n"), std::string::npos);
    EXPECT_EQ(map.find("<D800>"), std::string::npos);
    EXPECT_NE(map.find("endbfrange\n48 beginbfrange\n"), std::string::npos);
    std::size_t ranges = 0;
    for (std::size_t at = map.find("> <"); at != std::string::npos; at = map.find("> <", at + 1)) {
        ++ranges;
    }
    EXPECT_EQ(ranges, 2u * 248u + 1u); // two per range, one in the code space
}

// Words in four scripts over a picture, on the second of two pages.
TImTextLayer ScriptWords() {
    return {{Word("Searchable", 4, 10, 60, 22, 20, 9), Word("Straße", 64, 10, 100, 22, 20, 9),
             Word("Ωμέγα", 4, 40, 40, 52, 50, 9), Word("Привет", 44, 40, 90, 52, 50, 9),
             Word("漢字", 4, 70, 30, 82, 80, 9)}};
}

std::string WritePages(const test::TTempDir& dir, const std::string& name, bool with_text) {
    constexpr std::int32_t kWidth = 120;
    constexpr std::int32_t kHeight = 100;
    TIOParams params;
    // 2 points a pixel, so that boxes are easy to check.
    params.PdfPaperWidth = 2 * kWidth;
    params.PdfPaperHeight = 2 * kHeight;
    params.PdfCompression = 1;
    auto output = PdfBeginDocument();
    for (int page = 0; page < 2; ++page) {
        auto bitmap = test::MakeRenderPicture(pf24RGB, true, kWidth, kHeight);
        IOProgress progress;
        TImPdfEncodedPage encoded = EncodePdfPage(*bitmap, params, progress, &output->Spill);
        if (with_text && page == 1) { encoded.Text = PdfTextLayerOperators(ScriptWords()); }
        PdfRegisterPage(*output, std::move(encoded), params);
    }
    TImMemoryStream stream;
    EXPECT_TRUE(PdfEndDocument(std::move(output), stream, params));
    const std::string path = dir.File(name);
    test::WriteFileBytes(path, stream.Bytes());
    return path;
}

std::string RunTool(const std::string& tool, const std::string& arguments) {
    const std::string path = test::FindTool(tool);
    EXPECT_FALSE(path.empty()) << tool;
    const test::TCommandResult result = test::RunCommand(path + " " + arguments);
    EXPECT_EQ(result.ExitCode, 0) << tool << " " << arguments << "\n" << result.Output;
    return result.Output;
}

TEST(PdfTextLayerTest, DocumentCarriesExtractableInvisibleText_crosscheck) {
    test::TTempDir dir;
    const std::string pdf = WritePages(dir, "text.pdf", true);
    const std::string quoted = test::ShellQuote(pdf);
    EXPECT_NE(RunTool("qpdf", "--check " + quoted).find("No syntax or stream encoding errors"),
              std::string::npos);

    // One font, embedded, with a ToUnicode map: "CID TrueType Identity-H yes no yes".
    const std::string fonts = RunTool("pdffonts", quoted);
    const std::vector<test::TToolRow> font_rows = test::ToolTable(fonts);
    ASSERT_EQ(font_rows.size(), 1U) << fonts;
    const test::TToolRow& font = font_rows[0];
    EXPECT_NE(font.at("name").find("OrvandelOcr"), std::string::npos) << fonts;
    EXPECT_EQ(font.at("type") + " " + font.at("encoding") + " " + font.at("emb") + " " +
                  font.at("sub") + " " + font.at("uni"),
              "CID TrueType Identity-H yes no yes")
        << fonts;

    // Page 1 has no text; page 2 gives every word back, whatever its script.
    EXPECT_EQ(RunTool("pdftotext", "-f 1 -l 1 " + quoted + " -"), "\f");
    const std::string text = RunTool("pdftotext", "-f 2 -l 2 " + quoted + " -");
    for (const TImTextWord& word : ScriptWords().Words) {
        EXPECT_NE(text.find(word.Text), std::string::npos) << word.Text << " in\n" << text;
    }
    // Each word's box as poppler computes it from the font's metrics and the matrices: its
    // printed box, at 2 points a pixel, to within a point (the descent reaches a little below
    // the baseline).
    const std::string boxes = RunTool("pdftotext", "-f 2 -l 2 -bbox " + quoted + " -");
    for (const TImTextWord& word : ScriptWords().Words) {
        const std::size_t at = boxes.find(">" + word.Text + "</word>");
        ASSERT_NE(at, std::string::npos) << word.Text;
        const std::size_t start = boxes.rfind("<word", at);
        double x_min = 0, y_min = 0, x_max = 0, y_max = 0;
        ASSERT_EQ(std::sscanf(boxes.c_str() + start,
                              "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &x_min,
                              &y_min, &x_max, &y_max),
                  4);
        EXPECT_NEAR(x_min, 2 * word.Left, 1.0) << word.Text;
        EXPECT_NEAR(x_max, 2 * word.Right, 1.0) << word.Text;
        // Ascent 9 → size 11.25 pixels: 9 above the baseline, 2.25 below.
        EXPECT_NEAR(y_min, 2 * (word.Baseline - 9), 1.0) << word.Text;
        EXPECT_NEAR(y_max, 2 * (word.Baseline + 2.25), 1.0) << word.Text;
    }
}

// Three renderers draw the page with text exactly as the page without: the layer is invisible,
// and its font loads without complaint.
TEST(PdfTextLayerTest, RenderersDrawNothingOfTheText_crosscheck) {
    test::TTempDir dir;
    const std::string with = test::ShellQuote(WritePages(dir, "with.pdf", true));
    const std::string without = test::ShellQuote(WritePages(dir, "without.pdf", false));
    struct TRenderer {
        const char* Tool;
        std::string Arguments; // `%in` and `%out` stand for the files
    };
    const TRenderer renderers[] = {
        {"gs", "-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -dFirstPage=2 -dLastPage=2 "
               "-sOutputFile=%out %in"},
        {"pdftoppm", "-r 72 -f 2 -l 2 -singlefile %in %out"},
        {"mutool", "draw -q -r 72 -o %out %in 2"},
    };
    for (const TRenderer& renderer : renderers) {
        SCOPED_TRACE(renderer.Tool);
        std::vector<std::uint8_t> pictures[2];
        for (int k = 0; k < 2; ++k) {
            const std::string out = dir.File(std::string(renderer.Tool) + std::to_string(k));
            std::string arguments = renderer.Arguments;
            arguments.replace(arguments.find("%out"), 4, test::ShellQuote(out));
            arguments.replace(arguments.find("%in"), 3, k == 0 ? with : without);
            const std::string printed = RunTool(renderer.Tool, arguments);
            EXPECT_EQ(printed.find("rror"), std::string::npos) << printed;
            const std::string file = std::string(renderer.Tool) == "pdftoppm" ? out + ".ppm" : out;
            pictures[k] = test::ReadFileBytes(file);
        }
        ASSERT_FALSE(pictures[0].empty());
        EXPECT_EQ(test::FirstDifference(pictures[0], pictures[1]), -1);
    }
}

} // namespace
} // namespace im
