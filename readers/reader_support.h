// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the image readers: bounds-checked access to untrusted bytes, the pixel
// limit, allocation of the target bitmap and its alpha channel, and the image fields of the
// parameter record.
#pragma once

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace im::readers {

using TBytes = std::span<const std::uint8_t>;

// Files larger than this are refused before they are read into memory (1 GiB).
inline constexpr std::int64_t kMaxInputBytes = std::int64_t{1} << 30;

// The whole input from its current position; false when it cannot be read or exceeds
// kMaxInputBytes.
[[nodiscard]] bool ReadAllBytes(TImStream& input, std::vector<std::uint8_t>& bytes);

// A cursor over untrusted bytes: every read checks the remaining length first, and a failed read
// leaves the position unchanged.
class TByteReader {
public:
    explicit TByteReader(TBytes data) : data_(data) {}

    std::size_t Position() const { return position_; }
    std::size_t Size() const { return data_.size(); }
    std::size_t Remaining() const { return data_.size() - position_; }
    TBytes Data() const { return data_; }

    [[nodiscard]] bool Seek(std::size_t position);
    [[nodiscard]] bool Skip(std::size_t count);
    [[nodiscard]] bool Bytes(std::size_t count, const std::uint8_t*& bytes);
    [[nodiscard]] bool U8(std::uint8_t& value);
    [[nodiscard]] bool U16LE(std::uint16_t& value);
    [[nodiscard]] bool U32LE(std::uint32_t& value);
    [[nodiscard]] bool I32LE(std::int32_t& value);
    [[nodiscard]] bool U16BE(std::uint16_t& value);
    [[nodiscard]] bool U32BE(std::uint32_t& value);

private:
    TBytes data_;
    std::size_t position_ = 0;
};

std::uint16_t LoadU16LE(const std::uint8_t* bytes);
std::uint32_t LoadU32LE(const std::uint8_t* bytes);
void StoreU16LE(std::uint8_t* bytes, std::uint16_t value);

// The ICC profile the picture's pixels are in, on the bitmap and in the record (not applied), or
// neither when `profile` is empty. Call after the bitmap is allocated.
void SetPictureProfile(TImBitmap& bitmap, TIOParams& params, std::vector<std::uint8_t> profile);

// True when 1 ≤ width, 1 ≤ height, both fit an int32 and width × height ≤ MaxImagePixels.
bool SizeAllowed(std::int64_t width, std::int64_t height);

// Sets the abort flag and returns false, so a reader can `return Fail(progress);`.
inline bool Fail(IOProgress& progress) {
    progress.Abort();
    return false;
}

// Checks the size against the pixel limit, drops the alpha channel of the previous picture
// and allocates. False (nothing allocated for a refused size) when either fails.
[[nodiscard]] bool AllocateImage(TImBitmap& bitmap, std::int64_t width, std::int64_t height,
                                 TImPixelFormat format);

// Fills the image fields of the parameter record that describe one decoded picture.
void SetImageInfo(TIOParams& params, std::int32_t width, std::int32_t height,
                  std::int32_t bits_per_sample, std::int32_t samples_per_pixel,
                  std::int32_t image_count = 1);

// Resolution stated in pixels per metre (BMP, PNG) or per inch; zero or absurd values are
// ignored, so the record keeps what it had.
void SetDpiFromPixelsPerMetre(TIOParams& params, double x, double y);
void SetDpi(TIOParams& params, double x, double y);

// Prepares row progress: Done 0, Scale 100 / rows.
void StartRows(IOProgress& progress, std::int32_t rows);

// Copies 8-bit palette entries (blue, green, red) into a pf8p bitmap; entries past `count` are
// black.
void SetPalette(TImBitmap& bitmap, const std::uint8_t* bgr, std::int32_t count);

// A colour sample of premultiplied (associated) alpha back to straight colour, as the alpha
// channel of a bitmap goes with: value × max / alpha, rounded, at most max; 0 where alpha is 0.
// Opaque samples keep their value.
inline std::uint32_t Unpremultiply(std::uint32_t value, std::uint32_t alpha, std::uint32_t max) {
    if (alpha == 0) { return 0; }
    return std::min(max, (value * max + alpha / 2) / alpha);
}

// The alpha channel of a picture being read: created with the picture, rows written one at a
// time, and AlphaFull kept in step with what was written.
class TAlphaWriter {
public:
    // False when the channel cannot be created.
    [[nodiscard]] bool Create(TImBitmap& bitmap);
    bool Active() const { return alpha_ != nullptr; }
    // The alpha row `row` (0 = top), valid until the next call.
    std::uint8_t* Row(std::int32_t row);
    // Notes the samples of one finished row.
    void Written(const std::uint8_t* samples, std::int32_t count);
    void Finish();

private:
    TImBitmap* owner_ = nullptr;
    TImBitmap* alpha_ = nullptr;
    bool all_opaque_ = true;
};

// Sets 1-bit pixel x of a packed row (most significant bit first).
inline void SetBit(std::uint8_t* row, std::int32_t x, bool value) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (x & 7));
    if (value) {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] | mask);
    } else {
        row[x >> 3] = static_cast<std::uint8_t>(row[x >> 3] & ~mask);
    }
}

inline bool GetBit(const std::uint8_t* row, std::int32_t x) {
    return (row[x >> 3] & (0x80u >> (x & 7))) != 0;
}

// Unpacks `count` samples of `bits` (1, 2, 4 or 8) bits from a packed row into bytes.
void UnpackSamples(const std::uint8_t* packed, std::int32_t bits, std::int32_t count,
                   std::uint8_t* out);

// Inverts the first `count` pixels of a pf1g row (and the padding, harmlessly).
void InvertBits(std::uint8_t* row, std::int32_t count);

// BMP helpers shared with the icon reader.
struct TDibOptions {
    bool icon = false; // height counts the XOR and AND bitmaps; the AND mask follows
};
// Decodes a DIB (information header, colour table, pixels) starting at `header` into `bitmap`.
// `pixels` is the offset of the pixel data within `data`, or 0 to take it right after the colour
// table.
[[nodiscard]] bool DecodeDib(TBytes data, std::size_t header, std::size_t pixels,
                             const TDibOptions& options, TImBitmap& bitmap, TIOParams& params,
                             IOProgress& progress);

// Reads a PCX picture held in `data` (one page of a DCX file or a whole PCX file).
[[nodiscard]] bool DecodePcx(TBytes data, TImBitmap& bitmap, TIOParams& params,
                             IOProgress& progress);

} // namespace im::readers
