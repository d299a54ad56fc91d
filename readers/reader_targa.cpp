// SPDX-License-Identifier: GPL-3.0-or-later
// Truevision Targa: colour-mapped, true-colour and gray pictures, uncompressed or run-length
// encoded, stored bottom-up or top-down, left-to-right or mirrored.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <array>
#include <cstring>
#include <vector>

namespace im {

namespace {

using readers::Fail;
using readers::TBytes;

// The fixed header: id length at 0, map type at 1, image type at 2, map first, length and entry
// bits at 3 to 7, width and height at 12 and 14, depth at 16 and descriptor at 17.
constexpr std::size_t kHeaderSize = 18;

// The pixel stream: packets of raw or repeated pixels, which may cross line ends.
class TTargaPixels {
public:
    // `start` is the offset just past the header, id field and colour map. `pixel_bytes` must be
    // at most 4, the size of `value_`, which holds the pixel of a repeat packet.
    TTargaPixels(TBytes data, std::size_t start, std::size_t pixel_bytes, bool rle)
        : data_(data), position_(start), pixel_bytes_(pixel_bytes), rle_(rle) {}
    // The next `count` pixels into `out`; false when the data ends first.
    bool Next(std::uint8_t* out, std::size_t count) {
        // `left_`, `repeat_` and `value_` persist across calls. A packet begun near the end of one
        // line therefore carries on into the next call's line.
        for (std::size_t i = 0; i < count; ++i) {
            if (rle_ && left_ == 0) {
                if (position_ >= data_.size()) { return false; }
                const std::uint8_t packet = data_[position_++];
                // The low seven bits hold the count minus one, so 0x83 is a repeat packet of 4
                // pixels and 0x05 is a raw packet of 6. The pixel of a repeat packet is read once,
                // here.
                left_ = (packet & 0x7Fu) + 1;
                repeat_ = (packet & 0x80) != 0;
                if (repeat_) {
                    if (!Take(value_.data())) { return false; }
                }
            }
            // Raw packets and uncompressed data both copy each pixel through Take. Only repeat
            // packets reuse the stored value.
            if (rle_ && repeat_) {
                std::memcpy(out + i * pixel_bytes_, value_.data(), pixel_bytes_);
            } else if (!Take(out + i * pixel_bytes_)) {
                return false;
            }
            // Uncompressed streams never touch `left_`, so the packet branch above stays off for
            // them.
            if (rle_) { --left_; }
        }
        return true;
    }

private:
    bool Take(std::uint8_t* out) {
        // This compares the bytes still left instead of `position_ + pixel_bytes_`, so no sum can
        // wrap. It relies on `position_` never passing the end.
        if (data_.size() - position_ < pixel_bytes_) { return false; }
        std::memcpy(out, data_.data() + position_, pixel_bytes_);
        position_ += pixel_bytes_;
        return true;
    }

    TBytes data_;
    std::size_t position_;
    std::size_t pixel_bytes_;
    bool rle_;
    std::size_t left_ = 0;
    bool repeat_ = false;
    std::array<std::uint8_t, 4> value_{};
};

// A 15/16-bit pixel (x RRRRR GGGGG BBBBB, little-endian) widened to blue, green, red.
void Expand555(const std::uint8_t* in, std::uint8_t* bgr) {
    const std::uint16_t v = readers::LoadU16LE(in);
    // This widens five bits to eight by copying the top bits into the low ones: 31 becomes 248 | 7
    // = 255, and 16 becomes 128 | 4 = 132.
    const auto widen = [](unsigned five) {
        return static_cast<std::uint8_t>((five << 3) | (five >> 2));
    };
    // Blue sits in the low five bits. Writing blue, green, red matches the byte order of pf24RGB
    // rows, and the top bit is ignored.
    bgr[0] = widen(v & 0x1Fu);
    bgr[1] = widen((v >> 5) & 0x1Fu);
    bgr[2] = widen((v >> 10) & 0x1Fu);
}

} // namespace

bool ReadTarga(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes) || bytes.size() < kHeaderSize) {
        return Fail(progress);
    }
    const TBytes data(bytes);
    const std::uint8_t* header = data.data();
    const std::uint8_t id_length = header[0];
    const std::uint8_t map_type = header[1];
    const std::uint8_t image_type = header[2];
    const std::uint16_t map_first = readers::LoadU16LE(header + 3);
    const std::uint16_t map_length = readers::LoadU16LE(header + 5);
    const std::uint8_t map_bits = header[7];
    const std::int64_t width = readers::LoadU16LE(header + 12);
    const std::int64_t height = readers::LoadU16LE(header + 14);
    const std::uint8_t depth = header[16];
    const std::uint8_t descriptor = header[17];
    // Image types 9 to 11 are the run-length forms of types 1 to 3. For example, type 10 gives
    // kind 2, true colour.
    const bool rle = image_type >= 9;
    const std::uint8_t kind = rle ? static_cast<std::uint8_t>(image_type - 8) : image_type;

    // Targa has no signature, so the header must make sense as a whole.
    if (map_type > 1 || (kind != 1 && kind != 2 && kind != 3) || (image_type > 3 && !rle) ||
        image_type > 11) {
        return Fail(progress);
    }
    if (map_type == 1 && map_bits != 15 && map_bits != 16 && map_bits != 24 && map_bits != 32) {
        return Fail(progress);
    }
    TImPixelFormat format = pfNoFormat;
    bool has_alpha = false;
    // Colour-mapped pictures need a map and 8-bit indices. True colour of 15 to 32 bits becomes
    // pf24RGB, and gray is 8 bits or 16 bits of gray plus alpha.
    if (kind == 1 && map_type == 1 && depth == 8) {
        format = pf8p;
    } else if (kind == 2 && (depth == 15 || depth == 16 || depth == 24 || depth == 32)) {
        format = pf24RGB;
        // A 32-bit pixel counts as having alpha only when the descriptor's low four bits are
        // nonzero.
        has_alpha = depth == 32 && (descriptor & 0x0F) != 0;
    } else if (kind == 3 && (depth == 8 || depth == 16)) {
        format = pf8g;
        has_alpha = depth == 16;
    } else {
        return Fail(progress);
    }
    if (!readers::SizeAllowed(width, height)) { return Fail(progress); }

    readers::TByteReader reader(data);
    if (!reader.Seek(kHeaderSize) || !reader.Skip(id_length)) { return Fail(progress); }
    std::array<std::uint8_t, kPaletteEntries * 3> palette{};
    if (map_type == 1) {
        // Entry sizes: 15 and 16 bits take 2 bytes, 24 bits take 3 and 32 bits take 4. For 4-byte
        // entries only blue, green and red are copied.
        const std::size_t entry_bytes = (map_bits + 7u) / 8;
        for (std::size_t i = 0; i < map_length; ++i) {
            const std::uint8_t* entry = nullptr;
            if (!reader.Bytes(entry_bytes, entry)) { return Fail(progress); }
            const std::size_t index = map_first + i;
            // Entries are still consumed past the table so the reader stays in step. With
            // map_first 10, entry 0 lands at palette index 10.
            if (index >= kPaletteEntries) { continue; }
            if (entry_bytes == 2) {
                Expand555(entry, &palette[index * 3]);
            } else {
                std::memcpy(&palette[index * 3], entry, 3);
            }
        }
    }
    const std::size_t pixel_bytes = (depth + 7u) / 8;
    const std::int64_t pixels = width * height;
    // Raw data must be whole; a run packet covers at most 128 pixels with 1 + pixel_bytes bytes.
    const auto remaining = static_cast<std::int64_t>(reader.Remaining());
    // Example: 100 x 100 is 10000 pixels, so RLE data needs at least 79 bytes (79 * 128 = 10112),
    // and raw 24-bit data needs 30000. The stream still checks every read.
    if (rle ? remaining * 128 < pixels
            : remaining < pixels * static_cast<std::int64_t>(pixel_bytes)) {
        return Fail(progress);
    }

    if (!readers::AllocateImage(bitmap, width, height, format)) { return Fail(progress); }
    if (format == pf8p) { readers::SetPalette(bitmap, palette.data(), kPaletteEntries); }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    // Bits per sample are reported as 5 for 15/16-bit true colour and 8 otherwise. The channel
    // count is 3 or 4 for colour, or 1 or 2 for the others.
    readers::SetImageInfo(params, w, h, format == pf24RGB && depth <= 16 ? 5 : 8,
                          format == pf24RGB ? (has_alpha ? 4 : 3) : (has_alpha ? 2 : 1));
    readers::StartRows(progress, h);

    readers::TAlphaWriter alpha;
    if (has_alpha && !alpha.Create(bitmap)) { return Fail(progress); }
    // Descriptor bit 5 marks top-down storage and bit 4 marks right-to-left storage.
    const bool top_down = (descriptor & 0x20) != 0;
    const bool mirrored = (descriptor & 0x10) != 0;
    TTargaPixels stream(data, reader.Position(), pixel_bytes, rle);
    // One file line of pixels in file depth, reused for every row.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(w) * pixel_bytes);
    for (std::int32_t i = 0; i < h; ++i) {
        if (!stream.Next(line.data(), static_cast<std::size_t>(w))) { return Fail(progress); }
        // In bottom-up files, the first line read fills row h - 1.
        const std::int32_t y = top_down ? i : h - 1 - i;
        std::uint8_t* out = bitmap.GetRow(y);
        std::uint8_t* alpha_row = has_alpha ? alpha.Row(y) : nullptr;
        for (std::int32_t x = 0; x < w; ++x) {
            const std::uint8_t* in = line.data() + static_cast<std::size_t>(x) * pixel_bytes;
            const std::int32_t to = mirrored ? w - 1 - x : x;
            if (format == pf24RGB) {
                if (pixel_bytes == 2) {
                    Expand555(in, out + 3 * to);
                } else {
                    std::memcpy(out + 3 * to, in, 3);
                }
                // `in[3]` is only read when has_alpha is set, which needs depth 32, so four bytes
                // exist.
                if (alpha_row != nullptr) { alpha_row[to] = in[3]; }
            } else {
                // For palette and gray formats the first byte is the index or gray value. For
                // 16-bit gray, the second byte is alpha.
                out[to] = in[0];
                if (alpha_row != nullptr) { alpha_row[to] = in[1]; }
            }
        }
        if (alpha_row != nullptr) { alpha.Written(alpha_row, w); }
        progress.Advance();
        // An abort returns false without calling Fail.
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    return true;
}

} // namespace im
