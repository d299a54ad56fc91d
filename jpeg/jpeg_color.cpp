// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_color.h"

#include "bitmap/color_rules.h"

namespace im {

// The conversions of pfCMYK and pf24RGB rows: colour-managed when colour management is on and
// available, else the plain formulas.
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width) {
    ConvertRow(pfCMYK, pf24RGB, cmyk, bgr, width, TImRowContext{});
}

void BgrRowToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk, std::int32_t width) {
    ConvertRow(pf24RGB, pfCMYK, bgr, cmyk, width, TImRowContext{});
}

} // namespace im
