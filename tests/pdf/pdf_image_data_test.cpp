// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_image_data.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"
#include "tests/support/page_bitmaps.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace im {
namespace {

using namespace std::string_literals;

using test::MakeColorBitmap;
using test::MakeGrayBitmap;

// The text of one entry, as the document writes it.
std::string EntryText(const std::pair<std::string, std::unique_ptr<TImPDFObject>>& entry) {
    TImMemoryStream stream;
    EXPECT_TRUE(entry.second->Write(stream));
    return "/" + entry.first + " " + std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::vector<std::string> EntryTexts(const TImPdfImageData& data) {
    std::vector<std::string> texts;
    for (const auto& entry : data.Entries) {
        texts.push_back(EntryText(entry));
    }
    return texts;
}

std::vector<std::uint8_t> Bytes(const TImDataBlock& block) {
    return {block.Data(), block.Data() + block.Size()};
}

bool Checkers(int x, int y) { return ((x / 5) + (y / 3)) % 2 == 0 || x % 13 == 0; }

void Pattern(int x, int y, std::uint8_t* rgb) {
    rgb[0] = static_cast<std::uint8_t>(x * 5 + y);
    rgb[1] = static_cast<std::uint8_t>((x / 3) * 60 + y * 2);
    rgb[2] = static_cast<std::uint8_t>(x % 7 == 0 ? 255 : y * 8);
}

// The number of components in the frame header of a JPEG stream; 0 when there is none.
int JpegComponents(const TImDataBlock& block) {
    const std::uint8_t* bytes = block.Data();
    for (std::int64_t i = 2; i + 9 < block.Size();) {
        if (bytes[i] != 0xFF) { return 0; }
        const std::uint8_t marker = bytes[i + 1];
        if (marker == 0xC0 || marker == 0xC1 || marker == 0xC2) { return bytes[i + 9]; }
        i += 2 + (bytes[i + 2] << 8 | bytes[i + 3]);
    }
    return 0;
}

class PdfImageDataTest : public ::testing::Test {
protected:
    TIOParams params_;
    IOProgress progress_;
};

// The image dictionary of a Group 4 page, entry by entry, as the document holds it.
TEST_F(PdfImageDataTest, Group4DictionaryInOrder) {
    auto bitmap = MakeGrayBitmap(1000, 800, Checkers);
    params_.PdfCompression = 2;
    TImMemoryStream stream;
    PdfWriteSinglePage(stream, *bitmap, params_, progress_);
    EXPECT_FALSE(progress_.AbortFlag);
    const std::string text(stream.Bytes().begin(), stream.Bytes().end());
    const std::size_t start = text.find("3 0 obj\n");
    const std::size_t end = text.find("stream\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::size_t length_at = text.find("/Length ", start) + 8;
    const std::string length = text.substr(length_at, text.find('\n', length_at) - length_at);
    EXPECT_EQ(text.substr(start, end - start), "3 0 obj\n"
                                               "<< /Type /XObject\n"
                                               "/Subtype /Image\n"
                                               "/Length " +
                                                   length +
                                                   "\n"
                                                   "/Filter /CCITTFaxDecode\n"
                                                   "/DecodeParms << /K -1\n"
                                                   "/BlackIs1 true\n"
                                                   "/Columns 1000\n"
                                                   "/Rows 800\n"
                                                   "/EndOfLine false\n"
                                                   "/Uncompressed true\n"
                                                   "/EncodedByteAlign false\n"
                                                   "/EndOfBlock false\n"
                                                   ">>\n"
                                                   "/ColorSpace /DeviceGray\n"
                                                   "/BitsPerComponent 1\n"
                                                   "/Width 1000\n"
                                                   "/Height 800\n"
                                                   ">>\n");
    // The stream holds exactly the encoder's bytes.
    const std::size_t data = end + 7;
    EXPECT_EQ(text.substr(data + std::stoul(length), 10), "\nendstream");
}

struct EntryCase {
    TImPixelFormat format;
    std::uint8_t asked;
    std::uint8_t after; // PdfCompression once the page is encoded
    std::vector<std::string> entries;
};

// Which entries follow "Length", for every compression and pixel format.
const EntryCase kEntryCases[] = {
    {pf1g, 0, 0, {"/ColorSpace /DeviceGray", "/BitsPerComponent 1"}},
    // an array of one name, not a bare name
    {pf1g, 1, 1, {"/Filter [/RunLengthDecode ]", "/ColorSpace /DeviceGray", "/BitsPerComponent 1"}},
    {pf1g,
     2,
     2,
     {"/Filter /CCITTFaxDecode",
      "/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 21\n/Rows 7\n/EndOfLine false\n"
      "/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>",
      "/ColorSpace /DeviceGray", "/BitsPerComponent 1"}},
    {pf1g,
     3,
     3,
     {"/Filter /CCITTFaxDecode",
      "/DecodeParms << /K 1\n/BlackIs1 true\n/Columns 21\n/Rows 7\n/EndOfLine false\n"
      "/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>",
      "/ColorSpace /DeviceGray", "/BitsPerComponent 1"}},
    // JPEG is not offered for 1-bit pages: Group 3, and the record keeps the 3
    {pf1g,
     4,
     3,
     {"/Filter /CCITTFaxDecode",
      "/DecodeParms << /K 1\n/BlackIs1 true\n/Columns 21\n/Rows 7\n/EndOfLine false\n"
      "/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>",
      "/ColorSpace /DeviceGray", "/BitsPerComponent 1"}},
    // LZW needs no decode parameters
    {pf1g, 5, 5, {"/Filter /LZWDecode", "/ColorSpace /DeviceGray", "/BitsPerComponent 1"}},
    {pf24RGB, 0, 0, {"/ColorSpace /DeviceRGB", "/BitsPerComponent 8"}},
    // colour pages are compressed only by JPEG or LZW
    {pf24RGB, 1, 1, {"/ColorSpace /DeviceRGB", "/BitsPerComponent 8"}},
    {pf24RGB, 2, 2, {"/ColorSpace /DeviceRGB", "/BitsPerComponent 8"}},
    {pf24RGB, 3, 3, {"/ColorSpace /DeviceRGB", "/BitsPerComponent 8"}},
    {pf24RGB, 4, 4, {"/Filter /DCTDecode", "/ColorSpace /DeviceRGB", "/BitsPerComponent 8"}},
    {pf24RGB, 5, 5, {"/Filter /LZWDecode", "/ColorSpace /DeviceRGB", "/BitsPerComponent 8"}},
};

TEST_F(PdfImageDataTest, EntriesFollowCompressionAndFormat) {
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(testing::Message() << "format " << static_cast<int>(c.format) << ", asked "
                                        << static_cast<int>(c.asked));
        auto bitmap =
            c.format == pf1g ? MakeGrayBitmap(21, 7, Checkers) : MakeColorBitmap(21, 7, Pattern);
        params_.PdfCompression = c.asked;
        const TImPdfImageData data = EncodePdfImageData(*bitmap, params_, progress_);
        EXPECT_EQ(EntryTexts(data), c.entries);
        EXPECT_EQ(params_.PdfCompression, c.after);
        EXPECT_FALSE(progress_.AbortFlag);
    }
}

// Colour pages asked for run-length or fax: the raw rows, red, green, blue.
TEST_F(PdfImageDataTest, ColourRunLengthAndFaxAreRawRows) {
    auto bitmap = MakeColorBitmap(2, 1, [](int x, int, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(0x30 + x);
        rgb[1] = 0x20;
        rgb[2] = 0x10;
    });
    for (const std::uint8_t compression : {1, 2, 3}) {
        params_.PdfCompression = compression;
        const TImPdfImageData data = EncodePdfImageData(*bitmap, params_, progress_);
        EXPECT_EQ(Bytes(data.Bytes),
                  (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0x31, 0x20, 0x10}));
    }
}

struct TBilevelChoiceCase {
    std::int32_t width, height;
    std::uint8_t asked;
    const char* filter;
    const char* description;
    TImCompression written;
};

// Automatic takes the smaller of Group 4 and JBIG2 for a black-and-white page; JBIG2 asked
// for is written as asked, without decode parameters (no globals).
constexpr TBilevelChoiceCase kBilevelChoiceCases[] = {
    // a tiny page: JBIG2's 60 bytes of segment headers outweigh Group 4's few bytes
    {3, 2, 7, "/Filter /CCITTFaxDecode", "Group 4, black and white", TImCompression::FaxGroup4},
    // a page of pattern: JBIG2's context modelling wins
    {600, 400, 7, "/Filter /JBIG2Decode", "JBIG2, black and white", TImCompression::Jbig2},
    {3, 2, 8, "/Filter /JBIG2Decode", "JBIG2, black and white", TImCompression::Jbig2},
};

TEST_F(PdfImageDataTest, BilevelPagesTakeTheSmallerOfGroup4AndJbig2) {
    for (const TBilevelChoiceCase& c : kBilevelChoiceCases) {
        SCOPED_TRACE(testing::Message()
                     << c.width << " x " << c.height << ", asked " << static_cast<int>(c.asked));
        auto bitmap = MakeGrayBitmap(c.width, c.height, Checkers);
        params_.PdfCompression = c.asked;
        const TImPdfImageData data = EncodePdfImageData(*bitmap, params_, progress_);
        const std::vector<std::string> entries = EntryTexts(data);
        ASSERT_FALSE(entries.empty());
        EXPECT_EQ(entries[0], c.filter);
        EXPECT_EQ(data.Description, c.description);
        EXPECT_EQ(data.Written, c.written);
        if (c.written == TImCompression::Jbig2) {
            EXPECT_EQ(entries, (std::vector<std::string>{c.filter, "/ColorSpace /DeviceGray",
                                                         "/BitsPerComponent 1"}));
        }
        EXPECT_FALSE(progress_.AbortFlag);
    }
}

// Rows FF and 00 make one block of two bytes: one literal record, then end of data.
TEST_F(PdfImageDataTest, RunLengthOverTheWholeBlock) {
    auto bitmap = MakeGrayBitmap(8, 2, [](int, int y) { return y == 0; });
    params_.PdfCompression = 1;
    EXPECT_EQ(Bytes(EncodePdfImageData(*bitmap, params_, progress_).Bytes),
              (std::vector<std::uint8_t>{0x01, 0xFF, 0x00, 0x80}));
    // Runs cross row ends: four white rows of 16 pixels are one repeat record of 8 bytes.
    auto white = MakeGrayBitmap(16, 4, [](int, int) { return true; });
    EXPECT_EQ(Bytes(EncodePdfImageData(*white, params_, progress_).Bytes),
              (std::vector<std::uint8_t>{0xF9, 0xFF, 0x80}));
}

struct JpegCase {
    std::uint8_t color_space; // JpegColorSpace, as the last JPEG file read left it
    const char* declared;
    int components;
};
// The declared colour space always matches the stream's components.
constexpr JpegCase kJpegCases[] = {
    {0, "/ColorSpace /DeviceRGB", 3},  // RGB coding
    {1, "/ColorSpace /DeviceGray", 1}, // after a gray JPEG file
    {2, "/ColorSpace /DeviceRGB", 3},  // YCbCr, the default
    {3, "/ColorSpace /DeviceRGB", 3},  // after a CMYK file: written as YCbCr
    {4, "/ColorSpace /DeviceRGB", 3},  // after a YCCK file: likewise
};

TEST_F(PdfImageDataTest, JpegColourSpaceMatchesTheStream) {
    auto bitmap = MakeColorBitmap(16, 16, Pattern);
    for (const JpegCase& c : kJpegCases) {
        params_.PdfCompression = 4;
        params_.JpegColorSpace = c.color_space;
        const TImPdfImageData data = EncodePdfImageData(*bitmap, params_, progress_);
        const std::vector<std::string> entries = EntryTexts(data);
        ASSERT_EQ(entries.size(), 3U);
        EXPECT_EQ(entries[1], c.declared) << static_cast<int>(c.color_space);
        EXPECT_EQ(JpegComponents(data.Bytes), c.components) << static_cast<int>(c.color_space);
        EXPECT_EQ(params_.JpegColorSpace, c.color_space);
        EXPECT_FALSE(progress_.AbortFlag);
    }
}

// Each page starts a fresh LZW and fax state: the same page twice gives the same bytes.
TEST_F(PdfImageDataTest, EncodersStartFreshForEveryPage) {
    auto gray = MakeGrayBitmap(37, 11, Checkers);
    auto colour = MakeColorBitmap(37, 11, Pattern);
    for (const std::uint8_t compression : {2, 3, 5}) {
        params_.PdfCompression = compression;
        const auto first = Bytes(EncodePdfImageData(*gray, params_, progress_).Bytes);
        const auto second = Bytes(EncodePdfImageData(*gray, params_, progress_).Bytes);
        EXPECT_EQ(first, second) << static_cast<int>(compression);
    }
    params_.PdfCompression = 5;
    EXPECT_EQ(Bytes(EncodePdfImageData(*colour, params_, progress_).Bytes),
              Bytes(EncodePdfImageData(*colour, params_, progress_).Bytes));
}

// Pictures for the exact-colour forms, 40 × 20 pixels.
void GrayRamp(int x, int y, std::uint8_t* rgb) { // 160 levels
    rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>((x * 4 + y) % 160);
}
void FortyGrays(int x, int, std::uint8_t* rgb) {
    rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(x * 6);
}
void ThreeGrays(int x, int, std::uint8_t* rgb) {
    rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(x % 3 * 100);
}
void ThreeColours(int x, int y, std::uint8_t* rgb) {
    rgb[0] = (x + y) % 3 == 0 ? 255 : 0;
    rgb[1] = (x + y) % 3 == 1 ? 255 : 0;
    rgb[2] = (x + y) % 3 == 2 ? 255 : 0;
}

struct FormCase {
    const char* Name;
    void (*Colour)(int, int, std::uint8_t*); // nullptr: a black-and-white picture
    std::uint8_t Exact;                      // PdfExactColours
    std::uint8_t Asked;
    std::uint8_t After;
    std::vector<std::string> Entries;
    const char* Description;
};

std::string FlateParms(int colors, int bits) {
    return "/DecodeParms << /Predictor 15\n/Colors " + std::to_string(colors) +
           "\n/BitsPerComponent " + std::to_string(bits) + "\n/Columns 40\n>>";
}

// Gray pictures become gray images and few colours indexed ones under Flate, only when the
// record asks for exact colours; 7 chooses the compression for the picture.
TEST_F(PdfImageDataTest, ExactColoursChooseTheForm) {
    const std::string gray = "/ColorSpace /DeviceGray";
    const std::string rgb = "/ColorSpace /DeviceRGB";
    const std::string bits8 = "/BitsPerComponent 8";
    const std::string indexed_rgb = "/ColorSpace [/Indexed /DeviceRGB 2 <0000FF00FF00FF0000> ]";
    const std::string indexed_gray = "/ColorSpace [/Indexed /DeviceRGB 2 <000000646464C8C8C8> ]";
    const std::vector<FormCase> cases = {
        // The wizard's pages: colour stays RGB whatever the pixels.
        {"not exact, flate",
         GrayRamp,
         0,
         6,
         6,
         {"/Filter /FlateDecode", FlateParms(3, 8), rgb, bits8},
         "Flate, colour"},
        {"not exact, raw", ThreeGrays, 0, 0, 0, {rgb, bits8}, "uncompressed, colour"},
        // Gray in every compression.
        {"gray, raw", GrayRamp, 1, 0, 0, {gray, bits8}, "uncompressed, gray"},
        {"gray, rle is raw", GrayRamp, 1, 1, 1, {gray, bits8}, "uncompressed, gray"},
        {"gray, lzw", GrayRamp, 1, 5, 5, {"/Filter /LZWDecode", gray, bits8}, "LZW, gray"},
        {"gray, jpeg", GrayRamp, 1, 4, 4, {"/Filter /DCTDecode", gray, bits8}, "JPEG, gray"},
        {"gray, flate",
         GrayRamp,
         1,
         6,
         6,
         {"/Filter /FlateDecode", FlateParms(1, 8), gray, bits8},
         "Flate, gray"},
        // Few colours are indexed under Flate only; few grays when at most 16.
        {"three colours, flate",
         ThreeColours,
         1,
         6,
         6,
         {"/Filter /FlateDecode", indexed_rgb, "/BitsPerComponent 2"},
         "Flate, 3 colours"},
        {"three colours, lzw",
         ThreeColours,
         1,
         5,
         5,
         {"/Filter /LZWDecode", rgb, bits8},
         "LZW, colour"},
        {"three grays, flate",
         ThreeGrays,
         1,
         6,
         6,
         {"/Filter /FlateDecode", indexed_gray, "/BitsPerComponent 2"},
         "Flate, 3 colours"},
        {"forty grays, flate",
         FortyGrays,
         1,
         6,
         6,
         {"/Filter /FlateDecode", FlateParms(1, 8), gray, bits8},
         "Flate, gray"},
        {"photo, flate",
         Pattern,
         1,
         6,
         6,
         {"/Filter /FlateDecode", FlateParms(3, 8), rgb, bits8},
         "Flate, colour"},
        // The automatic choice.
        {"auto, black and white",
         nullptr,
         0,
         7,
         2,
         {"/Filter /CCITTFaxDecode",
          "/DecodeParms << /K -1\n/BlackIs1 true\n/Columns 40\n/Rows 20\n/EndOfLine false\n"
          "/Uncompressed true\n/EncodedByteAlign false\n/EndOfBlock false\n>>",
          gray, "/BitsPerComponent 1"},
         "Group 4, black and white"},
        {"auto, drawing",
         ThreeColours,
         0,
         7,
         6,
         {"/Filter /FlateDecode", indexed_rgb, "/BitsPerComponent 2"},
         "Flate, 3 colours"},
        {"auto, gray drawing",
         FortyGrays,
         0,
         7,
         6,
         {"/Filter /FlateDecode", FlateParms(1, 8), gray, bits8},
         "Flate, gray"},
        {"auto, gray photo", GrayRamp, 0, 7, 4, {"/Filter /DCTDecode", gray, bits8}, "JPEG, gray"},
        {"auto, photo", Pattern, 0, 7, 4, {"/Filter /DCTDecode", rgb, bits8}, "JPEG, colour"},
    };
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bitmap = c.Colour == nullptr ? MakeGrayBitmap(40, 20, Checkers)
                                          : MakeColorBitmap(40, 20, c.Colour);
        TIOParams params;
        params.PdfCompression = c.Asked;
        params.PdfExactColours = c.Exact;
        const TImPdfImageData data = EncodePdfImageData(*bitmap, params, progress_);
        EXPECT_EQ(EntryTexts(data), c.Entries);
        EXPECT_EQ(params.PdfCompression, c.After);
        EXPECT_EQ(data.Description, c.Description);
        EXPECT_FALSE(progress_.AbortFlag);
        if (c.Entries.front() == "/Filter /DCTDecode") {
            EXPECT_EQ(JpegComponents(data.Bytes), c.Entries[1] == gray ? 1 : 3);
        }
    }
}

// A palette is used only where it pays for itself: 16 × 16 pixels of 255 colours would carry a
// palette of 1,532 bytes as written for 256 bytes of indices, twice the 768 bytes of the RGB
// pixels themselves.
TEST_F(PdfImageDataTest, IndexedOnlyWhereThePalettePays) {
    struct TCase {
        const char* Name;
        int Colours;
        std::uint8_t Asked;
        bool Indexed;
    };
    const TCase cases[] = {
        {"255 colours, flate", 255, 6, false},
        {"255 colours, auto", 255, 7, false},
        {"16 colours, flate", 16, 6, true}, // 98 + 128 bytes against 768
        {"16 colours, auto", 16, 7, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const int colours = c.Colours;
        auto bitmap = MakeColorBitmap(16, 16, [colours](int x, int y, std::uint8_t* rgb) {
            const int i = std::min(y * 16 + x, colours - 1) % colours;
            rgb[0] = static_cast<std::uint8_t>(i);
            rgb[1] = static_cast<std::uint8_t>(255 - i);
            rgb[2] = static_cast<std::uint8_t>(i * 7);
        });
        TIOParams params;
        params.PdfCompression = c.Asked;
        params.PdfExactColours = 1;
        const TImPdfImageData data = EncodePdfImageData(*bitmap, params, progress_);
        std::size_t written = static_cast<std::size_t>(data.Bytes.Size());
        bool indexed = false;
        for (const std::string& entry : EntryTexts(data)) {
            written += entry.size();
            indexed = indexed || entry.starts_with("/ColorSpace [/Indexed");
        }
        EXPECT_EQ(indexed, c.Indexed);
        EXPECT_EQ(data.Description,
                  c.Indexed ? "Flate, " + std::to_string(colours) + " colours" : "Flate, colour");
        if (!c.Indexed) {
            // The whole image, data and entries, is smaller than the palette alone would be.
            EXPECT_LT(written, 6u * 255u);
        }
    }
}

// Raw gray rows are the gray bytes themselves, one a pixel.
TEST_F(PdfImageDataTest, GrayRowsAreOneBytePerPixel) {
    auto bitmap = MakeColorBitmap(3, 2, [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = rgb[1] = rgb[2] = static_cast<std::uint8_t>(x * 16 + y);
    });
    params_.PdfCompression = 0;
    params_.PdfExactColours = 1;
    EXPECT_EQ(Bytes(EncodePdfImageData(*bitmap, params_, progress_).Bytes),
              (std::vector<std::uint8_t>{0x00, 0x10, 0x20, 0x01, 0x11, 0x21}));
}

} // namespace
} // namespace im
