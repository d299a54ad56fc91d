// SPDX-License-Identifier: GPL-3.0-or-later
// Page pictures as Leptonica images and back: the one place the cleanup functions copy pixels
// between the two. Only the cleanup sources include this header (it brings Leptonica's).
#pragma once

#include <leptonica/allheaders.h>

#include <cstdint>
#include <memory>

namespace im {

class TImBitmap;

struct TImPixDestroy {
    void operator()(PIX* pix) const noexcept { pixDestroy(&pix); }
};
// One owned Leptonica image; empty when Leptonica could not make it.
using TImPix = std::unique_ptr<PIX, TImPixDestroy>;

// Stops Leptonica's messages on standard error ("max found at sweep edge" for a page without
// text lines): every outcome they tell of is one the caller handles and says in its own words.
// The setting is Leptonica's, for the whole process.
void QuietLeptonica();

// The page's luminance as an 8-bit image (0 black, 255 white): pf1g as 0 and 255, pf24RGB by
// the luma weights. Empty for other formats and when memory runs out.
TImPix GrayPixOf(TImBitmap& page);

// The page as Leptonica holds colour, 32 bits a pixel. Empty for formats other than pf24RGB.
TImPix ColourPixOf(TImBitmap& page);

// Replaces the page's picture by `pix` (1 bit: pf1g, Leptonica's 1 black becoming our 0; 8
// bits: pf24RGB with three equal samples; 32 bits: pf24RGB), in the page's storage location.
// False, the page unchanged, when
// memory for the new picture cannot be had or the depth is another.
[[nodiscard]] bool ReplacePageByPix(TImBitmap& page, PIX* pix);

} // namespace im
