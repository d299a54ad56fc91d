// SPDX-License-Identifier: GPL-3.0-or-later
// Straightening scanned pages by the slope of their text lines.
#pragma once

#include <cstdint>
#include <string>

namespace im {

class TImBitmap;

// What the skew search found on a page picture.
struct TImSkew {
    // True when the page has text lines whose slope stands out clearly; photographs, drawings
    // and blank pages have none.
    bool Clear = false;
    // The page is straightened by turning it clockwise by this angle (a page whose lines rise
    // to the right has a positive one); 0 when not Clear.
    double Degrees = 0.0;
    // How far the best slope stands out from the worst (Leptonica's ratio of their scores); 0
    // when the page holds too little ink to measure.
    double Confidence = 0.0;
};

// The largest slope searched for, in degrees either way; a page more askew than this is left
// as it is.
inline constexpr double kSkewSearchDegrees = 7.0;
// Slopes smaller than this are not worth a turn, which softens every edge a little.
inline constexpr double kSkewTurnDegrees = 0.1;
// The confidence a slope needs to be believed.
inline constexpr double kSkewMinConfidence = 3.0;

// Searches the slope of a pf1g or pf24RGB page's text (`dpi`: its resolution, 0 when
// unknown).
TImSkew FindSkew(TImBitmap& page, std::int32_t dpi);

enum class TImDeskewOutcome {
    Turned,       // turned by Degrees
    Straight,     // its slope is below kSkewTurnDegrees: unchanged
    NoClearAngle, // no clear slope (a photograph, a blank page): unchanged
    Failed,       // another format, or not enough memory: unchanged
};

struct TImDeskewResult {
    TImDeskewOutcome Outcome = TImDeskewOutcome::Failed;
    double Degrees = 0.0; // the slope found (Clear ones only)
};

// Finds the page's slope and turns the page about its centre to straighten it, keeping its
// size and format; the corners turned in are white. pf1g pages are turned in gray and
// thresholded at mid-gray, so that their edges stay smooth.
TImDeskewResult DeskewPage(TImBitmap& page, std::int32_t dpi);

// What happened, for a progress line: "straightened by -1.25 degrees", "already straight", "not
// straightened: no clear text lines", "not straightened: not enough memory".
std::string DeskewNote(const TImDeskewResult& result);

} // namespace im
