// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds arbitrary bytes to one image reader, chosen by the leading byte; the rest is the file.
#include "bitmap/global_settings.h"
#include "readers/image_readers.h"

#include <cstddef>
#include <cstdint>

namespace {

constexpr im::TImReadFunction kReaders[] = {
    im::ReadPng,      im::ReadTiff,      im::ReadGif,   im::ReadBmp,  im::ReadPnm,
    im::ReadPcx,      im::ReadDcx,       im::ReadTarga, im::ReadWbmp, im::ReadIco,
    im::ReadJpeg2000, im::ReadCameraRaw, im::ReadWebp,  im::ReadHeif,
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs are small; so must the pictures be, or the fuzzer's memory limit decides first.
    if (size < 1 || size > (1u << 20)) { return 0; }
    im::GlobalSettings().MaxImagePixels = 4'000'000;
    const im::TImReadFunction reader = kReaders[data[0] % std::size(kReaders)];
    im::TImMemoryStream input;
    if (!input.WriteAll(data + 1, static_cast<std::int64_t>(size - 1)) || !input.Seek(0)) {
        return 0;
    }
    im::TImBitmap bitmap;
    im::TIOParams params;
    im::IOProgress progress;
    (void)reader(input, bitmap, params, progress);
    return 0;
}
