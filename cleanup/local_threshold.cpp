// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/local_threshold.h"

#include <algorithm>

namespace im {

namespace {

constexpr std::int32_t kAssumedDpi = 300;
// Sauvola's k: how far below the local mean a pixel must be, where the paper is even, to be
// ink (t = m (1 - k (1 - s / 128))). 0.34 keeps thin strokes of light print and drops paper
// texture at the spreads scanners give.
constexpr float kSauvolaFactor = 0.34F;
// Leptonica splits the image into tiles of about this many pixels a side, overlapping by the
// window, to bound the memory of its accumulators.
constexpr std::int32_t kTileSide = 1500;

} // namespace

TImPix LocalThreshold(PIX* gray, std::int32_t dpi) {
    const std::int32_t resolution = dpi > 0 ? dpi : kAssumedDpi;
    const std::int32_t width = pixGetWidth(gray);
    const std::int32_t height = pixGetHeight(gray);
    // The half-width of the window: 25 pixels at 300 dpi, wide enough to hold the paper beside
    // a bold stroke, so that the stroke is not hollowed out.
    std::int32_t half = std::max(resolution / 12, 2);
    // Each tile must be larger than the window it slides (Leptonica refuses otherwise).
    half = std::min(half, (std::min(width, height) - 3) / 2);
    if (half < 2) { return TImPix(pixThresholdToBinary(gray, 128)); }
    const std::int32_t nx = std::max(1, std::min(width / kTileSide, (width - 1) / (2 * half + 3)));
    const std::int32_t ny =
        std::max(1, std::min(height / kTileSide, (height - 1) / (2 * half + 3)));
    PIX* bilevel = nullptr;
    if (pixSauvolaBinarizeTiled(gray, half, kSauvolaFactor, nx, ny, nullptr, &bilevel) != 0) {
        pixDestroy(&bilevel);
        return {};
    }
    return TImPix(bilevel);
}

} // namespace im
