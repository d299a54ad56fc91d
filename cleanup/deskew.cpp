// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/deskew.h"

#include "bitmap/bitmap.h"
#include "cleanup/leptonica_pix.h"
#include "cleanup/local_threshold.h"

#include <charconv>
#include <cmath>
#include <numbers>

namespace im {

namespace {

// The sweep measures every kSweepStep degrees on a picture reduced kSweepReduction times, then
// a binary search refines the best step to kSearchStep on one reduced kSearchReduction times.
// Text lines of 10 to 12 points at 300 dpi lose the slope in a picture reduced four times
// (every page of the cleanup benchmark had no clear angle so), so 300 dpi is reduced twice for
// the sweep and searched at its full size; lower resolutions are measured at their full size.
// A picture that names no resolution is taken for a page 8.27 inches wide (A4; letter is 8.5):
// 2480 pixels are 300 dpi, 1240 are 150.
constexpr float kSweepStep = 0.5F;
constexpr float kSearchStep = 0.01F;

struct TReductions {
    l_int32 Sweep;
    l_int32 Search;
};

TReductions ReductionsFor(std::int32_t dpi, std::int32_t width) {
    if (dpi <= 0) { dpi = static_cast<std::int32_t>(width / 8.27); }
    if (dpi >= 500) { return {4, 2}; }
    if (dpi >= 250) { return {2, 1}; }
    return {1, 1};
}

} // namespace

TImSkew FindSkew(TImBitmap& page, std::int32_t dpi) {
    TImSkew skew;
    QuietLeptonica();
    const TImPix gray = GrayPixOf(page);
    if (!gray) { return skew; }
    const TImPix bilevel = LocalThreshold(gray.get(), dpi);
    if (!bilevel) { return skew; }
    const TReductions reductions = ReductionsFor(dpi, page.GetWidth());
    l_float32 angle = 0.0F;
    l_float32 confidence = 0.0F;
    l_float32 end_score = 0.0F;
    if (pixFindSkewSweepAndSearchScorePivot(bilevel.get(), &angle, &confidence, &end_score,
                                            reductions.Sweep, reductions.Search, 0.0F,
                                            static_cast<l_float32>(kSkewSearchDegrees), kSweepStep,
                                            kSearchStep, L_SHEAR_ABOUT_CENTER) != 0) {
        return skew;
    }
    skew.Confidence = confidence;
    // An angle at the edge of the sweep is where the search ran out, not a maximum.
    skew.Clear =
        confidence >= kSkewMinConfidence && std::abs(angle) < kSkewSearchDegrees - kSweepStep;
    if (skew.Clear) { skew.Degrees = angle; }
    return skew;
}

TImDeskewResult DeskewPage(TImBitmap& page, std::int32_t dpi) {
    TImDeskewResult result;
    const TImPixelFormat format = page.GetPixelFormat();
    if (format != pf1g && format != pf24RGB) { return result; }
    const TImSkew skew = FindSkew(page, dpi);
    if (!skew.Clear) {
        result.Outcome = TImDeskewOutcome::NoClearAngle;
        return result;
    }
    result.Degrees = skew.Degrees;
    if (std::abs(skew.Degrees) < kSkewTurnDegrees) {
        result.Outcome = TImDeskewOutcome::Straight;
        return result;
    }
    const TImPix source = format == pf1g ? GrayPixOf(page) : ColourPixOf(page);
    if (!source) { return result; }
    const auto radians = static_cast<l_float32>(skew.Degrees * std::numbers::pi / 180.0);
    TImPix turned(pixRotate(source.get(), radians, L_ROTATE_AREA_MAP, L_BRING_IN_WHITE, 0, 0));
    if (!turned) { return result; }
    if (format == pf1g) {
        turned.reset(pixThresholdToBinary(turned.get(), 128));
        if (!turned) { return result; }
    }
    if (!ReplacePageByPix(page, turned.get())) { return result; }
    result.Outcome = TImDeskewOutcome::Turned;
    return result;
}

std::string DeskewNote(const TImDeskewResult& result) {
    switch (result.Outcome) {
    case TImDeskewOutcome::Turned: {
        // Two decimals, with a point whatever the locale: "-1.25".
        char degrees[32];
        const auto end = std::to_chars(degrees, degrees + sizeof degrees, result.Degrees,
                                       std::chars_format::fixed, 2);
        return "straightened by " + std::string(degrees, end.ptr) + " degrees";
    }
    case TImDeskewOutcome::Straight:
        return "already straight";
    case TImDeskewOutcome::NoClearAngle:
        return "not straightened: no clear text lines";
    case TImDeskewOutcome::Failed:
        break;
    }
    return "not straightened: not enough memory";
}

} // namespace im
