// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/binarize.h"

#include "bitmap/bitmap.h"
#include "cleanup/leptonica_pix.h"
#include "cleanup/local_threshold.h"

namespace im {

// A pf1g page returns before Leptonica is touched; Failed covers a missing gray copy, a failed
// threshold and a failed replacement alike.
TImBinarizeOutcome BinarizePage(TImBitmap& page, std::int32_t dpi) {
    if (page.GetPixelFormat() == pf1g) { return TImBinarizeOutcome::AlreadyBilevel; }
    QuietLeptonica();
    const TImPix gray = GrayPixOf(page);
    if (!gray) { return TImBinarizeOutcome::Failed; }
    const TImPix bilevel = LocalThreshold(gray.get(), dpi);
    if (!bilevel || !ReplacePageByPix(page, bilevel.get())) { return TImBinarizeOutcome::Failed; }
    return TImBinarizeOutcome::Converted;
}

bool ClearPaper(TImBitmap& page, std::int32_t dpi) {
    // Only pf24RGB is accepted; a pf1g page has no gray left to clear, so it gives false like any
    // other format.
    if (page.GetPixelFormat() != pf24RGB) { return false; }
    QuietLeptonica();
    const TImPix gray = GrayPixOf(page);
    if (!gray) { return false; }
    const TImPix bilevel = LocalThreshold(gray.get(), dpi);
    if (!bilevel) { return false; }
    // Inverting the bilevel picture makes a mask of its paper pixels; setting those gray pixels to
    // 255 whitens the paper and leaves the ink in its gray.
    const TImPix paper(pixInvert(nullptr, bilevel.get()));
    if (!paper || pixSetMasked(gray.get(), paper.get(), 255) != 0) { return false; }
    return ReplacePageByPix(page, gray.get());
}

std::string BinarizeNote(TImBinarizeOutcome outcome) {
    switch (outcome) {
    case TImBinarizeOutcome::Converted:
        return "black and white by a local threshold";
    case TImBinarizeOutcome::AlreadyBilevel:
        return {};
    case TImBinarizeOutcome::Failed:
        break;
    }
    // Failed, and any value the switch does not list, get the memory note.
    return "kept in gray or colour: not enough memory";
}

} // namespace im
