// SPDX-License-Identifier: GPL-3.0-or-later
// BMP, DIB and RLE files: the Windows and OS/2 bitmap headers, colour tables, RLE4/RLE8 and
// bit-field pixels. The DIB decoder is shared with the icon reader.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace im {

namespace {

using readers::Fail;
using readers::TByteReader;
using readers::TBytes;

// Values of the header's compression field. Codes 4 and 5 (embedded JPEG and PNG) and any unknown
// value fall to the default refusal at the end of ParseHeader.
constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitFields = 3;
constexpr std::uint32_t kBiAlphaBitFields = 6;

// One colour channel of a bit-field pixel: where it sits and how to widen it to 8 bits.
struct TChannel {
    // Bits of the pixel that belong to this channel. A zero mask means the channel is absent, and
    // Extract then returns 0.
    std::uint32_t mask = 0;
    // Position of the mask's lowest set bit, so that (pixel & mask) >> shift gives the raw channel
    // value.
    int shift = 0;
    // Number of set bits above shift. For a contiguous mask this is the channel's width: 0x03E0
    // gives shift 5 and bits 5.
    int bits = 0;

    // Derives shift and bits from the mask. For 0x00FF0000 that is shift 16 and bits 8. An empty
    // mask keeps both at 0.
    static TChannel From(std::uint32_t mask) {
        TChannel channel;
        channel.mask = mask;
        if (mask != 0) {
            channel.shift = std::countr_zero(mask);
            channel.bits = std::popcount(mask >> channel.shift);
        }
        return channel;
    }
    // Widens the raw value to 8 bits in one of three ways. Wide channels keep their top 8 bits: a
    // 10-bit 1023 shifted right by 2 gives 255. Channels of 4 to 7 bits replicate their bits.
    // Narrower channels scale with rounding: a 2-bit value of 2 gives (510 + 1) / 3 = 170.
    std::uint8_t Extract(std::uint32_t pixel) const {
        if (bits == 0) { return 0; }
        const std::uint32_t value = (pixel & mask) >> shift;
        if (bits >= 8) { return static_cast<std::uint8_t>(value >> (bits - 8)); }
        if (bits >= 4) {
            // Bit replication, as displays widen 5-6-5: 31 → 255, 16 → 132.
            return static_cast<std::uint8_t>((value << (8 - bits)) | (value >> (2 * bits - 8)));
        }
        // Largest raw value for this width, used as the divisor so that the top value maps to
        // exactly 255.
        const std::uint32_t max = (1u << bits) - 1;
        return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
    }
};

// The information header, normalised: height is always positive, and top_down records the sign it
// had. For icons, height is already halved to the XOR bitmap.
struct TDibHeader {
    std::int64_t width = 0;
    std::int64_t height = 0; // of the picture (the XOR bitmap of an icon)
    bool top_down = false;
    std::uint32_t bit_count = 0;
    // Stays kBiRgb for OS/2 core headers, which have no compression field.
    std::uint32_t compression = kBiRgb;
    // A value of 0 means the full table of 2^bit_count entries, as DecodeDib reads it.
    std::uint32_t colours_used = 0;
    std::int32_t x_ppm = 0;
    std::int32_t y_ppm = 0;
    // Filled only for bit-field compressions. DecodeDib substitutes defaults when has_masks is
    // false.
    std::uint32_t masks[4] = {}; // red, green, blue, alpha
    bool has_masks = false;
    // Size of one colour table entry: 4 (blue, green, red, reserved) for Windows headers and 3 for
    // the OS/2 core header.
    std::size_t palette_entry_size = 4;
};

// Reads the information header at the reader's position and leaves the reader just after it, or
// after the masks that follow a 40-byte header. It then accepts only the compression and depth
// pairs handled below. A false return leaves header partly filled.
bool ParseHeader(TByteReader& reader, const readers::TDibOptions& options, TDibHeader& header) {
    std::uint32_t header_size = 0;
    if (!reader.U32LE(header_size)) { return false; }
    if (header_size == 12) {
        // OS/2 1.x core header: 16-bit sizes, 3-byte colour table entries.
        std::uint16_t w = 0;
        std::uint16_t h = 0;
        std::uint16_t planes = 0;
        std::uint16_t bits = 0;
        if (!reader.U16LE(w) || !reader.U16LE(h) || !reader.U16LE(planes) || !reader.U16LE(bits)) {
            return false;
        }
        header.width = w;
        header.height = h;
        header.bit_count = bits;
        header.palette_entry_size = 3;
    } else if (header_size >= 16 && header_size <= 124) {
        const std::uint8_t* fields = nullptr;
        // Header sizes 16 to 124 are copied into a zeroed 120-byte buffer. Fields past the end of
        // a short header therefore read as 0: a 16-byte header yields compression kBiRgb and
        // colours_used 0.
        if (!reader.Bytes(header_size - 4, fields)) { return false; }
        std::uint8_t full[120] = {};
        std::memcpy(full, fields, header_size - 4);
        // The width is read as signed 32 bits, so a negative stored width stays negative and is
        // refused later by SizeAllowed.
        header.width = static_cast<std::int32_t>(readers::LoadU32LE(full));
        const auto height = static_cast<std::int32_t>(readers::LoadU32LE(full + 4));
        header.bit_count = readers::LoadU16LE(full + 10);
        header.compression = readers::LoadU32LE(full + 12);
        header.x_ppm = static_cast<std::int32_t>(readers::LoadU32LE(full + 20));
        header.y_ppm = static_cast<std::int32_t>(readers::LoadU32LE(full + 24));
        header.colours_used = readers::LoadU32LE(full + 28);
        // OS/2 2.x (64-byte header) uses 3 and 4 for Huffman and RLE24, which we do not read.
        if (header_size == 64 && header.compression >= kBiBitFields) { return false; }
        // Icons are never treated as top-down. For them a negative height only loses its sign.
        header.top_down = height < 0 && !options.icon;
        // The negation is done in 64 bits, so a height of INT32_MIN becomes 2147483648 instead of
        // overflowing.
        header.height = height < 0 ? -static_cast<std::int64_t>(height) : height;
        if (header.compression == kBiBitFields || header.compression == kBiAlphaBitFields) {
            header.has_masks = true;
            // Version 2 and later headers (52 bytes and up) carry the red, green and blue masks at
            // header offsets 40, 44 and 48. Headers of 56 bytes and up also carry alpha at offset
            // 52.
            if (header_size >= 52) {
                for (int i = 0; i < 3; ++i) {
                    header.masks[i] = readers::LoadU32LE(full + 36 + 4 * i);
                }
                if (header_size >= 56) { header.masks[3] = readers::LoadU32LE(full + 48); }
            } else {
                // The masks follow a 40-byte header.
                const int count = header.compression == kBiAlphaBitFields ? 4 : 3;
                for (int i = 0; i < count; ++i) {
                    if (!reader.U32LE(header.masks[i])) { return false; }
                }
            }
        }
    } else {
        return false;
    }
    // An icon's stored height covers both the XOR bitmap and the AND mask. A 32×32 icon states 64,
    // and the picture is 32.
    if (options.icon) { header.height /= 2; }
    // RLE is accepted only bottom-up and only with its own depth (8 for RLE8, 4 for RLE4). Bit
    // fields are accepted only with 16 or 32 bits.
    switch (header.compression) {
    case kBiRgb:
        break;
    case kBiRle8:
        if (header.bit_count != 8 || header.top_down) { return false; }
        break;
    case kBiRle4:
        if (header.bit_count != 4 || header.top_down) { return false; }
        break;
    case kBiBitFields:
    case kBiAlphaBitFields:
        if (header.bit_count != 16 && header.bit_count != 32) { return false; }
        break;
    default:
        return false; // embedded JPEG or PNG, Huffman, and unknown schemes
    }
    // Any other depth, including 0 and 2, is refused.
    switch (header.bit_count) {
    case 1:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32:
        return true;
    default:
        return false;
    }
}

// Where the decoded rows go: file row i (0 = first stored) to its bitmap row.
class TRowSink {
public:
    // Holds references only. The sink must not outlive the bitmap, header and progress it was
    // built from.
    TRowSink(TImBitmap& bitmap, const TDibHeader& header, IOProgress& progress)
        : bitmap_(bitmap), header_(header), progress_(progress) {}
    // Bottom-up files store the last picture row first. With height 4, file row 0 goes to bitmap
    // row 3 and file row 3 to row 0.
    std::int32_t TargetRow(std::int64_t file_row) const {
        return static_cast<std::int32_t>(header_.top_down ? file_row
                                                          : header_.height - 1 - file_row);
    }
    std::uint8_t* Row(std::int64_t file_row) { return bitmap_.GetRow(TargetRow(file_row)); }
    // False when the operation was aborted from outside.
    bool RowDone() {
        // Each call accounts for one row of the count given to StartRows.
        progress_.Advance();
        return !progress_.Aborted();
    }

private:
    TImBitmap& bitmap_;
    const TDibHeader& header_;
    IOProgress& progress_;
};

// RLE4 and RLE8: runs, absolute blocks, line ends, deltas and the end-of-bitmap code. Every
// step consumes input, so the loop ends with the data. Pixels never written stay index 0.
bool DecodeRle(TByteReader& reader, const TDibHeader& header, TRowSink& sink) {
    // Rows are gathered in line and copied to the bitmap on flush. Writes past the right edge
    // never reach the bitmap.
    const auto width = static_cast<std::size_t>(header.width);
    const bool rle4 = header.compression == kBiRle4;
    std::vector<std::uint8_t> line(width, 0);
    std::int64_t y = 0;
    std::size_t x = 0;
    // Copies the finished row to its bitmap row, clears the buffer for the next row and moves to
    // column 0. The returned false means the operation was aborted.
    const auto flush = [&]() {
        std::memcpy(sink.Row(y), line.data(), width);
        std::fill(line.begin(), line.end(), std::uint8_t{0});
        ++y;
        x = 0;
        return sink.RowDone();
    };
    // Columns past the width are dropped but still counted, so a run that overshoots does not wrap
    // onto the next row.
    const auto put = [&](std::uint8_t index) {
        if (x < width) { line[x] = index; }
        ++x;
    };
    while (y < header.height) {
        std::uint8_t count = 0;
        std::uint8_t value = 0;
        // Running out of data ends the decoding without failing; the loop at the end fills the
        // remaining rows.
        if (!reader.U8(count) || !reader.U8(value)) { break; } // no end code: the rest is 0
        // An encoded run repeats value count times. RLE4 alternates the high and low nibbles:
        // count 5 with 0x12 gives 1, 2, 1, 2, 1.
        if (count > 0) {
            for (int i = 0; i < count; ++i) {
                put(rle4 ? static_cast<std::uint8_t>(i % 2 == 0 ? value >> 4 : value & 0x0F)
                         : value);
            }
            continue;
        }
        if (value == 0) { // end of line
            if (!flush()) { return false; }
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            std::uint8_t dx = 0;
            std::uint8_t dy = 0;
            if (!reader.U8(dx) || !reader.U8(dy)) { break; }
            // The target column is taken before flushing, because flush resets x. From x 3, a
            // delta of dx 2 and dy 1 flushes one row and resumes at column 5.
            const std::size_t new_x = x + dx;
            // The y bound stops a large dy at the last row instead of writing past the bitmap.
            for (int i = 0; i < dy && y < header.height; ++i) {
                if (!flush()) { return false; }
            }
            x = new_x;
        } else { // absolute block of `value` pixels, padded to a 16-bit boundary
            // RLE4 packs two pixels per byte: an absolute block of 5 pixels takes 3 bytes plus one
            // pad byte. RLE8 takes one byte per pixel, so a block of 3 also needs a pad byte.
            const std::size_t bytes = rle4 ? (value + 1u) / 2 : value;
            const std::uint8_t* data = nullptr;
            if (!reader.Bytes(bytes, data)) { return false; }
            for (int i = 0; i < value; ++i) {
                put(rle4 ? static_cast<std::uint8_t>(i % 2 == 0 ? data[i / 2] >> 4
                                                                : data[i / 2] & 0x0F)
                         : data[i]);
            }
            // A missing pad byte at the very end only ends the decoding.
            if (bytes % 2 == 1 && !reader.Skip(1)) { break; }
        }
    }
    // Rows never reached, after an end-of-bitmap code or a truncation, are still written as index
    // 0 and counted for progress.
    while (y < header.height) {
        if (!flush()) { return false; }
    }
    return true;
}

} // namespace

namespace readers {

// The data holds the whole file. header_offset is where the information header starts. A
// pixel_offset of 0 means the pixels follow the colour table, or the header when there is no
// table. The steps are: parse and size-check, read the table, check the pixel bytes, allocate,
// decode rows, then fill alpha from mask bits or an icon's AND mask.
bool DecodeDib(TBytes data, std::size_t header_offset, std::size_t pixel_offset,
               const TDibOptions& options, TImBitmap& bitmap, TIOParams& params,
               IOProgress& progress) {
    TByteReader reader(data);
    TDibHeader header;
    if (!reader.Seek(header_offset) || !ParseHeader(reader, options, header)) {
        return Fail(progress);
    }
    // SizeAllowed runs before anything is allocated or any colour table entry is read.
    if (!SizeAllowed(header.width, header.height)) { return Fail(progress); }

    // Colour table.
    std::array<std::uint8_t, kPaletteEntries * 3> palette{};
    // Counts the entries actually kept, at most kPaletteEntries.
    std::int32_t palette_count = 0;
    if (header.bit_count <= 8) {
        // A colours_used of 0 means the full table for the depth: 256 entries for 8 bits and 2 for
        // 1 bit.
        const std::uint32_t wanted =
            header.colours_used != 0 ? header.colours_used : 1u << header.bit_count;
        // A stated count larger than the remaining data is cut to what is there instead of
        // failing.
        const std::size_t available = reader.Remaining() / header.palette_entry_size;
        const std::size_t stored = std::min<std::size_t>(wanted, available);
        for (std::size_t i = 0; i < stored; ++i) {
            const std::uint8_t* entry = nullptr;
            if (!reader.Bytes(header.palette_entry_size, entry)) { return Fail(progress); }
            // Entries past kPaletteEntries are consumed but dropped. Each kept entry is copied in
            // the file's blue, green, red order, the order SetPalette takes.
            if (i < kPaletteEntries) {
                std::memcpy(&palette[i * 3], entry, 3);
                palette_count = static_cast<std::int32_t>(i + 1);
            }
        }
        // A palette picture with no table entries at all is refused.
        if (palette_count == 0) { return Fail(progress); }
    } else if (header.compression == kBiRgb && header.colours_used > 0 &&
               header.colours_used <= 256) {
        // True-colour files may carry a colour table for displays with palettes: skip it.
        (void)reader.Skip(std::min<std::size_t>(reader.Remaining(),
                                                header.colours_used * header.palette_entry_size));
    }
    // A stated pixel offset overrides the position after the table, so gaps or reordered data in
    // the file are honoured.
    if (pixel_offset != 0 && !reader.Seek(pixel_offset)) { return Fail(progress); }

    const auto width = static_cast<std::int32_t>(header.width);
    const auto height = static_cast<std::int32_t>(header.height);
    // Rows are padded to 4 bytes. Width 10 at 24 bits gives (240 + 31) / 32 × 4 = 32 bytes.
    const std::int64_t stride = (header.width * header.bit_count + 31) / 32 * 4;
    const bool rle = header.compression == kBiRle4 || header.compression == kBiRle8;
    // The stored length of RLE data is not known in advance, so only uncompressed pictures can be
    // checked here. Those are then read directly from data with no further bounds checks.
    if (!rle && stride * header.height > static_cast<std::int64_t>(reader.Remaining())) {
        return Fail(progress); // truncated: refuse before allocating
    }

    // Black and white 1-bit pictures stay 1-bit; a white-then-black table is inverted.
    const auto is_colour = [&](int index, std::uint8_t value) {
        // A table entry counts as gray when blue, green and red all equal value.
        return palette[index * 3] == value && palette[index * 3 + 1] == value &&
               palette[index * 3 + 2] == value;
    };
    bool one_bit = false;
    bool invert = false;
    // Only a pure black and white table keeps the packed bits. Any other two-colour table becomes
    // pf8p with one index per byte.
    if (header.bit_count == 1 && palette_count >= 2) {
        if (is_colour(0, 0) && is_colour(1, 255)) {
            one_bit = true;
        } else if (is_colour(0, 255) && is_colour(1, 0)) {
            one_bit = invert = true;
        }
    }

    // Default masks when the header has none: 5-5-5 for 16 bits and 8-8-8 for 32 bits. Only icons
    // take the top byte of a 32-bit pixel as alpha by default.
    std::uint32_t masks[4] = {};
    if (header.has_masks) {
        std::copy(std::begin(header.masks), std::end(header.masks), masks);
    } else if (header.bit_count == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else if (header.bit_count == 32) {
        masks[0] = 0xFF0000, masks[1] = 0xFF00, masks[2] = 0xFF;
        if (options.icon) { masks[3] = 0xFF000000; }
    }
    const TChannel red = TChannel::From(masks[0]);
    const TChannel green = TChannel::From(masks[1]);
    const TChannel blue = TChannel::From(masks[2]);
    const TChannel alpha = TChannel::From(masks[3]);

    // Every depth above 8 becomes pf24RGB, so 16- and 32-bit pictures are widened to 8 bits per
    // channel.
    const TImPixelFormat format = header.bit_count > 8 ? pf24RGB : one_bit ? pf1g : pf8p;
    if (!AllocateImage(bitmap, width, height, format)) { return Fail(progress); }
    if (format == pf8p) { SetPalette(bitmap, palette.data(), palette_count); }
    // Alpha comes only from an alpha mask. A 16-bit picture with default masks has none.
    const bool has_alpha = header.bit_count >= 16 && alpha.bits > 0;
    // Bits per sample is the palette depth for indexed pictures and 8 otherwise. Samples per pixel
    // is 1, 3, or 4 with alpha.
    SetImageInfo(params, width, height,
                 header.bit_count <= 8 ? static_cast<std::int32_t>(header.bit_count) : 8,
                 header.bit_count <= 8 ? 1
                 : has_alpha           ? 4
                                       : 3);
    // A resolution is reported only when both values are positive.
    if (header.x_ppm > 0 && header.y_ppm > 0) {
        SetDpiFromPixelsPerMetre(params, header.x_ppm, header.y_ppm);
    }
    StartRows(progress, height);
    TRowSink sink(bitmap, header, progress);

    // RLE pictures take no alpha pass, because RLE depths are 4 and 8 and icons with RLE have no
    // mask read here.
    if (rle) {
        if (!DecodeRle(reader, header, sink)) { return Fail(progress); }
        return !progress.Aborted();
    }

    // Offset of the first stored row. Every row is reached as pixels_start + row × stride, inside
    // the bytes checked at the truncation test.
    const std::size_t pixels_start = reader.Position();
    const TBytes all = reader.Data();
    const auto stored_row = [&](std::int64_t file_row) {
        return all.data() + pixels_start + static_cast<std::size_t>(file_row * stride);
    };
    for (std::int64_t y = 0; y < header.height; ++y) {
        const std::uint8_t* in = stored_row(y);
        // The sink maps the file row to its bitmap row, so bottom-up files come out upright.
        std::uint8_t* out = sink.Row(y);
        switch (header.bit_count) {
        case 1:
            if (one_bit) {
                // Packed 1-bit rows need (width + 7) / 8 bytes: 10 pixels take 2.
                std::memcpy(out, in, static_cast<std::size_t>((width + 7) / 8));
                if (invert) { InvertBits(out, width); }
            } else {
                // Spreads each bit into one byte, so the pf8p bitmap holds index 0 or 1.
                UnpackSamples(in, 1, width, out);
            }
            break;
        case 4:
        case 8:
            UnpackSamples(in, static_cast<std::int32_t>(header.bit_count), width, out);
            for (std::int32_t x = 0; x < width; ++x) {
                // Indexes past the table show its first colour rather than stale memory.
                if (out[x] >= palette_count) { out[x] = 0; }
            }
            break;
        case 24:
            // Stored 24-bit pixels are blue, green, red, the byte order of a pf24RGB row, so the
            // row is copied unchanged.
            std::memcpy(out, in, static_cast<std::size_t>(width) * 3);
            break;
        default: // 16 and 32 bits with masks
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t pixel =
                    header.bit_count == 16 ? LoadU16LE(in + 2 * x) : LoadU32LE(in + 4 * x);
                // Channels are written blue first, matching the order of the 24-bit copy above.
                out[3 * x] = blue.Extract(pixel);
                out[3 * x + 1] = green.Extract(pixel);
                out[3 * x + 2] = red.Extract(pixel);
            }
            break;
        }
        if (!sink.RowDone()) { return false; }
    }

    // Alpha: the alpha bits of 16/32-bit pixels, else an icon's AND mask (1 = transparent).
    // A 32-bit icon whose alpha bytes are all 0 predates alpha icons: its AND mask decides.
    bool use_alpha_bits = has_alpha;
    // Scans the stored pixels only until the first non-zero alpha is found.
    if (use_alpha_bits && options.icon) {
        use_alpha_bits = false;
        for (std::int64_t y = 0; y < header.height && !use_alpha_bits; ++y) {
            const std::uint8_t* in = stored_row(y);
            for (std::int32_t x = 0; x < width; ++x) {
                if (alpha.Extract(LoadU32LE(in + 4 * x)) != 0) {
                    use_alpha_bits = true;
                    break;
                }
            }
        }
    }
    // The AND mask is a 1-bit bitmap with rows padded to 4 bytes: width 32 takes 4 bytes, width 33
    // takes 8.
    const std::int64_t mask_stride = (header.width + 31) / 32 * 4;
    // The AND mask follows the XOR pixels directly.
    const std::size_t mask_start = pixels_start + static_cast<std::size_t>(stride * header.height);
    // The mask is used only when all its rows are present. The min keeps the subtraction from
    // wrapping when mask_start lies past the end of the data.
    const bool use_and_mask =
        options.icon && !use_alpha_bits &&
        static_cast<std::int64_t>(all.size() - std::min(all.size(), mask_start)) >=
            mask_stride * header.height;
    if (!use_alpha_bits && !use_and_mask) { return true; }

    TAlphaWriter alpha_writer;
    if (!alpha_writer.Create(bitmap)) { return Fail(progress); }
    for (std::int64_t y = 0; y < header.height; ++y) {
        // The same row mapping as the colour rows, so alpha lines up with them in bottom-up icons.
        std::uint8_t* out = alpha_writer.Row(sink.TargetRow(y));
        if (use_alpha_bits) {
            const std::uint8_t* in = stored_row(y);
            for (std::int32_t x = 0; x < width; ++x) {
                const std::uint32_t pixel =
                    header.bit_count == 16 ? LoadU16LE(in + 2 * x) : LoadU32LE(in + 4 * x);
                out[x] = alpha.Extract(pixel);
            }
        } else {
            const std::uint8_t* in =
                all.data() + mask_start + static_cast<std::size_t>(y * mask_stride);
            for (std::int32_t x = 0; x < width; ++x) {
                // A set AND bit marks a transparent pixel (alpha 0). A clear bit gives opaque 255.
                out[x] = GetBit(in, x) ? 0 : 255;
            }
        }
        alpha_writer.Written(out, width);
    }
    alpha_writer.Finish();
    return true;
}

} // namespace readers

bool ReadBmp(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::vector<std::uint8_t> bytes;
    // The whole stream is read into memory, because DecodeDib works on one contiguous byte range.
    if (!readers::ReadAllBytes(input, bytes)) { return Fail(progress); }
    const TBytes data(bytes);
    readers::TByteReader reader(data);
    const readers::TDibOptions options;
    // A file that starts with "BM" has a 14-byte file header, whose pixel offset field sits at
    // byte 10.
    if (data.size() >= 2 && data[0] == 'B' && data[1] == 'M') {
        std::uint32_t pixel_offset = 0;
        if (!reader.Seek(10) || !reader.U32LE(pixel_offset)) { return Fail(progress); }
        // A file header pointing nowhere sensible: take the pixels right after the table.
        if (pixel_offset < 14 + 12 || pixel_offset >= data.size()) { pixel_offset = 0; }
        return readers::DecodeDib(data, 14, pixel_offset, options, bitmap, params, progress);
    }
    // A bare DIB starts with the size of its information header.
    std::uint32_t header_size = 0;
    if (!reader.U32LE(header_size)) { return Fail(progress); }
    // Only the standard header sizes are accepted here, a narrower set than ParseHeader itself
    // reads after a "BM" header.
    switch (header_size) {
    case 12:
    case 40:
    case 52:
    case 56:
    case 64:
    case 108:
    case 124:
        return readers::DecodeDib(data, 0, 0, options, bitmap, params, progress);
    default:
        return Fail(progress);
    }
}

} // namespace im
