// SPDX-License-Identifier: GPL-3.0-or-later
// Blank pages: a page picture with no more ink than a small share of its area, once a border
// and dust are left out (a white page, a near-white page with scanner noise, the faint mirrored
// text that shows through from the back of a sheet).
#pragma once

#include <cstdint>

namespace im {

class TImBitmap;

// What a batch does with the blank pages it finds.
enum class TImBlankPages {
    Keep, // not looked for
    Mark, // kept and named
    Skip, // left out and named
};

// The default share of ink up to which a page is blank, in parts per million of the area within
// its border: 10 ppm is 77 pixels of an A4 page at 300 dpi, less than the thinnest 10-point
// digit ("1", about 0.7 mm² of ink, 13 ppm; a page number of two digits is about twice that).
inline constexpr double kDefaultBlankThresholdPpm = 10.0;

// The ink of a page picture within its border, dust left out.
struct TImInkMeasure {
    std::int64_t InkPixels = 0;
    std::int64_t AreaPixels = 0; // the pixels within the border
    // The pixels within the border whose luminance is more than a quarter of the paper's away
    // from it, lighter or darker: few on a sheet of paper, blank or written, many on a
    // photograph, whose median is no paper at all.
    std::int64_t OffPaperPixels = 0;
    bool LooksLikePaper() const { return 10 * OffPaperPixels <= AreaPixels; }
    double PartsPerMillion() const {
        return AreaPixels > 0
                   ? 1e6 * static_cast<double>(InkPixels) / static_cast<double>(AreaPixels)
                   : 0.0;
    }
};

// Measures the ink of a pf1g, pf8g or pf24RGB picture of `dpi` pixels per inch (0 when unknown:
// the picture is taken for a page whose longer side is A4's 11.7 inches):
// - a border of 3 % of each side is left out (scanner edges, shadows of the lid);
// - a pixel is ink when its luminance is below 60 % of the paper's, the paper being the median
//   luminance within the border (at least 128): text that shows through from the back of a
//   sheet is lighter than that;
// - a group of touching ink pixels (8-connected) that fits in a square of 1/32 inch (0.8 mm)
//   is dust and left out; a 10-point digit is 2.5 mm tall.
// Counting stops once InkPixels passes `stop_above_ppm` of the area (0: counts everything).
// Any other format, or an empty picture, measures no ink.
TImInkMeasure MeasureInk(TImBitmap& page, std::int32_t dpi, double stop_above_ppm = 0.0);

// True when MeasureInk finds a picture that looks like paper (at most a tenth of it off the
// paper's level) with at most `threshold_ppm` parts per million of ink.
bool IsBlankPage(TImBitmap& page, std::int32_t dpi,
                 double threshold_ppm = kDefaultBlankThresholdPpm);

} // namespace im
