// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_text_layer.h"

#include "pdf/pdf_objects.h"

#include <zlib.h>

#include <array>
#include <cmath>
#include <stdexcept>

namespace im {

namespace {

constexpr std::string_view kFontName = "OrvandelOcr";
// Hex digits of the text strings and the CMap.
constexpr std::string_view kHex = "0123456789ABCDEF";

// A TrueType table or file under construction: big-endian numbers appended one after another.
class TBigEndianBytes {
public:
    void U16(std::uint32_t value) {
        bytes_.push_back(static_cast<char>((value >> 8) & 0xFFu));
        bytes_.push_back(static_cast<char>(value & 0xFFu));
    }
    void I16(std::int32_t value) { U16(static_cast<std::uint32_t>(value) & 0xFFFFu); }
    void U32(std::uint32_t value) {
        U16(value >> 16);
        U16(value & 0xFFFFu);
    }
    void Bytes(std::string_view text) { bytes_.append(text); }
    void PadTo4() { bytes_.resize((bytes_.size() + 3) & ~std::size_t{3}, '\0'); }
    std::string& Text() { return bytes_; }

private:
    std::string bytes_;
};

// The TrueType checksum: the sum of the big-endian 32-bit words, the last one padded with zeros.
std::uint32_t TableChecksum(std::string_view bytes) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k) {
            const std::uint32_t byte =
                i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u;
            word = (word << 8) | byte;
        }
        sum += word;
    }
    return sum;
}

struct TTable {
    std::string_view Tag;
    std::string Bytes;
};

// The font's tables in tag order, as the table directory lists them.
std::array<TTable, 9> FontTables() {
    constexpr std::uint32_t kVersion1 = 0x00010000;
    constexpr std::int32_t kGlyphs = 2;
    TBigEndianBytes cmap;
    // One Windows Unicode subtable of format 4 holding only the closing segment (0xFFFF): no
    // character reaches a glyph through it; the PDF maps codes to glyphs itself.
    for (const std::uint32_t value : {0u, 1u, 3u, 1u}) {
        cmap.U16(value);
    }
    cmap.U32(12);
    for (const std::uint32_t value : {4u, 24u, 0u, 2u, 2u, 0u, 0u, 0xFFFFu, 0u, 0xFFFFu, 1u, 0u}) {
        cmap.U16(value);
    }

    TBigEndianBytes head;
    head.U32(kVersion1);
    head.U32(kVersion1);  // font revision
    head.U32(0);          // checksum adjustment, set once the whole file is known
    head.U32(0x5F0F3CF5); // magic number
    head.U16(0x000B);     // baseline and left side bearing at 0, integer sizes
    head.U16(1000);       // units per em
    for (int i = 0; i < 4; ++i) {
        head.U32(0); // created and modified: no date, so that the bytes never change
    }
    head.I16(0);
    head.I16(kTextLayerDescent);
    head.I16(kTextLayerAdvance);
    head.I16(kTextLayerAscent);
    head.U16(0); // mac style
    head.U16(6); // smallest readable size
    head.I16(2); // font direction: left to right
    head.I16(0); // short loca offsets
    head.I16(0); // glyph data format

    TBigEndianBytes hhea;
    hhea.U32(kVersion1);
    hhea.I16(kTextLayerAscent);
    hhea.I16(kTextLayerDescent);
    hhea.I16(0); // line gap
    hhea.U16(kTextLayerAdvance);
    for (int i = 0; i < 3; ++i) {
        hhea.I16(0); // side bearings and extent: the glyphs have no outline
    }
    hhea.I16(1); // caret upright
    for (int i = 0; i < 7; ++i) {
        hhea.I16(0); // caret run and offset, reserved words, metric data format
    }
    hhea.U16(kGlyphs);

    TBigEndianBytes hmtx;
    for (int glyph = 0; glyph < kGlyphs; ++glyph) {
        hmtx.U16(kTextLayerAdvance);
        hmtx.I16(0);
    }

    // Every glyph starts and ends at offset 0 of an empty glyf table: no outline at all.
    TBigEndianBytes loca;
    for (int i = 0; i <= kGlyphs; ++i) {
        loca.U16(0);
    }

    TBigEndianBytes maxp;
    maxp.U32(kVersion1);
    maxp.U16(kGlyphs);
    for (int i = 0; i < 13; ++i) {
        maxp.U16(i == 4 ? 1 : 0); // the fifth field, max zones, is 1: no twilight zone
    }

    // One name: the PostScript name (6), in UTF-16BE for Windows, US English.
    TBigEndianBytes name;
    for (const std::uint32_t value : {0u, 1u, 18u, 3u, 1u, 0x409u, 6u}) {
        name.U16(value);
    }
    name.U16(static_cast<std::uint32_t>(2 * kFontName.size()));
    name.U16(0);
    for (const char c : kFontName) {
        name.U16(static_cast<unsigned char>(c));
    }

    TBigEndianBytes post;
    post.U32(0x00030000); // version 3: no glyph names
    post.U32(0);          // italic angle
    post.I16(-100);       // underline position and thickness
    post.I16(50);
    post.U32(1); // fixed pitch
    for (int i = 0; i < 4; ++i) {
        post.U32(0); // memory needs of a downloaded font: unknown
    }

    return {{{"cmap", std::move(cmap.Text())},
             {"glyf", {}},
             {"head", std::move(head.Text())},
             {"hhea", std::move(hhea.Text())},
             {"hmtx", std::move(hmtx.Text())},
             {"loca", std::move(loca.Text())},
             {"maxp", std::move(maxp.Text())},
             {"name", std::move(name.Text())},
             {"post", std::move(post.Text())}}};
}

std::string HexCode(char16_t code) {
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = kHex[code & 0xFu];
        code = static_cast<char16_t>(code >> 4);
    }
    return text;
}

// A number of the text matrix: thousandths of a pixel are more than any viewer resolves.
std::string Rounded(double value) { return FormatPdfNumber(std::round(value * 1000.0) / 1000.0); }

// The CIDToGIDMap: every code (CID) shows glyph 1, two bytes per CID for all 65,536, deflated
// (128 KiB of "00 01" shrink to a few hundred bytes).
std::string CidToGidMap() {
    std::string map(2 * 65536, '\0');
    for (std::size_t i = 1; i < map.size(); i += 2) {
        map[i] = '\1';
    }
    uLongf size = compressBound(static_cast<uLong>(map.size()));
    std::string packed(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                  reinterpret_cast<const Bytef*>(map.data()), static_cast<uLong>(map.size()),
                  Z_BEST_COMPRESSION) != Z_OK) {
        throw std::bad_alloc();
    }
    packed.resize(size);
    return packed;
}

std::unique_ptr<TImPDFDictionaryObject>
Dictionary(std::initializer_list<std::pair<std::string_view, std::string_view>> names) {
    auto dict = std::make_unique<TImPDFDictionaryObject>();
    for (const auto& [key, value] : names) {
        dict->Add(std::string(key), std::make_unique<TImPDFNameObject>(std::string(value)));
    }
    return dict;
}

} // namespace

std::string PdfTextLayerOperators(const TImTextLayer& layer) {
    std::string text;
    for (const TImPlacedWord& word : PlaceTextLayer(layer)) {
        // The layer's y axis points down, so the text matrix turns it up again.
        text += Rounded(word.Scale) + " 0 0 " + Rounded(-word.Size) + " " +
                FormatPdfInteger(word.X) + " " + FormatPdfInteger(word.Baseline) + " Tm\n<";
        for (const char16_t code : word.Codes) {
            text += HexCode(code);
        }
        text += "> Tj\n";
    }
    if (text.empty()) { return text; }
    return "BT\n3 Tr\n/" + std::string(kTextLayerFontName) + " 1 Tf\n" + text + "ET";
}

std::string TextLayerFontProgram() {
    std::array<TTable, 9> tables = FontTables();
    TBigEndianBytes file;
    file.U32(0x00010000);
    file.U16(static_cast<std::uint32_t>(tables.size()));
    file.U16(128); // search range: 16 × the largest power of two not above 9
    file.U16(3);   // its exponent
    file.U16(16);  // range shift: 16 × 9 − 128
    std::uint32_t offset = 12 + 16 * static_cast<std::uint32_t>(tables.size());
    for (const TTable& table : tables) {
        file.Bytes(table.Tag);
        file.U32(TableChecksum(table.Bytes));
        file.U32(offset);
        file.U32(static_cast<std::uint32_t>(table.Bytes.size()));
        offset += (static_cast<std::uint32_t>(table.Bytes.size()) + 3) & ~3u;
    }
    std::size_t head_at = 0;
    for (const TTable& table : tables) {
        if (table.Tag == "head") { head_at = file.Text().size(); }
        file.Bytes(table.Bytes);
        file.PadTo4();
    }
    // The head table's checksum adjustment makes the whole file sum to 0xB1B0AFBA.
    const std::uint32_t adjustment = 0xB1B0AFBAu - TableChecksum(file.Text());
    for (std::size_t k = 0; k < 4; ++k) {
        file.Text()[head_at + 8 + k] = static_cast<char>((adjustment >> (24 - 8 * k)) & 0xFFu);
    }
    return std::move(file.Text());
}

std::string TextLayerToUnicodeMap() {
    // The ranges run over the low byte only: a bfrange may not cross a change of high byte.
    std::vector<std::string> ranges;
    for (std::uint32_t high = 0; high < 256; ++high) {
        if (high >= 0xD8 && high <= 0xDF) { continue; }
        const std::string first = HexCode(static_cast<char16_t>(high << 8));
        const std::string last = HexCode(static_cast<char16_t>((high << 8) | 0xFFu));
        ranges.push_back("<" + first + "> <" + last + "> <" + first + ">\n");
    }
    std::string text = "/CIDInit /ProcSet findresource begin\n"
                       "12 dict begin\n"
                       "begincmap\n"
                       "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                       "/CMapName /OrvandelOcr-UCS def\n"
                       "/CMapType 2 def\n"
                       "1 begincodespacerange\n"
                       "<0000> <FFFF>\n"
                       "endcodespacerange\n";
    // At most 100 ranges to a section.
    for (std::size_t start = 0; start < ranges.size(); start += 100) {
        const std::size_t count = std::min<std::size_t>(100, ranges.size() - start);
        text += FormatPdfInteger(static_cast<std::int64_t>(count)) + " beginbfrange\n";
        for (std::size_t i = start; i < start + count; ++i) {
            text += ranges[i];
        }
        text += "endbfrange\n";
    }
    text += "endcmap\n"
            "CMapName currentdict /CMapResource defineresource pop\n"
            "end\n"
            "end";
    return text;
}

std::vector<std::unique_ptr<TImPDFObject>> MakeTextLayerFont(std::int32_t first) {
    std::vector<std::unique_ptr<TImPDFObject>> objects;
    const auto ref = [first](std::int32_t k) {
        return std::make_unique<TImPDFRefObject>(first + k, 0);
    };

    auto type0 = Dictionary({{"Type", "Font"},
                             {"Subtype", "Type0"},
                             {"BaseFont", kFontName},
                             {"Encoding", "Identity-H"}});
    type0->Add("DescendantFonts", std::make_unique<TImPDFArrayObject>()).Add(ref(1));
    type0->Add("ToUnicode", ref(4));
    objects.push_back(std::move(type0));

    auto cid_font =
        Dictionary({{"Type", "Font"}, {"Subtype", "CIDFontType2"}, {"BaseFont", kFontName}});
    auto& system = cid_font->Add("CIDSystemInfo", std::make_unique<TImPDFDictionaryObject>());
    system.Add("Registry", std::make_unique<TImPDFStringObject>("Adobe"));
    system.Add("Ordering", std::make_unique<TImPDFStringObject>("Identity"));
    system.Add("Supplement", std::make_unique<TImPDFNumericObject>(0));
    cid_font->Add("FontDescriptor", ref(2));
    cid_font->Add("DW", std::make_unique<TImPDFNumericObject>(kTextLayerAdvance));
    cid_font->Add("CIDToGIDMap", ref(5));
    objects.push_back(std::move(cid_font));

    auto descriptor = Dictionary({{"Type", "FontDescriptor"}, {"FontName", kFontName}});
    // Fixed pitch (1) and symbolic (4): the glyphs stand for no standard character set.
    descriptor->Add("Flags", std::make_unique<TImPDFNumericObject>(5));
    auto& box = descriptor->Add("FontBBox", std::make_unique<TImPDFArrayObject>());
    for (const std::int32_t value : {0, kTextLayerDescent, kTextLayerAdvance, kTextLayerAscent}) {
        box.Add(std::make_unique<TImPDFNumericObject>(value));
    }
    descriptor->Add("ItalicAngle", std::make_unique<TImPDFNumericObject>(0));
    descriptor->Add("Ascent", std::make_unique<TImPDFNumericObject>(kTextLayerAscent));
    descriptor->Add("Descent", std::make_unique<TImPDFNumericObject>(kTextLayerDescent));
    descriptor->Add("CapHeight", std::make_unique<TImPDFNumericObject>(kTextLayerAscent));
    descriptor->Add("StemV", std::make_unique<TImPDFNumericObject>(80));
    descriptor->Add("FontFile2", ref(3));
    objects.push_back(std::move(descriptor));

    const std::string program = TextLayerFontProgram();
    auto font_file = std::make_unique<TImPDFStreamObject>(
        program.data(), static_cast<std::int64_t>(program.size()));
    font_file->Dict().Add(
        "Length1", std::make_unique<TImPDFNumericObject>(static_cast<double>(program.size())));
    objects.push_back(std::move(font_file));

    const std::string cmap = TextLayerToUnicodeMap();
    objects.push_back(
        std::make_unique<TImPDFStreamObject>(cmap.data(), static_cast<std::int64_t>(cmap.size())));

    const std::string map = CidToGidMap();
    auto map_stream =
        std::make_unique<TImPDFStreamObject>(map.data(), static_cast<std::int64_t>(map.size()));
    map_stream->Dict().Add("Filter", std::make_unique<TImPDFNameObject>("FlateDecode"));
    objects.push_back(std::move(map_stream));
    return objects;
}

} // namespace im
