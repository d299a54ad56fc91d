// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/leptonica_pix.h"

#include "bitmap/bitmap.h"

namespace im {

namespace {

// Rows of pf24RGB are blue, green, red; luma weights in thousandths, rounded.
std::uint8_t Luma(const std::uint8_t* bgr) {
    // The weights add up to 1000 and the added 500 rounds to nearest, so white (255, 255, 255)
    // gives (255000 + 500) / 1000 = 255 and the result always fits a byte.
    return static_cast<std::uint8_t>((114 * bgr[0] + 587 * bgr[1] + 299 * bgr[2] + 500) / 1000);
}

} // namespace

void QuietLeptonica() {
    // A function-local static is initialised once, so the severity is set on the first call only,
    // even when calls come from several threads at once.
    static const bool quiet = [] {
        setMsgSeverity(L_SEVERITY_NONE);
        return true;
    }();
    (void)quiet;
}

// A `depth`-bit image of the page's size whose lines `copy(row, line, width)` fills from the
// page's rows.
template <class CopyRow> TImPix PixOf(TImBitmap& page, l_int32 depth, CopyRow copy) {
    const std::int32_t width = page.GetWidth();
    const std::int32_t height = page.GetHeight();
    // The pixels are not cleared on creation, so `copy` must write each pixel of every line
    // itself.
    TImPix pix(pixCreateNoInit(width, height, depth));
    if (!pix) { return {}; }
    l_uint32* data = pixGetData(pix.get());
    const l_int32 wpl = pixGetWpl(pix.get());
    for (std::int32_t y = 0; y < height; ++y) {
        // `wpl` counts 32-bit words per line, so row y starts y * wpl words into the data; the
        // widening keeps that product from overflowing an int.
        copy(page.GetRow(y), data + static_cast<std::ptrdiff_t>(y) * wpl, width);
    }
    return pix;
}

TImPix GrayPixOf(TImBitmap& page) {
    const TImPixelFormat format = page.GetPixelFormat();
    if (format != pf1g && format != pf24RGB) { return {}; }
    return PixOf(page, 8, [format](const std::uint8_t* row, l_uint32* line, std::int32_t width) {
        for (std::int32_t x = 0; x < width; ++x) {
            // Bit x sits in byte x / 8, most significant bit first: for x = 10 that is byte 1
            // shifted right by 5. A set bit is white and becomes 255.
            const std::uint8_t value = format == pf1g
                                           ? ((row[x >> 3] >> (7 - (x & 7))) & 1) != 0 ? 255 : 0
                                           : Luma(row + 3 * static_cast<std::ptrdiff_t>(x));
            SET_DATA_BYTE(line, x, value);
        }
    });
}

TImPix ColourPixOf(TImBitmap& page) {
    if (page.GetPixelFormat() != pf24RGB) { return {}; }
    return PixOf(page, 32, [](const std::uint8_t* row, l_uint32* line, std::int32_t width) {
        for (std::int32_t x = 0; x < width; ++x) {
            const std::uint8_t* bgr = row + 3 * static_cast<std::ptrdiff_t>(x);
            // composeRGBPixel takes red, green, blue, the reverse of the row's byte order.
            composeRGBPixel(bgr[2], bgr[1], bgr[0], line + x);
        }
    });
}

bool ReplacePageByPix(TImBitmap& page, PIX* pix) {
    const l_int32 depth = pixGetDepth(pix);
    // Checked before anything is allocated, so a refused depth leaves the page as it was.
    if (depth != 1 && depth != 8 && depth != 32) { return false; }
    const std::int32_t width = pixGetWidth(pix);
    const std::int32_t height = pixGetHeight(pix);
    // Made where the page keeps its pixels (a viewer's platform bitmap stays one).
    TImBitmap result;
    if (!result.SetLocation(page.Location()) ||
        !result.Allocate(width, height, depth == 1 ? pf1g : pf24RGB) || result.IsEmpty()) {
        return false;
    }
    const l_uint32* data = pixGetData(pix);
    const l_int32 wpl = pixGetWpl(pix);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = result.GetRow(y);
        const l_uint32* line = data + static_cast<std::ptrdiff_t>(y) * wpl;
        if (depth == 1) {
            // Whole bytes, MSB the leftmost pixel in both; bits past the width are left white.
            const std::int32_t bytes = (width + 7) / 8;
            for (std::int32_t i = 0; i < bytes; ++i) {
                // Both sides pack eight pixels a byte, so whole bytes are copied; the inversion
                // turns Leptonica's 1 for black into our 0.
                row[i] = static_cast<std::uint8_t>(~GET_DATA_BYTE(line, i));
            }
            continue;
        }
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint8_t* bgr = row + 3 * static_cast<std::ptrdiff_t>(x);
            if (depth == 8) {
                // A gray value is written to all three samples.
                bgr[0] = bgr[1] = bgr[2] = static_cast<std::uint8_t>(GET_DATA_BYTE(line, x));
            } else {
                // COLOR_RED and its kin pick a channel's byte within the 32-bit pixel.
                bgr[2] = static_cast<std::uint8_t>(GET_DATA_BYTE(line + x, COLOR_RED));
                bgr[1] = static_cast<std::uint8_t>(GET_DATA_BYTE(line + x, COLOR_GREEN));
                bgr[0] = static_cast<std::uint8_t>(GET_DATA_BYTE(line + x, COLOR_BLUE));
            }
        }
    }
    // The page changes only here, after every row is filled, so each earlier return leaves it
    // untouched.
    result.MoveTo(page);
    return true;
}

} // namespace im
