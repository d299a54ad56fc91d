// SPDX-License-Identifier: GPL-3.0-or-later
// The invisible text of a searchable PostScript page: the recognised words shown over the
// picture in Type 3 fonts whose glyphs only advance, so that nothing is drawn while text
// extraction (Ghostscript's txtwrite, distillers) reads every character from its glyph name.
#pragma once

#include "params/text_layer.h"

#include <cstdint>
#include <string>

namespace im {

// The lines (each ending in CR LF) that draw the layer of a picture of `width` × `height`
// pixels, to follow the picture's data: they expect the coordinate system the picture was
// drawn in (its unit square, y down) and leave it as they found it. One font per block of 256
// character codes the page uses ("/Ocr04" for Cyrillic), each naming the characters it holds
// "uniXXXX". Empty when no word has a character to show.
std::string PsTextLayerLines(const TImTextLayer& layer, std::int32_t width, std::int32_t height);

} // namespace im
