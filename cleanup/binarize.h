// SPDX-License-Identifier: GPL-3.0-or-later
// Gray and colour scans of text made black and white by a local threshold: each pixel is
// compared with the mean and spread of the paper around it (Sauvola's rule), so that a shadow
// across the page, a fold or coloured paper keeps its text where one threshold for the whole
// page would blacken the shadow or lose the text on the darker paper.
#pragma once

#include <cstdint>
#include <string>

namespace im {

class TImBitmap;

enum class TImBinarizeOutcome {
    Converted,      // the page is now pf1g
    AlreadyBilevel, // the page was pf1g and is unchanged
    Failed,         // another format, or not enough memory; the page is unchanged
};

// Makes a pf24RGB page (gray or colour) pf1g. `dpi` sizes the neighbourhood (0 when unknown:
// 300 is assumed); the same picture always gives the same bits.
TImBinarizeOutcome BinarizePage(TImBitmap& page, std::int32_t dpi);

// Prepares a pf24RGB page (gray or colour) for text recognition before it is made black and
// white: the page becomes gray, every pixel the local threshold takes for paper white, the ink
// kept in its gray. Recognition reads these strokes better
// than the 1-bit ones, where thin strokes of small print break up, and finds no shadow or
// coloured paper left to misjudge. The page keeps its size, and BinarizePage makes nearly the
// same ink of it as of the page before. False, the page unchanged, for other formats or without
// memory.
bool ClearPaper(TImBitmap& page, std::int32_t dpi);

// What happened, for a progress line: "black and white by a local threshold", "" for a page that
// was black and white already, "kept in gray or colour: not enough memory".
std::string BinarizeNote(TImBinarizeOutcome outcome);

} // namespace im
