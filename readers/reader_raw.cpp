// SPDX-License-Identifier: GPL-3.0-or-later
// Camera raw files, developed by LibRaw (demosaicing, white balance as shot, sRGB output,
// 8 bits per sample) into pf24RGB.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <libraw.h>

#include <memory>
#include <new>
#include <vector>

namespace im {

namespace {

// Frees the processed image with dcraw_clear_mem, the LibRaw call paired with
// dcraw_make_mem_image.
struct TProcessedImageFree {
    void operator()(libraw_processed_image_t* image) const { LibRaw::dcraw_clear_mem(image); }
};

} // namespace

bool ReadCameraRaw(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    using readers::Fail;
    std::vector<std::uint8_t> bytes;
    // An empty input is refused before LibRaw sees it.
    if (!readers::ReadAllBytes(input, bytes) || bytes.empty()) { return Fail(progress); }
    // LibRaw catches its own errors and reports them by code; the guard is for allocation
    // failures outside its handlers.
    try {
        // `bytes` is declared first, so it outlives the processor that open_buffer points into.
        const auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
        processor->imgdata.params.output_bps = 8;
        processor->imgdata.params.use_camera_wb = 1;
        // open_buffer reads the buffer in place.
        if (processor->open_buffer(bytes.data(), bytes.size()) != LIBRAW_SUCCESS) {
            return Fail(progress);
        }
        const libraw_image_sizes_t& sizes = processor->imgdata.sizes;
        // Both the raw sensor size and the output size are checked before unpack, so an oversized
        // file is refused before any pixel decoding.
        if (!readers::SizeAllowed(sizes.raw_width, sizes.raw_height) ||
            !readers::SizeAllowed(sizes.width, sizes.height)) {
            return Fail(progress);
        }
        // The steps must come in this order: unpack, dcraw_process, then dcraw_make_mem_image.
        if (processor->unpack() != LIBRAW_SUCCESS || processor->dcraw_process() != LIBRAW_SUCCESS) {
            return Fail(progress);
        }
        int error = LIBRAW_SUCCESS;
        const std::unique_ptr<libraw_processed_image_t, TProcessedImageFree> image(
            processor->dcraw_make_mem_image(&error));
        // Only an 8-bit bitmap with 1 or 3 colours is accepted. That matches the pixel_bytes
        // indexing below.
        if (!image || error != LIBRAW_SUCCESS || image->type != LIBRAW_IMAGE_BITMAP ||
            image->bits != 8 || (image->colors != 3 && image->colors != 1)) {
            return Fail(progress);
        }
        const std::int32_t w = image->width;
        const std::int32_t h = image->height;
        const std::size_t pixel_bytes = image->colors;
        // The size check bounds every read below, which takes rows as packed width × colours bytes
        // with no padding.
        if (image->data_size < std::size_t{image->width} * image->height * pixel_bytes ||
            !readers::AllocateImage(bitmap, w, h, pf24RGB)) {
            return Fail(progress);
        }
        // Reports 3 samples of 8 bits even for a one-colour image, because the bitmap is always
        // pf24RGB.
        readers::SetImageInfo(params, w, h, 8, 3);
        readers::StartRows(progress, h);
        for (std::int32_t y = 0; y < h; ++y) {
            const std::uint8_t* in =
                image->data + std::size_t{image->width} * static_cast<std::size_t>(y) * pixel_bytes;
            std::uint8_t* out = bitmap.GetRow(y);
            for (std::int32_t x = 0; x < w; ++x) {
                const std::uint8_t* pixel = in + static_cast<std::size_t>(x) * pixel_bytes;
                // Writes blue, green, red. With 3 colours the output is {p[2], p[1], p[0]}; with 1
                // colour all three bytes are p[0].
                out[3 * x] = pixel[pixel_bytes - 1];
                out[3 * x + 1] = pixel[pixel_bytes == 3 ? 1 : 0];
                out[3 * x + 2] = pixel[0];
            }
            progress.Advance();
            if (progress.Aborted()) { return false; }
        }
        return true;
    } catch (...) { return Fail(progress); }
}

} // namespace im
