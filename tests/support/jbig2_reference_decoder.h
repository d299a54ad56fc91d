// SPDX-License-Identifier: GPL-3.0-or-later
// A plain JBIG2 reader for tests and fuzz targets, written from the decoding procedures of the
// standard: the segments of an embedded PDF stream, one page information segment and immediate
// generic regions coded arithmetically with template 0 (any adaptive pixels, typical prediction
// on or off), read by the MQ decoder. It computes every context from the template pixel by pixel,
// not incrementally, so that it shares no shortcut with the encoder. The cross-checks use
// poppler, Ghostscript and MuPDF.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace im::test {

struct TJbig2Page {
    std::int32_t width = 0;
    std::int32_t height = 0;
    // Rows of (width + 7) / 8 bytes as JBIG2Decode gives them to a PDF reader: 1 = white, the
    // bits past the width 0.
    std::vector<std::uint8_t> rows;
};

class TMqDecoder {
public:
    TMqDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        c_ = static_cast<std::uint32_t>(Byte(0) ^ 0xFF) << 16;
        ByteIn();
        c_ <<= 7;
        ct_ -= 7;
        a_ = 0x8000;
    }
    std::uint32_t Decode(std::uint8_t& context) {
        struct TState {
            std::uint32_t qe, nmps, nlps, swap;
        };
        static constexpr TState kStates[47] = {
            {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
            {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
            {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
            {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
            {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
            {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
            {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
            {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
            {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
            {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
            {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
            {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0}};
        std::uint32_t index = context >> 1;
        std::uint32_t mps = context & 1u;
        const TState& s = kStates[index];
        std::uint32_t d = 0;
        a_ -= s.qe;
        auto lps = [&] {
            d = 1 - mps;
            if (s.swap != 0) { mps = 1 - mps; }
            index = s.nlps;
        };
        auto more = [&] {
            d = mps;
            index = s.nmps;
        };
        if ((c_ >> 16) < a_) {
            if ((a_ & 0x8000) != 0) { return mps; }
            if (a_ < s.qe) {
                lps();
            } else {
                more();
            }
        } else {
            c_ -= a_ << 16;
            if (a_ < s.qe) {
                a_ = s.qe;
                more();
            } else {
                a_ = s.qe;
                lps();
            }
        }
        context = static_cast<std::uint8_t>(index << 1 | mps);
        do {
            if (ct_ == 0) { ByteIn(); }
            a_ <<= 1;
            c_ <<= 1;
            --ct_;
        } while ((a_ & 0x8000) == 0);
        return d;
    }

private:
    // Bytes past the end read as 0xFF, as the decoding procedure asks.
    std::uint32_t Byte(std::size_t at) const { return at < size_ ? data_[at] : 0xFFu; }
    void ByteIn() {
        if (Byte(at_) == 0xFF) {
            if (Byte(at_ + 1) > 0x8F) {
                ct_ = 8;
            } else {
                ++at_;
                c_ += 0xFE00 - (Byte(at_) << 9);
                ct_ = 7;
            }
        } else {
            ++at_;
            c_ += 0xFF00 - (Byte(at_) << 8);
            ct_ = 8;
        }
    }
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::uint32_t a_ = 0;
    std::uint32_t c_ = 0;
    std::int32_t ct_ = 0;
};

// Decodes the page of an embedded stream; nothing when a segment is not one this reader knows,
// a field is out of range or the data is cut short.
inline std::optional<TJbig2Page> DecodeJbig2(const std::vector<std::uint8_t>& stream) {
    std::size_t at = 0;
    auto u32 = [&](std::size_t p) {
        return static_cast<std::uint32_t>(stream[p]) << 24 |
               static_cast<std::uint32_t>(stream[p + 1]) << 16 |
               static_cast<std::uint32_t>(stream[p + 2]) << 8 | stream[p + 3];
    };
    std::optional<TJbig2Page> page;
    std::vector<std::uint8_t> pixels; // one byte a pixel, 1 = black
    while (at < stream.size()) {
        if (stream.size() - at < 11) { return std::nullopt; }
        const std::uint8_t flags = stream[at + 4];
        if ((flags & 0x40) != 0 || stream[at + 5] != 0 || stream[at + 6] != 1) {
            return std::nullopt; // long page association, referred-to segments, not page 1
        }
        const std::uint32_t length = u32(at + 7);
        at += 11;
        if (stream.size() - at < length) { return std::nullopt; }
        const std::size_t data = at;
        at += length;
        const std::uint32_t type = flags & 0x3Fu;
        if (type == 48) {
            if (page || length != 19) { return std::nullopt; }
            const std::uint32_t w = u32(data);
            const std::uint32_t h = u32(data + 4);
            if (w > 1u << 16 || h > 1u << 16) { return std::nullopt; }
            page.emplace();
            page->width = static_cast<std::int32_t>(w);
            page->height = static_cast<std::int32_t>(h);
            pixels.assign(std::size_t{w} * h,
                          static_cast<std::uint8_t>(stream[data + 16] >> 2 & 1));
            continue;
        }
        if ((type != 38 && type != 39) || !page || length < 18) { return std::nullopt; }
        const auto w = static_cast<std::int32_t>(u32(data));
        const auto h = static_cast<std::int32_t>(u32(data + 4));
        const auto x0 = static_cast<std::int32_t>(u32(data + 8));
        const auto y0 = static_cast<std::int32_t>(u32(data + 12));
        const std::uint8_t region = stream[data + 17];
        if (w < 0 || h < 0 || x0 != 0 || y0 != 0 || w > page->width || h > page->height ||
            (region & 0x07) != 0 || length < 26) {
            return std::nullopt; // MMR, other templates, placed regions: not ours
        }
        const bool tpgdon = (region & 0x08) != 0;
        std::int32_t at_x[4];
        std::int32_t at_y[4];
        for (std::size_t k = 0; k < 4; ++k) {
            at_x[k] = static_cast<std::int8_t>(stream[data + 18 + 2 * k]);
            at_y[k] = static_cast<std::int8_t>(stream[data + 19 + 2 * k]);
        }
        TMqDecoder mq(stream.data() + data + 26, length - 26);
        std::vector<std::uint8_t> contexts(1 << 16, 0);
        std::vector<std::uint8_t> bits(std::size_t(w) * std::size_t(h), 0);
        auto pixel = [&](std::int32_t x, std::int32_t y) -> std::uint32_t {
            if (x < 0 || x >= w || y < 0) { return 0; }
            return bits[std::size_t(y) * std::size_t(w) + std::size_t(x)];
        };
        bool ltp = false;
        for (std::int32_t y = 0; y < h; ++y) {
            if (tpgdon) {
                ltp = ltp != (mq.Decode(contexts[0x9B25]) != 0);
                if (ltp) {
                    for (std::int32_t x = 0; x < w; ++x) {
                        bits[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                            static_cast<std::uint8_t>(pixel(x, y - 1));
                    }
                    continue;
                }
            }
            for (std::int32_t x = 0; x < w; ++x) {
                // High to low: A4, (x-1..x+1, y-2), A3, A2, (x-2..x+2, y-1), A1, (x-4..x-1, y).
                std::uint32_t cx = pixel(x + at_x[3], y + at_y[3]);
                for (std::int32_t k = -1; k <= 1; ++k) {
                    cx = cx << 1 | pixel(x + k, y - 2);
                }
                cx = cx << 1 | pixel(x + at_x[2], y + at_y[2]);
                cx = cx << 1 | pixel(x + at_x[1], y + at_y[1]);
                for (std::int32_t k = -2; k <= 2; ++k) {
                    cx = cx << 1 | pixel(x + k, y - 1);
                }
                cx = cx << 1 | pixel(x + at_x[0], y + at_y[0]);
                for (std::int32_t k = -4; k <= -1; ++k) {
                    cx = cx << 1 | pixel(x + k, y);
                }
                bits[std::size_t(y) * std::size_t(w) + std::size_t(x)] =
                    static_cast<std::uint8_t>(mq.Decode(contexts[cx]));
            }
        }
        const auto combination = stream[data + 16] & 0x07;
        if (combination != 0) { return std::nullopt; }
        for (std::int32_t y = 0; y < h; ++y) {
            for (std::int32_t x = 0; x < w; ++x) {
                pixels[std::size_t(y) * std::size_t(page->width) + std::size_t(x)] |=
                    bits[std::size_t(y) * std::size_t(w) + std::size_t(x)];
            }
        }
    }
    if (!page) { return std::nullopt; }
    const std::size_t row_bytes = (std::size_t(page->width) + 7) / 8;
    page->rows.assign(row_bytes * std::size_t(page->height), 0);
    for (std::int32_t y = 0; y < page->height; ++y) {
        for (std::int32_t x = 0; x < page->width; ++x) {
            if (pixels[std::size_t(y) * std::size_t(page->width) + std::size_t(x)] == 0) {
                page->rows[std::size_t(y) * row_bytes + std::size_t(x) / 8] |=
                    static_cast<std::uint8_t>(0x80u >> (x % 8));
            }
        }
    }
    return page;
}

} // namespace im::test
