// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/fit_to_paper.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace im {

namespace {

// The resolution of a picture that names none.
constexpr double kDefaultDpi = 72.0;
// The largest side of a page, in points (200 inches).
constexpr long long kLargestPaper = 14400;

// The product is truncated toward zero, and a result of 0 becomes 1 so that no side prints as zero
// points.
std::int32_t TruncatedProduct(std::int32_t side, double factor) {
    // long double is the x87 80-bit format on x86-64: the 64-bit significand the rule needs.
    static_assert(std::numeric_limits<long double>::digits == 64,
                  "FitToPaper needs the 64-bit significand of x87 extended precision");
    const long double product = static_cast<long double>(side) * static_cast<long double>(factor);
    const auto printed = static_cast<std::int32_t>(product);
    return printed == 0 ? 1 : printed;
}

} // namespace

TPrintedSize FitToPaper(std::int32_t w, std::int32_t h, std::int32_t paper_w,
                        std::int32_t paper_h) {
    // A picture without pixels gets the default TPrintedSize.
    if (w == 0 || h == 0) { return {}; }
    const double a = static_cast<double>(paper_w) / w;
    const double b = static_cast<double>(paper_h) / h;
    // The smaller factor makes both sides fit: 1000 × 500 pixels on 595 × 842 points gives a =
    // 0.595, b = 1.684, so 595 × 297 (297.5 truncated).
    const double f = a < b ? a : b;
    return {TruncatedProduct(w, f), TruncatedProduct(h, f)};
}

TImPagePlacement PlaceTopLeft(std::int32_t w, std::int32_t h, std::int32_t paper_w,
                              std::int32_t paper_h) {
    const TPrintedSize printed = FitToPaper(w, h, paper_w, paper_h);
    // The picture sits at the paper's origin with the whole paper as its page.
    return {paper_w, paper_h, 0, 0, printed.Width, printed.Height};
}

TImPagePlacement PlacePicture(std::int32_t w, std::int32_t h, std::int32_t dpi_x,
                              std::int32_t dpi_y, std::int32_t paper_w, std::int32_t paper_h,
                              const TImPageLayout& layout) {
    // A picture without pixels keeps the paper and gets a placement of zero size.
    if (w <= 0 || h <= 0) { return {paper_w, paper_h, 0, 0, 0, 0}; }
    if (layout.PictureSize) {
        // The picture's own size in points, scaled down as a whole when a side with its margins
        // would pass the largest page.
        const auto margin = static_cast<double>(
            std::clamp<std::int64_t>(layout.Margin, 0, (kLargestPaper - 1) / 2));
        // Points from pixels: 2480 pixels at 300 dpi give 595.2 points.
        const double natural_w = w * 72.0 / (dpi_x > 0 ? dpi_x : kDefaultDpi);
        const double natural_h = h * 72.0 / (dpi_y > 0 ? dpi_y : kDefaultDpi);
        const double room = static_cast<double>(kLargestPaper) - 2 * margin;
        // The scale never passes 1, so only a picture too large for the largest page is made
        // smaller, keeping its proportions.
        const double scale = std::min({1.0, room / natural_w, room / natural_h});
        const auto side = [scale](double natural) {
            // Rounded to the nearest point and at least 1.
            return static_cast<std::int32_t>(std::max(1.0, std::round(natural * scale)));
        };
        const std::int32_t picture_w = side(natural_w);
        const std::int32_t picture_h = side(natural_h);
        const auto m = static_cast<std::int32_t>(margin);
        return {picture_w + 2 * m, picture_h + 2 * m, m, m, picture_w, picture_h};
    }
    bool turn = false;
    switch (layout.Orientation) {
    case TImOrientation::AsGiven:
        break;
    case TImOrientation::Portrait:
        turn = paper_w > paper_h;
        break;
    case TImOrientation::Landscape:
        turn = paper_w < paper_h;
        break;
    case TImOrientation::Automatic:
        // A wide picture wants wide paper and any other picture tall paper: a square picture on
        // landscape paper is turned to portrait.
        turn = w > h ? paper_w < paper_h : paper_w > paper_h;
        break;
    }
    if (turn) { std::swap(paper_w, paper_h); }
    // Margins leave at least one point for the picture.
    const std::int32_t margin =
        std::clamp(layout.Margin, 0, std::max(0, (std::min(paper_w, paper_h) - 1) / 2));
    const std::int32_t room_w = paper_w - 2 * margin;
    const std::int32_t room_h = paper_h - 2 * margin;
    const TPrintedSize printed = FitToPaper(w, h, room_w, room_h);
    TImPagePlacement placement{paper_w, paper_h, margin, margin, printed.Width, printed.Height};
    if (layout.Centre) {
        // Integer division gives any odd leftover point to the right and bottom margins.
        placement.Left = margin + (room_w - printed.Width) / 2;
        placement.Top = margin + (room_h - printed.Height) / 2;
    }
    return placement;
}

} // namespace im
