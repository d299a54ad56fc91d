// SPDX-License-Identifier: GPL-3.0-or-later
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

// Where a picture goes on its page, in points: the paper, and the rectangle the picture fills
// measured from the paper's top-left corner.
struct TImPagePlacement {
    std::int32_t PaperWidth = 0;
    std::int32_t PaperHeight = 0;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool operator==(const TImPagePlacement&) const = default;
};

// The writers' own placement: FitToPaper in the top-left corner of the paper.
TImPagePlacement PlaceTopLeft(std::int32_t w, std::int32_t h, std::int32_t paper_w,
                              std::int32_t paper_h);

enum class TImOrientation {
    AsGiven,   // the paper as its size says
    Portrait,  // turned so that it is no wider than tall
    Landscape, // turned so that it is no taller than wide
    Automatic, // landscape for a picture wider than tall, portrait otherwise
};

// How the command line lays pictures out beyond the writers' own placement.
struct TImPageLayout {
    // The paper is the picture's size at its resolution (72 dpi when it has none) and the
    // margins; the orientation does not apply.
    bool PictureSize = false;
    TImOrientation Orientation = TImOrientation::AsGiven;
    // Blank points on every side of the picture.
    std::int32_t Margin = 0;
    // The picture in the middle of the space within the margins, instead of its top-left.
    bool Centre = false;
};

// Places a w × h picture of dpi_x × dpi_y (0: unknown, 72 is used) on paper_w × paper_h points
// as `layout` says. The default layout gives PlaceTopLeft. On a named paper the picture is
// fitted with FitToPaper within the margins; margins that leave no room are made smaller so that
// at least one point remains. A paper the picture's size holds the picture at its size in
// points, rounded (at least 1), and the margins; when a side would pass 14,400 points (200
// inches, the largest page PDF readers take) the picture is scaled down as a whole.
TImPagePlacement PlacePicture(std::int32_t w, std::int32_t h, std::int32_t dpi_x,
                              std::int32_t dpi_y, std::int32_t paper_w, std::int32_t paper_h,
                              const TImPageLayout& layout);

} // namespace im
