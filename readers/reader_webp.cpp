// SPDX-License-Identifier: GPL-3.0-or-later
// Still WebP pictures (lossy and lossless) through libwebp.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <webp/decode.h>

#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace im {

namespace {

// The "ICCP" chunk of an extended (VP8X) file: RIFF chunks after the 12-byte file header, each
// a four-character code, a little-endian size and the data padded to an even length.
std::vector<std::uint8_t> WebpProfile(const std::vector<std::uint8_t>& bytes) {
    // Skips the 12-byte header ("RIFF", size, "WEBP") to reach the first chunk.
    readers::TByteReader reader(bytes);
    if (!reader.Seek(12)) { return {}; }
    while (reader.Remaining() >= 8) {
        const std::uint8_t* code = nullptr;
        std::uint32_t size = 0;
        // Each chunk starts with 8 bytes: a four-character code and a 32-bit size.
        if (!reader.Bytes(4, code) || !reader.U32LE(size)) { return {}; }
        const std::uint8_t* data = nullptr;
        if (!reader.Bytes(size, data)) { return {}; }
        // The first ICCP chunk found is copied out and returned.
        if (std::memcmp(code, "ICCP", 4) == 0) { return {data, data + size}; }
        // Odd sizes carry one pad byte: a 5-byte chunk is followed by 1 byte to skip.
        if (size % 2 != 0 && !reader.Skip(1)) { return {}; }
    }
    // No ICCP chunk, or a malformed chunk list, gives an empty vector.
    return {};
}

} // namespace

bool ReadWebp(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    using readers::Fail;
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes)) { return Fail(progress); }
    WebPBitstreamFeatures features{};
    // Animations need the demuxer; they are not read.
    if (WebPGetFeatures(bytes.data(), bytes.size(), &features) != VP8_STATUS_OK ||
        features.has_animation != 0 || !readers::SizeAllowed(features.width, features.height)) {
        return Fail(progress);
    }
    const bool has_alpha = features.has_alpha != 0;
    // Three bytes per pixel without alpha, four with it. For example, width 100 gives a stride of
    // 300 or 400.
    const std::size_t pixel_bytes = has_alpha ? 4 : 3;
    const std::size_t stride = static_cast<std::size_t>(features.width) * pixel_bytes;
    const std::size_t size = stride * static_cast<std::size_t>(features.height);
    const std::unique_ptr<std::uint8_t[]> pixels(new (std::nothrow) std::uint8_t[size]);
    if (!pixels) { return Fail(progress); }
    // libwebp decodes straight into the buffer in blue, green, red (and alpha) order, the byte
    // order of pf24RGB rows.
    const std::uint8_t* decoded = has_alpha
                                      ? WebPDecodeBGRAInto(bytes.data(), bytes.size(), pixels.get(),
                                                           size, static_cast<int>(stride))
                                      : WebPDecodeBGRInto(bytes.data(), bytes.size(), pixels.get(),
                                                          size, static_cast<int>(stride));
    if (decoded == nullptr ||
        !readers::AllocateImage(bitmap, features.width, features.height, pf24RGB)) {
        return Fail(progress);
    }
    const std::int32_t w = features.width;
    const std::int32_t h = features.height;
    readers::SetImageInfo(params, w, h, 8, has_alpha ? 4 : 3);
    readers::TAlphaWriter alpha;
    if (has_alpha && !alpha.Create(bitmap)) { return Fail(progress); }
    readers::StartRows(progress, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = pixels.get() + stride * static_cast<std::size_t>(y);
        std::uint8_t* out = bitmap.GetRow(y);
        if (!has_alpha) {
            // Without alpha a decoded line already matches the bitmap row and is copied whole.
            std::memcpy(out, in, stride);
        } else {
            std::uint8_t* alpha_row = alpha.Row(y);
            for (std::int32_t x = 0; x < w; ++x) {
                // With alpha, each four-byte pixel is split: three colour bytes go to the bitmap
                // and the fourth goes to the alpha row.
                std::memcpy(out + 3 * x, in + 4 * x, 3);
                alpha_row[x] = in[4 * x + 3];
            }
            alpha.Written(alpha_row, w);
        }
        progress.Advance();
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    // The profile is looked up in the raw file bytes after the pixels are written.
    readers::SetPictureProfile(bitmap, params, WebpProfile(bytes));
    return true;
}

} // namespace im
