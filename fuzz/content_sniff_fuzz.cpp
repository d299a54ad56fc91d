// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes recognising a file by its content: the first byte picks the name's extension (one of the
// registry's, or none), the rest is the file. The format recognised reads the file, as the loader
// would, so readers meet the data of every other format under a name that lies.
#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "readers/file_formats.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <span>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 18) { return 0; }
    im::GlobalSettings().MaxImagePixels = 4'000'000;
    static constexpr std::string_view kExtensions[] = {
        "",     ".jpg", ".tif", ".png", ".gif", ".bmp",  ".pcx",  ".dcx",  ".tga", ".ppm",
        ".ico", ".cur", ".jp2", ".j2k", ".nef", ".webp", ".heic", ".wbmp", ".pdf", ".xyz"};
    const std::string_view extension = kExtensions[data[0] % std::size(kExtensions)];
    const std::span<const std::uint8_t> file(data + 1, size - 1);
    const im::TImFileFormatInfo* format = im::RecognizeFileFormat(file, extension);
    const im::TImFileFormatInfo* by_content = im::FindFileFormatByContent(file);
    // The bytes decide whenever they say anything, and a format is only ever found by bytes
    // its own test accepts.
    if (by_content != nullptr &&
        (format == nullptr || format->Signature == nullptr ||
         !format->Signature(file.first(std::min(file.size(), im::kSignatureBytes))))) {
        std::abort();
    }
    if (format == nullptr || format->ReadFunction == nullptr) { return 0; }
    // Camera raw development costs seconds a picture and has a target of its own.
    if (format->FileType == im::kFileTypeCameraRaw) { return 0; }
    im::TImMemoryStream stream;
    if (!stream.WriteAll(file.data(), static_cast<std::int64_t>(file.size())) || !stream.Seek(0)) {
        return 0;
    }
    im::TIOParams params;
    im::IOProgress progress;
    im::TImBitmap bitmap;
    (void)format->ReadFunction(stream, bitmap, params, progress);
    return 0;
}
