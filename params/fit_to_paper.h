// The placement rule of both document writers.
#pragma once

#include <cstdint>

namespace im {

struct TPrintedSize {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool operator==(const TPrintedSize&) const = default;
};

// Scales a w × h picture to fit paper_w × paper_h points with its aspect ratio kept. The
// factor is the smaller of the two double quotients; each product is formed with a 64-bit
// significand and truncated, so the side that fills the paper can land one point short
// (A4, 1000 × 800 → 594 × 475). An empty side gives 0 × 0; any other 0 result becomes 1.
TPrintedSize FitToPaper(std::int32_t w, std::int32_t h, std::int32_t paper_w, std::int32_t paper_h);

} // namespace im
