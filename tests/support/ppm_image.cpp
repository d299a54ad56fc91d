// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ppm_image.h"

#include <cmath>
#include <fstream>
#include <limits>

namespace im::test {

namespace {

// Skips blanks and comments, then reads one decimal header number; -1 on error.
std::int64_t ReadHeaderNumber(std::istream& in) {
    // Skips blanks and whole comment lines, whether they come before a number or between numbers.
    while (true) {
        const int c = in.peek();
        if (c == '#') {
            std::string comment;
            std::getline(in, comment);
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            in.get();
        } else {
            break;
        }
    }
    std::int64_t value = -1;
    // A failed read gives -1, which the caller's check of <= 0 rejects.
    if (!(in >> value)) { return -1; }
    return value;
}

} // namespace

// Reads binary P4, P5 or P6 into 8-bit RGB. Any bad magic, header or short raster returns an empty
// image.
TRgbImage ReadPnm(const std::string& path, TSixteenBits sixteen_bits) {
    std::ifstream in(path, std::ios::binary);
    std::string magic(2, '\0');
    if (!in.read(magic.data(), 2) || (magic != "P6" && magic != "P5" && magic != "P4")) {
        return {};
    }
    const bool bilevel = magic == "P4";
    const std::int64_t width = ReadHeaderNumber(in);
    const std::int64_t height = ReadHeaderNumber(in);
    // P4 has no maxval field, so its samples are treated as having a maximum of 1.
    const std::int64_t maxval = bilevel ? 1 : ReadHeaderNumber(in);
    // Capping at 2^28 pixels bounds the buffers allocated below.
    if (width <= 0 || height <= 0 || maxval <= 0 || maxval > 65535 || width * height > (1 << 28)) {
        return {};
    }
    // One byte is consumed unread, because exactly one whitespace byte separates the header from
    // the raster.
    in.get(); // the single blank after the header
    const std::size_t channels = magic == "P6" ? 3 : 1;
    const std::size_t sample_bytes = maxval > 255 ? 2 : 1;
    const auto count = static_cast<std::size_t>(width * height);
    // P4 rows are padded to whole bytes, so width 10 takes 2 bytes.
    const std::size_t row_bytes = bilevel
                                      ? static_cast<std::size_t>((width + 7) / 8)
                                      : static_cast<std::size_t>(width) * channels * sample_bytes;
    std::vector<std::uint8_t> raw(row_bytes * static_cast<std::size_t>(height));
    if (!in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()))) {
        return {};
    }
    TRgbImage image;
    image.Width = static_cast<std::int32_t>(width);
    image.Height = static_cast<std::int32_t>(height);
    image.Pixels.resize(count * 3);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        const std::uint8_t* row = raw.data() + y * row_bytes;
        for (std::size_t x = 0; x < static_cast<std::size_t>(width); ++x) {
            std::uint8_t* pixel =
                image.Pixels.data() + (y * static_cast<std::size_t>(width) + x) * 3;
            for (std::size_t c = 0; c < 3; ++c) {
                // A gray sample is copied into all three channels.
                const std::size_t channel = channels == 3 ? c : 0;
                if (bilevel) {
                    // a set bit is black
                    pixel[c] = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 0 : 255;
                } else {
                    // 16-bit samples are big-endian
                    const std::uint8_t* sample = row + (x * channels + channel) * sample_bytes;
                    if (sample_bytes == 1) {
                        // Scales to 0..255 with truncation. With maxval 15, sample 15 gives 255
                        // and sample 7 gives 119.
                        pixel[c] = static_cast<std::uint8_t>(sample[0] * 255 / maxval);
                    } else if (sixteen_bits == TSixteenBits::HighByte) {
                        pixel[c] = sample[0];
                    } else {
                        // Rounds to nearest. 65535 gives 255, and 32768 gives 8388607 / 65535 =
                        // 128.
                        const std::uint32_t wide = sample[0] * 256u + sample[1];
                        pixel[c] = static_cast<std::uint8_t>((wide * 255u + 32767u) / 65535u);
                    }
                }
            }
        }
    }
    return image;
}

// Returns 0 for images of different sizes or for empty ones, and infinity for identical ones. If
// every sample is off by 1, the MSE is 1 and the result is 10 log10(65025) ≈ 48.1 dB.
double PeakSignalToNoise(const TRgbImage& a, const TRgbImage& b) {
    if (a.Width != b.Width || a.Height != b.Height || a.Pixels.size() != b.Pixels.size() ||
        a.Pixels.empty()) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = 0; i < a.Pixels.size(); ++i) {
        const double d = static_cast<double>(a.Pixels[i]) - static_cast<double>(b.Pixels[i]);
        sum += d * d;
    }
    if (sum == 0.0) { return std::numeric_limits<double>::infinity(); }
    const double mse = sum / static_cast<double>(a.Pixels.size());
    return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Scans row by row and reports only the first mismatch, as "x,y: r g b vs r g b". An empty result
// means the images match.
std::string FirstPixelDifference(const TRgbImage& a, const TRgbImage& b) {
    if (a.Width != b.Width || a.Height != b.Height) {
        return "size " + std::to_string(a.Width) + "x" + std::to_string(a.Height) + " vs " +
               std::to_string(b.Width) + "x" + std::to_string(b.Height);
    }
    for (std::int32_t y = 0; y < a.Height; ++y) {
        for (std::int32_t x = 0; x < a.Width; ++x) {
            const std::uint8_t* p = a.Pixel(x, y);
            const std::uint8_t* q = b.Pixel(x, y);
            if (p[0] != q[0] || p[1] != q[1] || p[2] != q[2]) {
                return std::to_string(x) + "," + std::to_string(y) + ": " + std::to_string(p[0]) +
                       " " + std::to_string(p[1]) + " " + std::to_string(p[2]) + " vs " +
                       std::to_string(q[0]) + " " + std::to_string(q[1]) + " " +
                       std::to_string(q[2]);
            }
        }
    }
    return {};
}

// Takes the centre pixel of each factor × factor block. With factor 3, output (1, 0) reads (4, 1).
// Leftover edge pixels are dropped, so width 10 becomes 3. The factor must be positive.
TRgbImage Subsample(const TRgbImage& image, std::int32_t factor) {
    TRgbImage result;
    result.Width = image.Width / factor;
    result.Height = image.Height / factor;
    result.Pixels.reserve(static_cast<std::size_t>(result.Width) *
                          static_cast<std::size_t>(result.Height) * 3);
    for (std::int32_t y = 0; y < result.Height; ++y) {
        for (std::int32_t x = 0; x < result.Width; ++x) {
            const std::uint8_t* p = image.Pixel(x * factor + factor / 2, y * factor + factor / 2);
            result.Pixels.insert(result.Pixels.end(), p, p + 3);
        }
    }
    return result;
}

// Nearest-neighbour enlargement: each source pixel becomes a factor × factor block.
TRgbImage Enlarge(const TRgbImage& image, std::int32_t factor) {
    TRgbImage result;
    result.Width = image.Width * factor;
    result.Height = image.Height * factor;
    result.Pixels.reserve(static_cast<std::size_t>(result.Width) *
                          static_cast<std::size_t>(result.Height) * 3);
    for (std::int32_t y = 0; y < result.Height; ++y) {
        for (std::int32_t x = 0; x < result.Width; ++x) {
            const std::uint8_t* p = image.Pixel(x / factor, y / factor);
            result.Pixels.insert(result.Pixels.end(), p, p + 3);
        }
    }
    return result;
}

} // namespace im::test
