// SPDX-License-Identifier: GPL-3.0-or-later
// Small pf24RGB and pf1g pictures built from a pixel rule, for the document writer tests, and
// the pixels a renderer should show for them.
#pragma once

#include "bitmap/bitmap.h"
#include "tests/support/ppm_image.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>

namespace im::test {

// `colour` fills rgb[0..2] with red, green, blue of pixel (x, y); stored blue, green, red.
inline std::unique_ptr<TImBitmap>
MakeColorBitmap(std::int32_t w, std::int32_t h,
                const std::function<void(int x, int y, std::uint8_t* rgb)>& colour) {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(w, h, pf24RGB));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        for (int x = 0; x < w; ++x) {
            std::uint8_t rgb[3];
            colour(x, y, rgb);
            row[3 * x] = rgb[2];
            row[3 * x + 1] = rgb[1];
            row[3 * x + 2] = rgb[0];
        }
    }
    return bitmap;
}

// `white` says which pixels are white (bit 1); the padding bits of each row are 0.
inline std::unique_ptr<TImBitmap> MakeGrayBitmap(std::int32_t w, std::int32_t h,
                                                 const std::function<bool(int x, int y)>& white) {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(w, h, pf1g));
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        std::memset(row, 0, static_cast<std::size_t>(bitmap->GetRowLen()));
        for (int x = 0; x < w; ++x) {
            if (white(x, y)) { row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8)); }
        }
    }
    return bitmap;
}

// A pf1g or pf24RGB picture whose stored bytes follow a busy rule of the position and `seed`, so
// that pages of one document differ from each other.
inline std::unique_ptr<TImBitmap> MakePatternBitmap(TImPixelFormat format, std::int32_t w,
                                                    std::int32_t h, int seed) {
    auto bitmap = std::make_unique<TImBitmap>();
    EXPECT_TRUE(bitmap->Allocate(w, h, format));
    const std::int32_t bytes = format == pf1g ? (w + 7) / 8 : w * 3;
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap->GetRow(y);
        for (std::int32_t i = 0; i < bytes; ++i) {
            row[i] = static_cast<std::uint8_t>((i * 7 + y * 13 + seed * 31) ^ (i / 5 + y / 3));
        }
    }
    return bitmap;
}

// A pf1g, pf8g or pf24RGB picture as a renderer shows it, red, green, blue; with `luminance`, as
// gray (0.299 R + 0.587 G + 0.114 B), which is what a gray JPEG of it holds.
inline TRgbImage ShownPixels(TImBitmap& bitmap, bool luminance = false) {
    TRgbImage image;
    image.Width = bitmap.GetWidth();
    image.Height = bitmap.GetHeight();
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* row = bitmap.GetRow(y);
        for (int x = 0; x < image.Width; ++x) {
            std::uint8_t rgb[3];
            if (bitmap.GetPixelFormat() == pf1g) {
                rgb[0] = rgb[1] = rgb[2] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
            } else if (bitmap.GetPixelFormat() == pf8g) {
                rgb[0] = rgb[1] = rgb[2] = row[x];
            } else {
                rgb[0] = row[3 * x + 2];
                rgb[1] = row[3 * x + 1];
                rgb[2] = row[3 * x];
            }
            if (luminance) {
                const auto luma =
                    static_cast<std::uint8_t>(0.299 * rgb[0] + 0.587 * rgb[1] + 0.114 * rgb[2]);
                rgb[0] = rgb[1] = rgb[2] = luma;
            }
            image.Pixels.insert(image.Pixels.end(), rgb, rgb + 3);
        }
    }
    return image;
}

// The picture the renderer cross-checks draw, w × h pixels: for pf1g runs of every length,
// single pixels and a white last column next to the padding bits; for lossless colour pages hard
// edges in every channel; otherwise (JPEG, judged by PSNR) smooth ramps.
inline std::unique_ptr<TImBitmap> MakeRenderPicture(TImPixelFormat format, bool lossless,
                                                    std::int32_t w, std::int32_t h) {
    if (format == pf1g) {
        return MakeGrayBitmap(w, h, [w](int x, int y) {
            return ((x * x + 3 * y) / 7 + y / 4) % 3 != 0 || x == w - 1;
        });
    }
    if (lossless) {
        return MakeColorBitmap(w, h, [](int x, int y, std::uint8_t* rgb) {
            rgb[0] = static_cast<std::uint8_t>(x * 5 + y);
            rgb[1] = static_cast<std::uint8_t>((x / 3) * 60 + y * 2);
            rgb[2] = static_cast<std::uint8_t>(x % 7 == 0 ? 255 : y * 8);
        });
    }
    return MakeColorBitmap(w, h, [](int x, int y, std::uint8_t* rgb) {
        rgb[0] = static_cast<std::uint8_t>(40 + x * 4);
        rgb[1] = static_cast<std::uint8_t>(30 + y * 6);
        rgb[2] = static_cast<std::uint8_t>(200 - x * 2 - y);
    });
}

} // namespace im::test
