// SPDX-License-Identifier: GPL-3.0-or-later
// Fuzzes the kept-JPEG inspector: the segments up to the first scan, the size, end and data checks
// that decide whether a file's bytes go into a document unchanged.
#include "bitmap/global_settings.h"
#include "jpeg/jpeg_file_info.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) { return 0; }
    im::GlobalSettings().MaxImagePixels = 4'000'000;
    const std::span<const std::uint8_t> bytes(data, size);
    const auto info = im::InspectKeptJpeg(bytes);
    if (!info) { return 0; }
    // What a page is made of must hold for every file the inspector lets through.
    const bool sound =
        info->Width >= 1 && info->Height >= 1 && (info->Components == 1 || info->Components == 3) &&
        std::int64_t{info->Width} * info->Height <= 4'000'000 && info->ScanOffset > 0 &&
        info->ScanOffset + info->MinimumScanBytes + 2 <= static_cast<std::int64_t>(size) &&
        data[size - 2] == 0xFF && data[size - 1] == 0xD9;
    if (!sound) { std::abort(); }
    return 0;
}
