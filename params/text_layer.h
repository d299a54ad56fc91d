// SPDX-License-Identifier: GPL-3.0-or-later
// The text recognised on a page picture, word by word, in the picture's own pixels: what the
// document writers lay under the picture as invisible, searchable text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace im {

class TImBitmap;

// One word. Coordinates are pixels of the page picture, x to the right and y down from its
// top-left corner; the box's right and bottom edges are exclusive.
struct TImTextWord {
    std::string Text; // UTF-8
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    // The baseline of the word's line where the word starts, and the height of that line from
    // its top to its baseline: the writers size the text so that capitals fill that height.
    std::int32_t Baseline = 0;
    std::int32_t Ascent = 0;
};

// The words of one page in reading order; empty when the page holds no text.
struct TImTextLayer {
    std::vector<TImTextWord> Words;
};

// Recognises the text of a page picture (pf1g or pf24RGB, `dpi` pixels per inch, 0 when
// unknown), and may turn the picture upright first. Called on the thread that encodes the page,
// for different pages at once; the same picture always gives the same words.
using TImPageRecognizer = std::function<TImTextLayer(TImBitmap& page, std::int32_t dpi)>;

// The font every text layer is drawn in: each glyph is an advance of kTextLayerAdvance with
// the ascent and descent below, in thousandths of the text size, and draws nothing.
inline constexpr std::int32_t kTextLayerAdvance = 500;
inline constexpr std::int32_t kTextLayerAscent = 800;
inline constexpr std::int32_t kTextLayerDescent = -200;

// A word as the writers draw it, in the picture's pixels: its codes (TextLayerCodes) start at
// (X, Baseline) in a text of `Size` pixels whose advances are stretched by `Scale` pixels a
// text unit, so that the word fills its box.
struct TImPlacedWord {
    std::u16string Codes;
    std::int32_t X = 0;
    std::int32_t Baseline = 0;
    double Scale = 0.0;
    double Size = 0.0;
};

// The words of the layer that have something to show (a character that is not a control
// character, a box of some width, an ascent), placed. The size makes the font's ascent the
// line's (a 40-pixel ascent: size 50); the scale makes the advances fill the box (5 characters
// are 2.5 text units wide; in 200 pixels that is a scale of 80).
std::vector<TImPlacedWord> PlaceTextLayer(const TImTextLayer& layer);

// The characters of UTF-8 `text` as the 16-bit codes the text layers show, one per character:
// a character of the Basic Multilingual Plane is its own code, any other character and every
// byte that is not part of valid UTF-8 becomes U+FFFD, and control characters (below U+0020,
// U+007F to U+009F) are left out. "Straße" → 0053 0074 0072 0061 00DF 0065.
std::u16string TextLayerCodes(std::string_view text);

} // namespace im
