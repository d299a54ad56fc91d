// SPDX-License-Identifier: GPL-3.0-or-later
// The per-row colour rules the JPEG adapter borrows from the pixel-format conversions: CMYK
// rows as the library delivers them (stored bytes, 255 minus ink) to blue-green-red, and back.
#pragma once

#include <cstdint>

namespace im {

void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width);
void BgrRowToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk, std::int32_t width);

} // namespace im
