// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/page_picture.h"

#include "bitmap/bitmap.h"

#include <cstdint>

namespace im {

namespace {

// C·a + 255·(255 − a), divided by 255 and rounded: 0 over white at alpha 128 → 127.
std::uint8_t OverWhite(std::uint32_t sample, std::uint32_t alpha) {
    return static_cast<std::uint8_t>((sample * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

// Calls blend(row, alpha row, width) for every row of the picture.
template <class Blend> void BlendRows(TImBitmap& bitmap, TImBitmap& alpha, Blend blend) {
    const std::int32_t width = bitmap.GetWidth();
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        const std::uint8_t* coverage = alpha.GetRow(y);
        if (row != nullptr && coverage != nullptr) { blend(row, coverage, width); }
    }
}

void BlendColourRow(std::uint8_t* row, const std::uint8_t* coverage, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x) {
        const std::uint32_t a = coverage[x];
        if (a == 255) { continue; }
        std::uint8_t* pixel = row + 3 * static_cast<std::size_t>(x);
        for (int c = 0; c < 3; ++c) {
            pixel[c] = OverWhite(pixel[c], a);
        }
    }
}

// A black pixel over white comes out 255·(1 − a): black (below 128) from alpha 128 on.
void BlendBilevelRow(std::uint8_t* row, const std::uint8_t* coverage, std::int32_t width) {
    for (std::int32_t x = 0; x < width; ++x) {
        if (coverage[x] < 128) {
            row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | (0x80u >> (x & 7)));
        }
    }
}

} // namespace

void CompositeOntoWhite(TImBitmap& bitmap) {
    if (!bitmap.HasAlphaChannel()) { return; }
    if (bitmap.IsEmpty()) {
        bitmap.RemoveAlphaChannel(false, 0);
        return;
    }
    const TImPixelFormat format = bitmap.GetPixelFormat();
    if (format != pf1g && format != pf24RGB) {
        // The conversion keeps the alpha channel.
        bitmap.SetPixelFormat(pf24RGB);
        if (bitmap.GetPixelFormat() != pf24RGB || bitmap.IsEmpty() || !bitmap.HasAlphaChannel()) {
            bitmap.RemoveAlphaChannel(false, 0);
            return;
        }
    }
    TImBitmap& alpha = *bitmap.GetAlphaChannel();
    // The channel is dropped below: nothing needs to go back to a file-backed channel.
    alpha.Access = kAccessRead;
    if (bitmap.GetPixelFormat() == pf1g) {
        BlendRows(bitmap, alpha, BlendBilevelRow);
    } else {
        BlendRows(bitmap, alpha, BlendColourRow);
    }
    bitmap.RemoveAlphaChannel(false, 0);
}

bool MakePagePicture(TImBitmap& bitmap) {
    CompositeOntoWhite(bitmap);
    const TImPixelFormat format = bitmap.GetPixelFormat();
    if (format != pf24RGB && format != pf1g) { bitmap.SetPixelFormat(pf24RGB); }
    return !bitmap.IsEmpty();
}

} // namespace im
