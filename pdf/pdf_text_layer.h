// SPDX-License-Identifier: GPL-3.0-or-later
// The invisible text of a searchable page: recognised words drawn in text render mode 3 (neither
// filled nor stroked) over the picture, each scaled to the box of its printed word, in a font
// of our own that has no visible glyphs. The font is a Type 0 font over a CIDFontType2 whose
// CIDs are the characters' 16-bit codes (Identity-H, two bytes per character) and whose
// ToUnicode map gives every code back as its character, so that text extraction, search and
// copying work for any script. It is written once per document.
#pragma once

#include "params/text_layer.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace im {

class TImPDFObject;

// The font's resource name in the page resources ("/Ocr1 1 Tf").
inline constexpr std::string_view kTextLayerFontName = "Ocr1";
// The font's objects, numbered one after the other: Type 0 font, CIDFontType2, font descriptor,
// font program, ToUnicode map, CIDToGIDMap.
inline constexpr std::int32_t kTextLayerFontObjects = 6;

// The content operators of the layer in the picture's pixels (x right, y down from the top-left
// corner; the page maps them onto the drawn picture): "BT", "3 Tr", the font, one "Tm" and "Tj"
// per word, "ET". Empty when no word has a character to show.
std::string PdfTextLayerOperators(const TImTextLayer& layer);

// The TrueType program of the font: two empty glyphs (.notdef and the one every character
// shows) of kTextLayerAdvance units in an em of 1000. Always the same bytes.
std::string TextLayerFontProgram();

// The ToUnicode CMap: every two-byte code outside the surrogates D800–DFFF maps to itself.
std::string TextLayerToUnicodeMap();

// The font's objects for the numbers `first` to `first` + kTextLayerFontObjects − 1; the Type 0
// font, which the pages' resources name, is the first.
std::vector<std::unique_ptr<TImPDFObject>> MakeTextLayerFont(std::int32_t first);

} // namespace im
