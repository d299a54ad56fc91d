// SPDX-License-Identifier: GPL-3.0-or-later
#include "cleanup/downsample.h"

#include "bitmap/bitmap.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace im {

namespace {

// sRGB samples decoded to linear light, 0 to 1.
const std::array<float, 256>& LinearFromSample() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> values{};
        for (std::size_t i = 0; i < values.size(); ++i) {
            const double v = static_cast<double>(i) / 255.0;
            values[i] =
                static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return values;
    }();
    return table;
}

// Linear light, 0 to 1 in kLinearSteps steps, encoded as the nearest sRGB sample. The steps are
// fine enough that the darkest samples, 1/3300 apart in linear light, are told apart.
constexpr std::size_t kLinearSteps = 65535;

const std::vector<std::uint8_t>& SampleFromLinear() {
    static const std::vector<std::uint8_t> table = [] {
        std::vector<std::uint8_t> values(kLinearSteps + 1);
        for (std::size_t i = 0; i <= kLinearSteps; ++i) {
            const double v = static_cast<double>(i) / kLinearSteps;
            const double encoded =
                v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            values[i] = static_cast<std::uint8_t>(std::lround(std::clamp(encoded, 0.0, 1.0) * 255));
        }
        return values;
    }();
    return table;
}

// How source pixels along one side share themselves among the target's: source pixel i gives
// `First` of itself to target pixel `Target` and the rest to the next one. Target pixel t covers
// the source from t·n/m to (t+1)·n/m.
struct TShare {
    std::int32_t Target = 0;
    double First = 1.0;
};

std::vector<TShare> Shares(std::int32_t source, std::int32_t target) {
    std::vector<TShare> shares(static_cast<std::size_t>(source));
    std::int32_t t = 0;
    for (std::int32_t i = 0; i < source; ++i) {
        // The end of target pixel t, in source pixels: exact as a fraction, (t + 1)·n / m.
        auto end = [&](std::int32_t at) { return static_cast<double>(at + 1) * source / target; };
        while (t + 1 < target && end(t) <= i) {
            ++t;
        }
        const double first = std::min(1.0, end(t) - i);
        shares[static_cast<std::size_t>(i)] = {t, t + 1 < target ? first : 1.0};
    }
    return shares;
}

// Row `y` of `source` as one value a sample: linear light, or for pf1g the ink (1 black).
void SourceRow(TImBitmap& source, std::int32_t y, std::int32_t samples, std::vector<float>& out) {
    const std::uint8_t* row = source.GetRow(y);
    if (source.GetPixelFormat() == pf1g) {
        for (std::int32_t x = 0; x < samples; ++x) {
            out[static_cast<std::size_t>(x)] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0.0F : 1.0F;
        }
        return;
    }
    const std::array<float, 256>& linear = LinearFromSample();
    for (std::int32_t x = 0; x < samples; ++x) {
        out[static_cast<std::size_t>(x)] = linear[row[x]];
    }
}

} // namespace

bool Downsample(TImBitmap& source, std::int32_t width, std::int32_t height, TImBitmap& target) {
    const TImPixelFormat format = source.GetPixelFormat();
    const std::int32_t source_w = source.GetWidth();
    const std::int32_t source_h = source.GetHeight();
    if ((format != pf1g && format != pf8g && format != pf24RGB) || source.IsEmpty() || width < 1 ||
        height < 1 || width > source_w || height > source_h) {
        return false;
    }
    if (!target.Allocate(width, height, format)) { return false; }
    const std::int32_t channels = format == pf24RGB ? 3 : 1;
    const std::vector<TShare> across = Shares(source_w, width);
    const std::vector<TShare> down = Shares(source_h, height);
    // The area of a target pixel in source pixels, and for pf1g the ink that makes it black.
    const double fx = static_cast<double>(source_w) / width;
    const double fy = static_cast<double>(source_h) / height;
    const double area = fx * fy;
    const double black_at = area * std::min(0.5, 0.5 / std::max(fx, fy)) - 1e-9;

    const auto row_samples = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    std::vector<float> source_row(static_cast<std::size_t>(source_w) *
                                  static_cast<std::size_t>(channels));
    std::vector<double> across_row(row_samples);
    // The target row being summed and the next one.
    std::vector<double> sums(row_samples);
    std::vector<double> next_sums(row_samples);
    const std::vector<std::uint8_t>* encode = format == pf1g ? nullptr : &SampleFromLinear();
    std::int32_t target_y = 0;
    auto emit = [&]() {
        std::uint8_t* row = target.GetRow(target_y);
        if (format == pf1g) {
            std::fill(row, row + target.GetRowLen(), std::uint8_t{0});
            for (std::int32_t x = 0; x < width; ++x) {
                if (sums[static_cast<std::size_t>(x)] < black_at) {
                    row[x / 8] = static_cast<std::uint8_t>(row[x / 8] | (0x80 >> (x % 8)));
                }
            }
        } else {
            for (std::size_t i = 0; i < row_samples; ++i) {
                const double mean = std::clamp(sums[i] / area, 0.0, 1.0);
                row[i] = (*encode)[static_cast<std::size_t>(std::lround(mean * kLinearSteps))];
            }
        }
        sums.swap(next_sums);
        std::fill(next_sums.begin(), next_sums.end(), 0.0);
        ++target_y;
    };
    for (std::int32_t y = 0; y < source_h; ++y) {
        const TShare& share_y = down[static_cast<std::size_t>(y)];
        while (target_y < share_y.Target) {
            emit();
        }
        SourceRow(source, y, source_w * channels, source_row);
        std::fill(across_row.begin(), across_row.end(), 0.0);
        for (std::int32_t x = 0; x < source_w; ++x) {
            const TShare& share_x = across[static_cast<std::size_t>(x)];
            for (std::int32_t c = 0; c < channels; ++c) {
                const double value =
                    source_row[static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) +
                               static_cast<std::size_t>(c)];
                const std::size_t at =
                    static_cast<std::size_t>(share_x.Target) * static_cast<std::size_t>(channels) +
                    static_cast<std::size_t>(c);
                across_row[at] += value * share_x.First;
                if (share_x.First < 1.0) {
                    across_row[at + static_cast<std::size_t>(channels)] +=
                        value * (1.0 - share_x.First);
                }
            }
        }
        for (std::size_t i = 0; i < row_samples; ++i) {
            sums[i] += across_row[i] * share_y.First;
            if (share_y.First < 1.0) { next_sums[i] += across_row[i] * (1.0 - share_y.First); }
        }
    }
    while (target_y < height) {
        emit();
    }
    return true;
}

} // namespace im
