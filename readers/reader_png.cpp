// SPDX-License-Identifier: GPL-3.0-or-later
// PNG through libpng. Pixels keep their depth where a pixel format matches: 1-bit gray stays
// pf1g, palette pictures pf8p, 16-bit samples pf16g/pfRGB48. Alpha samples and tRNS
// transparency go to the alpha channel.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace im {

namespace {

using readers::Fail;

// Reads and errors longjmp back into Run, whose frame owns nothing with a destructor.
class TPngDecoder {
public:
    // libpng errors longjmp straight back to the setjmp in Run; warnings are dropped.
    explicit TPngDecoder(TImStream& input) {
        png_ = png_create_read_struct(
            PNG_LIBPNG_VER_STRING, nullptr,
            [](png_structp png, png_const_charp) { png_longjmp(png, 1); },
            [](png_structp, png_const_charp) {});
        // With no read struct, no info struct is made, and Valid reports false.
        if (png_ == nullptr) { return; }
        info_ = png_create_info_struct(png_);
        // A short read from the stream raises png_error, so a truncated file also ends in the
        // longjmp.
        png_set_read_fn(png_, &input, [](png_structp png, png_bytep data, size_t length) {
            auto* stream = static_cast<TImStream*>(png_get_io_ptr(png));
            if (stream->Read(data, static_cast<std::int64_t>(length)) !=
                static_cast<std::int64_t>(length)) {
                png_error(png, "truncated");
            }
        });
    }
    // Frees both structs; when creating the info struct failed, only the read struct is passed.
    ~TPngDecoder() { png_destroy_read_struct(&png_, info_ != nullptr ? &info_ : nullptr, nullptr); }
    TPngDecoder(const TPngDecoder&) = delete;
    TPngDecoder& operator=(const TPngDecoder&) = delete;

    bool Valid() const { return png_ != nullptr && info_ != nullptr; }
    png_structp Png() const { return png_; }
    png_infop Info() const { return info_; }

    // `step` may only call libpng and touch plain data.
    template <class Step> [[nodiscard]] bool Run(Step&& step) {
        // setjmp returns non-zero after a libpng error in step, and Run then reports false.
        if (setjmp(png_jmpbuf(png_)) != 0) { return false; }
        step();
        return true;
    }

private:
    png_structp png_ = nullptr;
    png_infop info_ = nullptr;
};

// How one decoded libpng row maps onto the bitmap.
enum class TLayout { Copy, GrayAlpha8, GrayAlpha16, Bgra8, Rgba16 };

} // namespace

// Reads the header, chooses a format and libpng transforms, decodes rows, fills alpha from alpha
// samples or tRNS, then reads the trailing chunks for the ICC profile.
bool ReadPng(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    TPngDecoder decoder(input);
    if (!decoder.Valid()) { return Fail(progress); }
    png_structp png = decoder.Png();
    png_infop info = decoder.Info();

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colour_type = 0;
    int interlace = 0;
    int passes = 1;
    if (!decoder.Run([&] {
            // Our own pixel limit decides; libpng's default caps of 1,000,000 per side are lifted.
            png_set_user_limits(png, 0x7FFFFFFF, 0x7FFFFFFF);
            png_read_info(png, info);
            png_get_IHDR(png, info, &width, &height, &depth, &colour_type, &interlace, nullptr,
                         nullptr);
        })) {
        return Fail(progress);
    }
    // The size check comes before any large allocation.
    if (!readers::SizeAllowed(width, height)) { return Fail(progress); }
    // Channels as stored in the file, read before transforms are set; this is the count reported
    // in the image info.
    const int file_channels = png_get_channels(png, info);

    // Transparency by tRNS: palette alphas, or one gray value / colour that is transparent.
    png_bytep trans_alpha = nullptr;
    int trans_count = 0;
    png_color_16p trans_colour = nullptr;
    const bool has_trns = png_get_valid(png, info, PNG_INFO_tRNS) != 0 &&
                          png_get_tRNS(png, info, &trans_alpha, &trans_count, &trans_colour) != 0;

    TImPixelFormat format = pfNoFormat;
    TLayout layout = TLayout::Copy;
    bool has_alpha = false;
    if (!decoder.Run([&] {
            switch (colour_type) {
            case PNG_COLOR_TYPE_GRAY:
                // 1-bit gray stays packed; 2- and 4-bit are widened to one byte per sample.
                format = depth == 1 ? pf1g : depth == 16 ? pf16g : pf8g;
                if (depth == 2 || depth == 4) { png_set_expand_gray_1_2_4_to_8(png); }
                has_alpha = has_trns;
                break;
            case PNG_COLOR_TYPE_GRAY_ALPHA:
                format = depth == 16 ? pf16g : pf8g;
                layout = depth == 16 ? TLayout::GrayAlpha16 : TLayout::GrayAlpha8;
                has_alpha = true;
                break;
            case PNG_COLOR_TYPE_PALETTE:
                format = pf8p;
                // Unpacks 1-, 2- and 4-bit indexes to one byte each.
                if (depth < 8) { png_set_packing(png); }
                // Alpha is needed only if tRNS gives at least one palette alpha.
                has_alpha = has_trns && trans_count > 0;
                break;
            case PNG_COLOR_TYPE_RGB:
                format = depth == 16 ? pfRGB48 : pf24RGB;
                // Only 8-bit rows are turned to blue-green-red; 16-bit rows stay red-green-blue.
                if (depth == 8) { png_set_bgr(png); }
                has_alpha = has_trns;
                break;
            case PNG_COLOR_TYPE_RGB_ALPHA:
                format = depth == 16 ? pfRGB48 : pf24RGB;
                layout = depth == 16 ? TLayout::Rgba16 : TLayout::Bgra8;
                if (depth == 8) { png_set_bgr(png); }
                has_alpha = true;
                break;
            // Any other colour type leaves pfNoFormat, which makes the read fail.
            default:
                break;
            }
            // Our 16-bit formats are little-endian.
            if (depth == 16) { png_set_swap(png); }
            // For interlaced files libpng reports the number of passes (7 for Adam7), which
            // selects whole-image decoding.
            if (interlace != PNG_INTERLACE_NONE) { passes = png_set_interlace_handling(png); }
            // Applies the transforms so that the row size read next matches decoded rows.
            png_read_update_info(png, info);
        }) ||
        format == pfNoFormat) {
        return Fail(progress);
    }
    const std::size_t row_bytes = png_get_rowbytes(png, info);

    // An interlaced picture is only complete after the last pass, so it is decoded whole first.
    std::unique_ptr<std::uint8_t[]> whole;
    std::vector<png_bytep> row_pointers;
    if (passes > 1) {
        // One buffer for the whole image; nothrow turns an allocation failure into Fail rather
        // than an exception.
        whole.reset(new (std::nothrow) std::uint8_t[row_bytes * height]);
        if (whole == nullptr) { return Fail(progress); }
        row_pointers.resize(height);
        for (png_uint_32 y = 0; y < height; ++y) {
            row_pointers[y] = whole.get() + row_bytes * y;
        }
    }
    // Only non-interlaced reading needs the one-row buffer.
    std::vector<std::uint8_t> line(passes > 1 ? 0 : row_bytes);

    if (!readers::AllocateImage(bitmap, width, height, format)) { return Fail(progress); }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    if (format == pf8p) {
        png_colorp entries = nullptr;
        int count = 0;
        // Entries beyond the file's palette stay zero; all kPaletteEntries are always set.
        std::uint8_t bgr[kPaletteEntries * 3] = {};
        if (png_get_PLTE(png, info, &entries, &count) != 0) {
            for (int i = 0; i < count && i < kPaletteEntries; ++i) {
                bgr[i * 3] = entries[i].blue;
                bgr[i * 3 + 1] = entries[i].green;
                bgr[i * 3 + 2] = entries[i].red;
            }
        }
        readers::SetPalette(bitmap, bgr, kPaletteEntries);
    }
    readers::SetImageInfo(params, w, h, depth, file_channels);
    png_uint_32 res_x = 0;
    png_uint_32 res_y = 0;
    int unit = 0;
    // Only metre-based pHYs gives a resolution; a unitless aspect ratio is ignored.
    if (png_get_pHYs(png, info, &res_x, &res_y, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        readers::SetDpiFromPixelsPerMetre(params, res_x, res_y);
    }
    readers::TAlphaWriter alpha;
    if (has_alpha && !alpha.Create(bitmap)) { return Fail(progress); }
    readers::StartRows(progress, h);

    // All passes are read at once into the whole-image buffer.
    if (passes > 1 && !decoder.Run([&] { png_read_image(png, row_pointers.data()); })) {
        return Fail(progress);
    }
    // Largest gray value at the file depth: 15 at 4 bits, 65535 at 16.
    const int max_gray = (1 << depth) - 1;
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* in = passes > 1 ? row_pointers[static_cast<std::size_t>(y)] : line.data();
        if (passes == 1 && !decoder.Run([&] { png_read_row(png, in, nullptr); })) {
            return Fail(progress);
        }
        std::uint8_t* out = bitmap.GetRow(y);
        std::uint8_t* alpha_row = has_alpha ? alpha.Row(y) : nullptr;
        switch (layout) {
        case TLayout::Copy:
            std::memcpy(out, in, row_bytes);
            break;
        case TLayout::GrayAlpha8:
            for (std::int32_t x = 0; x < w; ++x) {
                out[x] = in[2 * x];
                // alpha_row is non-null here because these layouts always set has_alpha.
                alpha_row[x] = in[2 * x + 1];
            }
            break;
        case TLayout::GrayAlpha16:
            for (std::int32_t x = 0; x < w; ++x) {
                std::memcpy(out + 2 * x, in + 4 * x, 2);
                // After png_set_swap the 16-bit alpha is little-endian, so byte 4x+3 is its high
                // byte, used as an 8-bit alpha.
                alpha_row[x] = in[4 * x + 3];
            }
            break;
        case TLayout::Bgra8:
            for (std::int32_t x = 0; x < w; ++x) {
                std::memcpy(out + 3 * x, in + 4 * x, 3);
                alpha_row[x] = in[4 * x + 3];
            }
            break;
        case TLayout::Rgba16:
            for (std::int32_t x = 0; x < w; ++x) {
                std::memcpy(out + 6 * x, in + 8 * x, 6);
                // As with gray, only the high byte of the 16-bit alpha is kept.
                alpha_row[x] = in[8 * x + 7];
            }
            break;
        }
        if (has_alpha && layout == TLayout::Copy) {
            // tRNS: palette alphas, or the one transparent gray value / colour.
            for (std::int32_t x = 0; x < w; ++x) {
                bool opaque = true;
                std::uint8_t value = 255;
                if (colour_type == PNG_COLOR_TYPE_PALETTE) {
                    // Indexes at or past trans_count have no tRNS alpha and stay fully opaque.
                    value = in[x] < trans_count ? trans_alpha[in[x]] : 255;
                    opaque = false;
                } else if (colour_type == PNG_COLOR_TYPE_GRAY) {
                    int gray = 0;
                    if (depth == 1) {
                        gray = readers::GetBit(in, x) ? 1 : 0;
                    } else if (depth == 16) {
                        // 16-bit samples were swapped to little-endian, so they are read that way
                        // to compare with the key.
                        gray = readers::LoadU16LE(in + 2 * x);
                    } else {
                        // 2- and 4-bit samples were widened to 8 bits: widen the key too.
                        gray = in[x];
                        // libpng widened the samples, so the key is scaled the same way: a 2-bit
                        // key of 1 becomes 1 * 255 / 3 = 85.
                        opaque = gray != trans_colour->gray * 255 / max_gray;
                        value = opaque ? 255 : 0;
                        alpha_row[x] = value;
                        continue;
                    }
                    opaque = gray != trans_colour->gray;
                } else if (depth == 16) {
                    // 16-bit rows keep red-green-blue order and were swapped to little-endian.
                    opaque = readers::LoadU16LE(in + 6 * x) != trans_colour->red ||
                             readers::LoadU16LE(in + 6 * x + 2) != trans_colour->green ||
                             readers::LoadU16LE(in + 6 * x + 4) != trans_colour->blue;
                } else {
                    // 8-bit rows are blue-green-red after png_set_bgr, so byte 3x is compared with
                    // the blue key.
                    opaque = in[3 * x] != trans_colour->blue ||
                             in[3 * x + 1] != trans_colour->green ||
                             in[3 * x + 2] != trans_colour->red;
                }
                alpha_row[x] = colour_type == PNG_COLOR_TYPE_PALETTE ? value : opaque ? 255 : 0;
            }
        }
        if (has_alpha) { alpha.Written(alpha_row, w); }
        progress.Advance();
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    // The rest of the image data and its checksums: a damaged last chunk is a damaged file.
    if (!decoder.Run([&] { png_read_end(png, nullptr); })) { return Fail(progress); }
    std::vector<std::uint8_t> profile;
    png_charp profile_name = nullptr;
    int compression = 0;
    png_bytep profile_bytes = nullptr;
    png_uint_32 profile_length = 0;
    // The profile is copied out now, because libpng frees its storage along with the decoder.
    if (png_get_valid(png, info, PNG_INFO_iCCP) != 0 &&
        png_get_iCCP(png, info, &profile_name, &compression, &profile_bytes, &profile_length) !=
            0 &&
        profile_bytes != nullptr) {
        profile.assign(profile_bytes, profile_bytes + profile_length);
    }
    // Called even when no profile was found, with an empty vector.
    readers::SetPictureProfile(bitmap, params, std::move(profile));
    return true;
}

} // namespace im
