// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/blank_page.h"

#include "bitmap/bitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace im {

namespace {

// The longer side of A4 in inches: the page a picture without a resolution is taken for.
constexpr double kPageInches = 11.69;

// Row `y` of a pf1g, pf8g or pf24RGB picture as luminance, 0 black to 255 white, for the
// columns [left, right).
void LuminanceRow(TImBitmap& page, std::int32_t y, std::int32_t left, std::int32_t right,
                  std::vector<std::uint8_t>& out) {
    // In pf1g the leftmost pixel is the byte's top bit and a set bit reads as white: x = 9 is byte
    // 1, mask 0x40.
    const std::uint8_t* row = page.GetRow(y);
    const TImPixelFormat format = page.GetPixelFormat();
    for (std::int32_t x = left; x < right; ++x) {
        std::uint8_t value = 0;
        if (format == pf1g) {
            value = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
        } else if (format == pf8g) {
            value = row[x];
        } else {
            // Pixels are stored blue, green, red; the weights add up to 256 and the added 128
            // rounds, so white (255, 255, 255) gives (256·255 + 128) >> 8 = 255.
            const std::uint8_t* bgr = row + 3 * static_cast<std::ptrdiff_t>(x);
            value =
                static_cast<std::uint8_t>((29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8);
        }
        // `out` is indexed from `left`, so it must hold at least right - left bytes.
        out[static_cast<std::size_t>(x - left)] = value;
    }
}

// One group of touching ink pixels: its pixel count and bounding box.
struct TGroup {
    std::int64_t Pixels = 0;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// Takes the group of `ink` (w columns, one byte a pixel, 1 = ink not yet visited) that holds
// pixel `start`, clearing it.
TGroup TakeGroup(std::vector<std::uint8_t>& ink, std::int32_t w, std::int32_t h, std::size_t start,
                 std::vector<std::size_t>& stack) {
    TGroup group;
    group.Left = group.Right = static_cast<std::int32_t>(start % static_cast<std::size_t>(w));
    group.Top = group.Bottom = static_cast<std::int32_t>(start / static_cast<std::size_t>(w));
    // Each pixel is cleared when it is pushed, so it enters the stack once and Pixels counts it
    // once; the explicit stack keeps a page-sized group from running out of call depth.
    ink[start] = 0;
    stack.assign(1, start);
    while (!stack.empty()) {
        const std::size_t at = stack.back();
        stack.pop_back();
        ++group.Pixels;
        const auto x = static_cast<std::int32_t>(at % static_cast<std::size_t>(w));
        const auto y = static_cast<std::int32_t>(at / static_cast<std::size_t>(w));
        group.Left = std::min(group.Left, x);
        group.Right = std::max(group.Right, x);
        group.Top = std::min(group.Top, y);
        group.Bottom = std::max(group.Bottom, y);
        // The 3 × 3 neighbourhood, clipped at the edges, makes groups 8-connected; the centre
        // pixel is already cleared and is skipped by the test below.
        for (std::int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, h - 1); ++ny) {
            for (std::int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, w - 1); ++nx) {
                const std::size_t next =
                    static_cast<std::size_t>(ny) * static_cast<std::size_t>(w) +
                    static_cast<std::size_t>(nx);
                if (ink[next] != 0) {
                    ink[next] = 0;
                    stack.push_back(next);
                }
            }
        }
    }
    return group;
}

} // namespace

TImInkMeasure MeasureInk(TImBitmap& page, std::int32_t dpi, double stop_above_ppm) {
    TImInkMeasure measure;
    const TImPixelFormat format = page.GetPixelFormat();
    if (page.IsEmpty() || (format != pf1g && format != pf8g && format != pf24RGB)) {
        return measure;
    }
    const std::int32_t width = page.GetWidth();
    const std::int32_t height = page.GetHeight();
    // The border is rounded down: a width of 2480 leaves 74 columns on each side and w = 2332.
    const std::int32_t border_x = width * 3 / 100;
    const std::int32_t border_y = height * 3 / 100;
    const std::int32_t w = width - 2 * border_x;
    const std::int32_t h = height - 2 * border_y;
    measure.AreaPixels = static_cast<std::int64_t>(w) * h;

    // The paper's luminance: the median within the border.
    std::vector<std::uint8_t> luminance(static_cast<std::size_t>(w));
    // Holds luminance while the histogram is built and is then overwritten with the 1/0 ink flags
    // that TakeGroup consumes.
    std::vector<std::uint8_t> ink(static_cast<std::size_t>(measure.AreaPixels));
    std::array<std::int64_t, 256> histogram{};
    for (std::int32_t y = 0; y < h; ++y) {
        LuminanceRow(page, y + border_y, border_x, border_x + w, luminance);
        std::copy(luminance.begin(), luminance.end(),
                  ink.begin() + static_cast<std::ptrdiff_t>(y) * w);
        for (const std::uint8_t value : luminance) {
            ++histogram[value];
        }
    }
    // The median is the first value at which the running count reaches half the area; the loop
    // stops at 255 at most.
    std::int32_t paper = 0;
    for (std::int64_t seen = 0; paper < 255; ++paper) {
        seen += histogram[static_cast<std::size_t>(paper)];
        if (2 * seen >= measure.AreaPixels) { break; }
    }
    paper = std::max(paper, 128);
    for (std::int32_t value = 0; value < 256; ++value) {
        // A value counts as off paper when it is more than a quarter of the paper's level away:
        // with paper 240, anything below 180.
        if (4 * std::abs(value - paper) > paper) {
            measure.OffPaperPixels += histogram[static_cast<std::size_t>(value)];
        }
    }
    // With paper 240, luminance below 144 is ink.
    const std::int32_t ink_below = paper * 6 / 10;
    for (std::uint8_t& value : ink) {
        value = value < ink_below ? 1 : 0;
    }

    // Without a resolution, the longer side is taken for 11.69 inches: 3508 pixels give 300 dpi.
    const double page_dpi =
        dpi > 0 ? dpi : static_cast<double>(std::max(width, height)) / kPageInches;
    // At 300 dpi dust is 9: a group whose bounding box is at most 9 pixels both wide and tall is
    // left out; one that is longer either way counts.
    const auto dust = std::max<std::int32_t>(1, static_cast<std::int32_t>(page_dpi / 32.0));
    // For 10 ppm of an area of 7.7 million pixels, stop is 77 pixels.
    const double stop = stop_above_ppm * static_cast<double>(measure.AreaPixels) / 1e6;
    std::vector<std::size_t> stack;
    for (std::size_t at = 0; at < ink.size(); ++at) {
        if (ink[at] == 0) { continue; }
        const TGroup group = TakeGroup(ink, w, h, at, stack);
        if (group.Right - group.Left < dust && group.Bottom - group.Top < dust) { continue; }
        measure.InkPixels += group.Pixels;
        // After the break, InkPixels is only known to exceed stop; the remaining groups are not
        // counted.
        if (stop_above_ppm > 0.0 && static_cast<double>(measure.InkPixels) > stop) { break; }
    }
    return measure;
}

bool IsBlankPage(TImBitmap& page, std::int32_t dpi, double threshold_ppm) {
    // Counting stops just above the threshold: a page of text is known not to be blank early.
    const TImInkMeasure measure = MeasureInk(page, dpi, std::max(threshold_ppm, 1e-9));
    return measure.LooksLikePaper() && measure.PartsPerMillion() <= threshold_ppm;
}

} // namespace im
