// SPDX-License-Identifier: GPL-3.0-or-later
// Straightening and black and white as one clean-up step of a page picture, the same for the
// command line's batch and the wizard's pages.
#pragma once

#include "io/batch_converter.h"

namespace im {

// Straightens the page's text (DeskewPage) when `deskew`, then makes it black and white by a
// local threshold (BinarizePage) when `black_and_white`; its note names what each did ("; "
// between, nothing for a step with nothing to say). Empty when neither is asked for.
TImPageCleanup MakePageCleanup(bool deskew, bool black_and_white);

} // namespace im
