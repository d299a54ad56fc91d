// SPDX-License-Identifier: GPL-3.0-or-later
// Netpbm files P1 to P6: plain (ASCII) and raw bitmaps, graymaps and pixmaps with any maximum
// value up to 65535.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <cstring>
#include <vector>

namespace im {

namespace {

using readers::Fail;

// Cursor over the whole file for the header and the plain samples. Number, Bit and SkipSpace check
// the length before every read; Here and Advance do not, so ReadPnm checks Remaining against the
// raw data size before it uses them.
class TPnmParser {
public:
    explicit TPnmParser(readers::TBytes data) : data_(data) {}

    // Skips white space and '#' comments (which run to the end of the line).
    void SkipSpace() {
        // A comment stops before its line end, and the next pass of the loop consumes that byte as
        // white space. Comments are therefore skipped between plain samples as well as in the
        // header.
        while (position_ < data_.size()) {
            const std::uint8_t c = data_[position_];
            if (c == '#') {
                while (position_ < data_.size() && data_[position_] != '\n' &&
                       data_[position_] != '\r') {
                    ++position_;
                }
            } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
                ++position_;
            } else {
                return;
            }
        }
    }
    // A decimal number of at most 9 digits' worth of value (below 10^9).
    bool Number(std::int64_t& value) {
        // Stops at the first non-digit without consuming it. Leading zeros are allowed: "0007"
        // gives 7. Refusing at 10^9 keeps the value far below the int64 limit.
        SkipSpace();
        const std::size_t start = position_;
        value = 0;
        while (position_ < data_.size() && data_[position_] >= '0' && data_[position_] <= '9') {
            value = value * 10 + (data_[position_] - '0');
            if (value >= 1'000'000'000) { return false; }
            ++position_;
        }
        // False when no digit was found, for example at the end of the data or at a letter.
        return position_ > start;
    }
    // One '0' or '1' of a plain bitmap (digits need no separators there).
    bool Bit(bool& value) {
        SkipSpace();
        if (position_ >= data_.size()) { return false; }
        // Consumes exactly one character, so "0110" gives four pixels without separators.
        const std::uint8_t c = data_[position_++];
        if (c != '0' && c != '1') { return false; }
        value = c == '1';
        return true;
    }
    // Takes the next byte as it is, without skipping white space or comments.
    bool Byte(std::uint8_t& value) {
        if (position_ >= data_.size()) { return false; }
        value = data_[position_++];
        return true;
    }
    std::size_t Position() const { return position_; }
    std::size_t Remaining() const { return data_.size() - position_; }
    const std::uint8_t* Here() const { return data_.data() + position_; }
    void Advance(std::size_t count) { position_ += count; }

private:
    readers::TBytes data_;
    std::size_t position_ = 0;
};

// The same set of bytes that SkipSpace skips.
bool IsSpace(std::uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

bool ReadPnm(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::vector<std::uint8_t> bytes;
    // The magic is 'P' and a digit from 1 to 6; anything else, including a file under two bytes,
    // is refused.
    if (!readers::ReadAllBytes(input, bytes) || bytes.size() < 2 || bytes[0] != 'P' ||
        bytes[1] < '1' || bytes[1] > '6') {
        return Fail(progress);
    }
    // Kinds 1 to 3 are plain text and 4 to 6 are raw. Kinds 1 and 4 are bitmaps, 2 and 5 graymaps,
    // and 3 and 6 pixmaps.
    const int kind = bytes[1] - '0';
    const bool plain = kind <= 3;
    const bool bitmap_kind = kind == 1 || kind == 4;
    const int channels = kind == 3 || kind == 6 ? 3 : 1;

    TPnmParser parser{readers::TBytes(bytes)};
    parser.Advance(2);
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Bitmaps have no maximum-value field. Starting at 1 keeps wide false for them.
    std::int64_t max_value = 1;
    if (!parser.Number(width) || !parser.Number(height)) { return Fail(progress); }
    if (!bitmap_kind && (!parser.Number(max_value) || max_value < 1 || max_value > 65535)) {
        return Fail(progress);
    }
    if (!plain) {
        // Exactly one white-space byte separates the header from raw samples.
        std::uint8_t separator = 0;
        // Read with Byte, not SkipSpace, so a first raw sample of 0x20 or '#' is kept as data and
        // not skipped.
        if (!parser.Byte(separator) || !IsSpace(separator)) { return Fail(progress); }
    }
    if (!readers::SizeAllowed(width, height)) { return Fail(progress); }
    const bool wide = max_value > 255;
    // Number keeps width and height below 10^9, so even width × height × 3 × 2 stays below the
    // int64 limit.
    const std::int64_t samples = width * height * channels;
    // Raw bitmap rows are padded to whole bytes: width 10 uses 2 bytes per row. Wide raw samples
    // take 2 bytes each.
    const std::int64_t raw_bytes =
        bitmap_kind ? (width + 7) / 8 * height : samples * (wide ? 2 : 1);
    // Raw data must be complete; plain data needs at least one byte per sample.
    const std::int64_t needed = plain ? samples : raw_bytes;
    // For plain data this is only a lower bound. Each Number or Bit call still fails on its own
    // when the data runs out.
    if (static_cast<std::int64_t>(parser.Remaining()) < needed) { return Fail(progress); }

    const TImPixelFormat format = bitmap_kind     ? pf1g
                                  : channels == 1 ? (wide ? pf16g : pf8g)
                                                  : (wide ? pfRGB48 : pf24RGB);
    if (!readers::AllocateImage(bitmap, width, height, format)) { return Fail(progress); }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    // Reports 1 bit per sample for bitmaps, 16 when the maximum value is over 255, and 8
    // otherwise.
    readers::SetImageInfo(params, w, h, bitmap_kind ? 1 : wide ? 16 : 8, channels);
    readers::StartRows(progress, h);

    // Samples are scaled to the full range of the target format: maxval 15 → ×17.
    const std::int64_t target_max = wide ? 65535 : 255;
    // Values above the maximum are clamped first. The result is rounded to the nearest value: with
    // maxval 1000 and target 65535, sample 500 gives (32767500 + 500) / 1000 = 32768.
    const auto scale = [&](std::int64_t value) {
        if (value > max_value) { value = max_value; }
        return max_value == target_max ? value : (value * target_max + max_value / 2) / max_value;
    };
    const auto row_samples = static_cast<std::size_t>(width * channels);
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        if (bitmap_kind) {
            const auto row_bytes = static_cast<std::size_t>((width + 7) / 8);
            if (plain) {
                // The row starts all white (pf1g 1 = white), and only the black pixels are
                // cleared. The padding bits stay set.
                std::memset(row, 0xFF, row_bytes);
                for (std::int32_t x = 0; x < w; ++x) {
                    bool black = false;
                    if (!parser.Bit(black)) { return Fail(progress); }
                    if (black) { readers::SetBit(row, x, false); }
                }
            } else {
                // The check on Remaining against raw_bytes covers every row, so this copy stays
                // inside the data.
                std::memcpy(row, parser.Here(), row_bytes);
                parser.Advance(row_bytes);
                readers::InvertBits(row, w); // PBM 1 = black, pf1g 1 = white
            }
        } else {
            for (std::size_t i = 0; i < row_samples; ++i) {
                std::int64_t value = 0;
                if (plain) {
                    if (!parser.Number(value)) { return Fail(progress); }
                } else if (wide) {
                    // Raw wide samples are big-endian, with the most significant byte first.
                    value = (parser.Here()[0] << 8) | parser.Here()[1];
                    parser.Advance(2);
                } else {
                    value = parser.Here()[0];
                    parser.Advance(1);
                }
                value = scale(value);
                // For 8-bit pixmaps, the index swaps red and blue within each pixel. Sample i = 0
                // (red) goes to byte 2, i = 1 stays at 1, and i = 2 (blue) goes to byte 0.
                if (wide) {
                    // pf16g and pfRGB48 are little-endian words; pfRGB48 keeps red first.
                    readers::StoreU16LE(row + 2 * i, static_cast<std::uint16_t>(value));
                } else if (channels == 3) {
                    // Red, green, blue in the file; blue, green, red in pf24RGB.
                    row[i - i % 3 + 2 - i % 3] = static_cast<std::uint8_t>(value);
                } else {
                    row[i] = static_cast<std::uint8_t>(value);
                }
            }
        }
        progress.Advance();
        // On abort, the rows from y + 1 down stay as they were allocated.
        if (progress.Aborted()) { return false; }
    }
    return true;
}

} // namespace im
