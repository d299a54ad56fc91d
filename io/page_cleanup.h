// SPDX-License-Identifier: GPL-3.0-or-later
// Straightening and black and white as one clean-up step of a page picture, the same for the
// command line's batch and the wizard's pages.
#pragma once

#include "io/batch_converter.h"

namespace im {

// Straightens the page's text (DeskewPage) when `deskew`, then makes it black and white by a
// local threshold (BinarizePage) when `black_and_white`, as one clean-up step whose note names
// what each did ("; " between, nothing for a step with nothing to say; no step when neither is
// asked for); and the recognition after it. With `black_and_white` and a `recognize`, the
// words are recognised on the gray page, straightened, before it is made black and white: the
// engine reads the gray strokes better than the thresholded ones (thin strokes of small print
// break up in 1-bit), and the 1-bit page keeps the gray page's size, so the words' boxes fit it
// as they are. Cleanup and then Recognize must be called for a page on the same thread, one
// page at a time (as the batch calls them): Recognize hands over the words Cleanup found.
struct TImPageSteps {
    TImPageCleanup Cleanup;
    TImPageRecognizer Recognize;
};
TImPageSteps MakePageSteps(bool deskew, bool black_and_white, TImPageRecognizer recognize);

} // namespace im
