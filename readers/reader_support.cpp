// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/reader_support.h"

#include "bitmap/icc_profile.h"

#include "bitmap/global_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace im::readers {

bool ReadAllBytes(TImStream& input, std::vector<std::uint8_t>& bytes) {
    // A position past the end gives a negative count, which is refused.
    const std::int64_t remaining = input.Size() - input.Position();
    if (remaining < 0 || remaining > kMaxInputBytes) { return false; }
    bytes.resize(static_cast<std::size_t>(remaining));
    std::int64_t done = 0;
    while (done < remaining) {
        const std::int64_t got = input.Read(bytes.data() + done, remaining - done);
        // A short read is not an error: the vector is cut to the bytes actually read, and the
        // result is still true.
        if (got <= 0) { break; }
        done += got;
    }
    bytes.resize(static_cast<std::size_t>(done));
    return true;
}

bool TByteReader::Seek(std::size_t position) {
    // Position equal to the size is allowed and leaves nothing remaining.
    if (position > data_.size()) { return false; }
    position_ = position;
    return true;
}

bool TByteReader::Skip(std::size_t count) {
    if (count > Remaining()) { return false; }
    position_ += count;
    return true;
}

bool TByteReader::Bytes(std::size_t count, const std::uint8_t*& bytes) {
    if (count > Remaining()) { return false; }
    // The pointer points into the viewed data, and nothing is copied; it stays valid only while
    // that storage lives.
    bytes = data_.data() + position_;
    position_ += count;
    return true;
}

bool TByteReader::U8(std::uint8_t& value) {
    if (Remaining() < 1) { return false; }
    value = data_[position_++];
    return true;
}

bool TByteReader::U16LE(std::uint16_t& value) {
    const std::uint8_t* b = nullptr;
    // Built on Bytes, so a short read leaves the position where it was.
    if (!Bytes(2, b)) { return false; }
    value = LoadU16LE(b);
    return true;
}

bool TByteReader::U32LE(std::uint32_t& value) {
    const std::uint8_t* b = nullptr;
    if (!Bytes(4, b)) { return false; }
    value = LoadU32LE(b);
    return true;
}

bool TByteReader::I32LE(std::int32_t& value) {
    std::uint32_t raw = 0;
    if (!U32LE(raw)) { return false; }
    // The bits are taken as two's complement: 0xFFFFFFFF gives -1.
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool TByteReader::U16BE(std::uint16_t& value) {
    const std::uint8_t* b = nullptr;
    if (!Bytes(2, b)) { return false; }
    // Bytes 0x12 0x34 give 0x1234.
    value = static_cast<std::uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool TByteReader::U32BE(std::uint32_t& value) {
    const std::uint8_t* b = nullptr;
    if (!Bytes(4, b)) { return false; }
    value = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) |
            b[3];
    return true;
}

std::uint16_t LoadU16LE(const std::uint8_t* bytes) {
    // Bytes 0x34 0x12 give 0x1234.
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

std::uint32_t LoadU32LE(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
           (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
}

void StoreU16LE(std::uint8_t* bytes, std::uint16_t value) {
    bytes[0] = static_cast<std::uint8_t>(value & 0xFF);
    bytes[1] = static_cast<std::uint8_t>(value >> 8);
}

bool SizeAllowed(std::int64_t width, std::int64_t height) {
    return PictureSizeAllowed(width, height);
}

bool AllocateImage(TImBitmap& bitmap, std::int64_t width, std::int64_t height,
                   TImPixelFormat format) {
    // The size is checked before the alpha channel is removed, so a refused size leaves the bitmap
    // unchanged.
    if (!SizeAllowed(width, height)) { return false; }
    // A stale alpha channel would survive an Allocate that keeps the same size and format.
    bitmap.RemoveAlphaChannel(false, 0);
    return bitmap.Allocate(static_cast<std::int32_t>(width), static_cast<std::int32_t>(height),
                           format);
}

void SetImageInfo(TIOParams& params, std::int32_t width, std::int32_t height,
                  std::int32_t bits_per_sample, std::int32_t samples_per_pixel,
                  std::int32_t image_count) {
    // The stored size is set equal to the image size.
    params.ImageWidth = width;
    params.ImageHeight = height;
    params.StoredWidth = width;
    params.StoredHeight = height;
    params.BitsPerSample = bits_per_sample;
    params.SamplesPerPixel = samples_per_pixel;
    params.ImageCount = image_count;
}

void SetDpi(TIOParams& params, double x, double y) {
    // Rounded to the nearest whole dot; 72.009 (2835 per metre) is 72.
    constexpr double kMaxDpi = 1'000'000.0;
    // NaN, infinity and values under 0.5 are ignored, since they would round to 0 or be invalid.
    // Each axis is decided separately.
    if (std::isfinite(x) && x >= 0.5 && x < kMaxDpi) {
        params.SetDpiX(static_cast<std::int32_t>(std::lround(x)));
    }
    if (std::isfinite(y) && y >= 0.5 && y < kMaxDpi) {
        params.SetDpiY(static_cast<std::int32_t>(std::lround(y)));
    }
}

void SetDpiFromPixelsPerMetre(TIOParams& params, double x, double y) {
    // There are 0.0254 metres per inch: 3780 per metre gives 96.012, which rounds to 96.
    SetDpi(params, x * 0.0254, y * 0.0254);
}

void StartRows(IOProgress& progress, std::int32_t rows) {
    progress.Done = 0;
    // Zero or negative rows give a Scale of 0 instead of a division by zero. With 200 rows, each
    // row adds 0.5.
    progress.Scale = rows > 0 ? 100.0 / rows : 0.0;
}

void SetPalette(TImBitmap& bitmap, const std::uint8_t* bgr, std::int32_t count) {
    // The zeroed table makes entries past `count` black. A negative count copies nothing, and the
    // full palette size is always passed on.
    std::uint8_t entries[kPaletteEntries * 3] = {};
    const std::int32_t used = std::clamp(count, 0, kPaletteEntries);
    if (used > 0) { std::memcpy(entries, bgr, static_cast<std::size_t>(used) * 3); }
    bitmap.ReplacePalette(entries, kPaletteEntries);
}

bool TAlphaWriter::Create(TImBitmap& bitmap) {
    owner_ = &bitmap;
    alpha_ = bitmap.GetAlphaChannel();
    // A failed Create leaves alpha_ null. Finish then does nothing, and Row must not be called.
    all_opaque_ = true;
    return alpha_ != nullptr;
}

std::uint8_t* TAlphaWriter::Row(std::int32_t row) { return alpha_->GetRow(row); }

void TAlphaWriter::Written(const std::uint8_t* samples, std::int32_t count) {
    // Once one sample below 255 has been seen, later rows are not scanned.
    if (!all_opaque_) { return; }
    for (std::int32_t i = 0; i < count; ++i) {
        if (samples[i] != 255) {
            all_opaque_ = false;
            return;
        }
    }
}

void TAlphaWriter::Finish() {
    if (alpha_ == nullptr) { return; }
    // AlphaFull is set on both the channel and its owner. It is true when every noted sample was
    // 255, and also when Written was never called.
    alpha_->AlphaFull = all_opaque_;
    owner_->AlphaFull = all_opaque_;
}

void UnpackSamples(const std::uint8_t* packed, std::int32_t bits, std::int32_t count,
                   std::uint8_t* out) {
    if (bits == 8) {
        std::memcpy(out, packed, static_cast<std::size_t>(count));
        return;
    }
    // For 2 bits there are 4 samples per byte and the mask is 3. Sample x = 0 shifts by 6 and x =
    // 3 by 0, so the most significant bits come first.
    const std::int32_t per_byte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    for (std::int32_t x = 0; x < count; ++x) {
        const std::int32_t shift = 8 - bits * (x % per_byte + 1);
        out[x] = static_cast<std::uint8_t>((packed[x / per_byte] >> shift) & mask);
    }
}

void InvertBits(std::uint8_t* row, std::int32_t count) {
    // Whole bytes are flipped: count 10 touches 2 bytes, including 6 padding bits.
    const std::int32_t bytes = (count + 7) / 8;
    for (std::int32_t i = 0; i < bytes; ++i) {
        row[i] = static_cast<std::uint8_t>(~row[i]);
    }
}

void SetPictureProfile(TImBitmap& bitmap, TIOParams& params, std::vector<std::uint8_t> profile) {
    // In both cases the record says the profile has not been applied.
    params.InputProfileApplied = false;
    if (profile.empty()) {
        bitmap.InputProfile.reset();
        params.InputProfile.reset();
        return;
    }
    // The bitmap's profile is made first, because the next line moves `profile` away.
    bitmap.InputProfile = std::make_unique<TImICC>(profile);
    params.InputProfile = std::make_unique<TImICC>(std::move(profile));
}

} // namespace im::readers
