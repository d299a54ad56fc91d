// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the JPEG reader with metadata parsing, orientation and the thumbnail path.
#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "jpeg/jpeg_codec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Larger inputs add nothing the reader has not seen; big pictures only cost memory.
    if (size > 1 << 20) { return 0; }
    im::GlobalSettings().MaxImagePixels = 4'000'000;
    im::TImMemoryStream stream;
    if (!stream.WriteAll(data, static_cast<std::int64_t>(size)) || !stream.Seek(0)) { return 0; }
    im::TIOParams params;
    params.AutoAdjustOrientation = 1;
    params.GetExifThumbnail = size > 0 && (data[size - 1] & 1) != 0 ? 1 : 0;
    params.JpegNativePixelFormat = size > 1 && (data[size - 2] & 1) != 0 ? 1 : 0;
    im::IOProgress progress;
    im::TImBitmap bitmap;
    im::TImJpegReadOptions options;
    options.NativeFormat = params.JpegNativePixelFormat != 0;
    options.ParseOtherMetadata = true;
    (void)im::ReadJpegStream(stream, bitmap, options, progress, params);
    return 0;
}
