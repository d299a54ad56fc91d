// SPDX-License-Identifier: GPL-3.0-or-later
// The invisible text of PostScript pages: its lines byte for byte, and Ghostscript reading every
// word back (txtwrite) while drawing nothing of it.
#include "ps/ps_text_layer.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/compression.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "ps/ps_writer.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace im {
namespace {

TImTextWord Word(std::string text, std::int32_t left, std::int32_t right, std::int32_t baseline,
                 std::int32_t ascent) {
    // The word's box is built from its baseline: its top is the baseline minus the ascent and its
    // bottom lies two pixels below the baseline.
    return {std::move(text), left, baseline - ascent, right, baseline + 2, baseline, ascent};
}

TEST(PsTextLayerTest, LinesAreExact) {
    // "Hi" at 10, ascent 40 (size 50) over 100 pixels: 2 characters are 1 unit, scale 100; "Жж"
    // needs the Cyrillic block's font as well; a word of control characters shows nothing.
    const TImTextLayer layer{
        {Word("Hi", 10, 110, 100, 40), Word("\t", 0, 10, 10, 4), Word("aЖж", 120, 150, 100, 6)}};
    // The font size is the ascent divided by 0.8, the top of FontBBox: ascent 40 gives 50 and
    // ascent 6 gives 7.5. Each glyph is 500 units wide at 0.001, so "aЖж" spans 1.5 units and its
    // 30 pixels give 20. The y factor is negative so that glyphs stand upright under the page's
    // downward rows. A font is defined only for each block a word uses.
    EXPECT_EQ(
        PsTextLayerLines(layer, 200, 300),
        "gsave\r\n"
        "1 200 div 1 300 div scale\r\n"
        "/Ocr00 8 dict begin\r\n"
        "/FontType 3 def\r\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] def\r\n"
        "/FontBBox [0 -200 500 800] def\r\n"
        "/Encoding 256 array def\r\n"
        "0 1 255 {Encoding exch /.notdef put} for\r\n"
        "Encoding 72 /uni0048 put\r\n"
        "Encoding 97 /uni0061 put\r\n"
        "Encoding 105 /uni0069 put\r\n"
        "/BuildGlyph {pop pop 500 0 setcharwidth} bind def\r\n"
        "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec} bind def\r\n"
        "currentdict end definefont pop\r\n"
        "/Ocr04 8 dict begin\r\n"
        "/FontType 3 def\r\n"
        "/FontMatrix [0.001 0 0 0.001 0 0] def\r\n"
        "/FontBBox [0 -200 500 800] def\r\n"
        "/Encoding 256 array def\r\n"
        "0 1 255 {Encoding exch /.notdef put} for\r\n"
        "Encoding 22 /uni0416 put\r\n"
        "Encoding 54 /uni0436 put\r\n"
        "/BuildGlyph {pop pop 500 0 setcharwidth} bind def\r\n"
        "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec} bind def\r\n"
        "currentdict end definefont pop\r\n"
        "gsave 10 100 translate 100000 1000 div -50000 1000 div scale 0 0 moveto "
        "/Ocr00 findfont setfont <4869> show grestore\r\n"
        "gsave 120 100 translate 20000 1000 div -7500 1000 div scale 0 0 moveto "
        "/Ocr00 findfont setfont <61> show /Ocr04 findfont setfont <1636> show grestore\r\n"
        "grestore\r\n");
    // An empty layer gives no text at all, not even the gsave/grestore pair.
    EXPECT_EQ(PsTextLayerLines({}, 200, 300), "");
    // A layer whose only word is a control character also gives nothing, with no font definitions.
    EXPECT_EQ(PsTextLayerLines({{Word("\x01", 0, 10, 10, 4)}}, 200, 300), "");
}

// Two pages of the same picture, the second with words in three scripts.
std::string WriteDocument(const test::TTempDir& dir, const std::string& name, bool with_text) {
    // The picture is drawn at 2 points per pixel on paper of 240 × 200 points.
    constexpr std::int32_t kWidth = 120;
    constexpr std::int32_t kHeight = 100;
    TIOParams params;
    params.PsPaperWidth = 2 * kWidth;
    params.PsPaperHeight = 2 * kHeight;
    // Run-length pages are lossless, so the same picture gives the same pixels on both documents'
    // pages.
    params.PsCompression = *PsCompressionValue(TImCompression::RunLength);
    TImMemoryStream stream;
    auto output = PsBeginDocument(stream, params);
    // Each page gets a freshly made picture of the same pattern, so in the two documents only the
    // second page's text can differ.
    for (int page = 0; page < 2; ++page) {
        auto bitmap = test::MakeRenderPicture(pf24RGB, true, kWidth, kHeight);
        IOProgress progress;
        TImPsEncodedPage encoded = EncodePsPage(*bitmap, params, progress);
        // The text lines are set on the encoded page before it is appended, and they are written
        // with it.
        if (with_text && page == 1) {
            const TImTextLayer layer{{Word("Searchable", 4, 60, 20, 9),
                                      Word("Straße", 64, 100, 20, 9), Word("Ωμέγα", 4, 40, 50, 9),
                                      Word("Привет", 44, 90, 50, 9)}};
            encoded.Text = PsTextLayerLines(layer, kWidth, kHeight);
        }
        PsAppendPage(*output, stream, encoded, params);
    }
    PsEndDocument(std::move(output), stream);
    const std::string path = dir.File(name);
    test::WriteFileBytes(path, stream.Bytes());
    return path;
}

TEST(PsTextLayerTest, GhostscriptExtractsTheWordsAndDrawsNothing_crosscheck) {
    test::TTempDir dir;
    const std::string gs = test::FindTool("gs");
    ASSERT_FALSE(gs.empty());
    const std::string with = WriteDocument(dir, "with.ps", true);
    const std::string without = WriteDocument(dir, "without.ps", false);
    // txtwrite writes the text it finds to standard output, which RunCommand collects.
    const test::TCommandResult text =
        test::RunCommand(gs + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " +
                         test::ShellQuote(with));
    ASSERT_EQ(text.ExitCode, 0) << text.Output;
    // The four words cover Latin (including ß), Greek and Cyrillic, so several font blocks are
    // needed.
    for (const char* word : {"Searchable", "Straße", "Ωμέγα", "Привет"}) {
        EXPECT_NE(text.Output.find(word), std::string::npos) << word << " in\n" << text.Output;
    }
    std::vector<std::uint8_t> pictures[2];
    int k = 0;
    // Both documents are rendered the same way, and each raster is read back as raw bytes.
    for (const std::string& ps : {with, without}) {
        const std::string ppm = dir.File("page" + std::to_string(k) + ".ppm");
        const test::TCommandResult drawn = test::RunCommand(
            gs + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r72 -sOutputFile=" +
            test::ShellQuote(ppm) + " " + test::ShellQuote(ps));
        ASSERT_EQ(drawn.ExitCode, 0) << drawn.Output;
        EXPECT_EQ(drawn.Output, "");
        pictures[k++] = test::ReadFileBytes(ppm);
    }
    // If this check were missing, two empty renderings would also compare equal.
    ASSERT_FALSE(pictures[0].empty());
    // -1 means no byte differs, so the text layer drew no pixel.
    EXPECT_EQ(test::FirstDifference(pictures[0], pictures[1]), -1);
}

} // namespace
} // namespace im
