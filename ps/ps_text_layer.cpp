// SPDX-License-Identifier: GPL-3.0-or-later
#include "ps/ps_text_layer.h"

#include "ps/ps_writer.h"

#include <cmath>
#include <map>
#include <set>

namespace im {

namespace {

constexpr std::string_view kHex = "0123456789ABCDEF";

std::string Number(std::int64_t value) {
    std::string text;
    AppendPsNumber(text, value);
    return text;
}

std::string HexByte(std::uint32_t byte) { return {kHex[(byte >> 4) & 0xFu], kHex[byte & 0xFu]}; }

std::string FontName(std::uint32_t block) { return "/Ocr" + HexByte(block); }

void Line(std::string& text, std::string_view line) {
    text += line;
    text += kPsLineEnd;
}

// A Type 3 font for the codes of one block of 256: every glyph advances 500 thousandths of the
// size and draws nothing.
void DefineFont(std::string& text, std::uint32_t block, const std::set<std::uint32_t>& lows) {
    Line(text, FontName(block) + " 8 dict begin");
    Line(text, "/FontType 3 def");
    Line(text, "/FontMatrix [0.001 0 0 0.001 0 0] def");
    Line(text, "/FontBBox [0 " + Number(kTextLayerDescent) + " " + Number(kTextLayerAdvance) + " " +
                   Number(kTextLayerAscent) + "] def");
    Line(text, "/Encoding 256 array def");
    Line(text, "0 1 255 {Encoding exch /.notdef put} for");
    for (const std::uint32_t low : lows) {
        Line(text, "Encoding " + Number(low) + " /uni" + HexByte(block) + HexByte(low) + " put");
    }
    Line(text, "/BuildGlyph {pop pop " + Number(kTextLayerAdvance) + " 0 setcharwidth} bind def");
    Line(text, "/BuildChar {1 index /Encoding get exch get 1 index /BuildGlyph get exec} bind def");
    Line(text, "currentdict end definefont pop");
}

// A value in thousandths, divided back by the interpreter: PostScript numbers of this document
// are integers.
std::string Thousandths(double value) {
    return Number(static_cast<std::int64_t>(std::lround(value * 1000.0))) + " 1000 div";
}

} // namespace

std::string PsTextLayerLines(const TImTextLayer& layer, std::int32_t width, std::int32_t height) {
    const std::vector<TImPlacedWord> words = PlaceTextLayer(layer);
    if (words.empty() || width < 1 || height < 1) { return {}; }
    std::map<std::uint32_t, std::set<std::uint32_t>> blocks;
    for (const TImPlacedWord& word : words) {
        for (const char16_t code : word.Codes) {
            blocks[code >> 8u].insert(code & 0xFFu);
        }
    }
    std::string text;
    Line(text, "gsave");
    // From the picture's unit square to its pixels, y still down.
    Line(text, "1 " + Number(width) + " div 1 " + Number(height) + " div scale");
    for (const auto& [block, lows] : blocks) {
        DefineFont(text, block, lows);
    }
    for (const TImPlacedWord& word : words) {
        // The text turns y up again; each run of one block's codes is shown in its font.
        std::string line = "gsave " + Number(word.X) + " " + Number(word.Baseline) + " translate " +
                           Thousandths(word.Scale) + " " + Thousandths(-word.Size) +
                           " scale 0 0 moveto";
        std::uint32_t font = 0x10000;
        for (std::size_t i = 0; i < word.Codes.size(); ++i) {
            const std::uint32_t block = word.Codes[i] >> 8u;
            if (block != font) {
                line += (i == 0 ? " " : "> show ") + FontName(block) + " findfont setfont <";
                font = block;
            }
            line += HexByte(word.Codes[i] & 0xFFu);
        }
        Line(text, line + "> show grestore");
    }
    Line(text, "grestore");
    return text;
}

} // namespace im
