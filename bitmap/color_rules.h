// Single-pixel colour rules shared by the pixel reader and the pixel-format conversions.
#pragma once

#include <cstdint>

namespace im {

// One pfCMYK pixel (C, M, Y, K, each 255 minus the ink) to blue, green, red.
void CmykPixelToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr);
// One pfCIELab pixel (L* × 2.55, signed a*, signed b*) to blue, green, red.
void LabPixelToBgr(const std::uint8_t* lab, std::uint8_t* bgr);

} // namespace im
