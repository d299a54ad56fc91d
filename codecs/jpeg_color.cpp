#include "codecs/jpeg_color.h"

#include <algorithm>

namespace im {

// Until the colour-managed rules are available these are the plain formulas of the
// pixel-format conversions (the ones they fall back to without colour management).
void CmykRowToBgr(const std::uint8_t* cmyk, std::uint8_t* bgr, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const unsigned k = cmyk[3];
        bgr[0] = static_cast<std::uint8_t>(cmyk[2] * k / 255);
        bgr[1] = static_cast<std::uint8_t>(cmyk[1] * k / 255);
        bgr[2] = static_cast<std::uint8_t>(cmyk[0] * k / 255);
    }
}

void BgrRowToCmyk(const std::uint8_t* bgr, std::uint8_t* cmyk, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x, bgr += 3, cmyk += 4) {
        const unsigned blue = bgr[0];
        const unsigned green = bgr[1];
        const unsigned red = bgr[2];
        const unsigned k = std::max({red, green, blue});
        if (k == 0) {
            cmyk[0] = cmyk[1] = cmyk[2] = 255;
            cmyk[3] = 0;
            continue;
        }
        cmyk[0] = static_cast<std::uint8_t>(red * 255 / k);
        cmyk[1] = static_cast<std::uint8_t>(green * 255 / k);
        cmyk[2] = static_cast<std::uint8_t>(blue * 255 / k);
        cmyk[3] = static_cast<std::uint8_t>(k);
    }
}

} // namespace im
