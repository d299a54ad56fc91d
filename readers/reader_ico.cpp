// SPDX-License-Identifier: GPL-3.0-or-later
// Windows icons and cursors: a directory of images, each a DIB (XOR picture followed by the
// AND transparency mask) or, in newer files, a whole PNG file.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace im {

namespace {

constexpr std::uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};

} // namespace

bool ReadIco(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    using readers::Fail;
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes)) { return Fail(progress); }
    const readers::TBytes data(bytes);
    readers::TByteReader reader(data);
    std::uint16_t reserved = 0;
    std::uint16_t type = 0;
    std::uint16_t count = 0;
    if (!reader.U16LE(reserved) || !reader.U16LE(type) || !reader.U16LE(count) || reserved != 0 ||
        (type != 1 && type != 2) || count == 0) {
        return Fail(progress);
    }
    const std::size_t index =
        params.ImageIndex > 0 ? static_cast<std::size_t>(params.ImageIndex) : 0;
    constexpr std::size_t kEntrySize = 16;
    if (index >= count || !reader.Skip(index * kEntrySize) || !reader.Skip(8)) {
        return Fail(progress);
    }
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    if (!reader.U32LE(size) || !reader.U32LE(offset) || offset >= data.size()) {
        return Fail(progress);
    }
    // A size running past the end of the file is cut to what is there.
    const readers::TBytes image =
        data.subspan(offset, std::min<std::size_t>(size, data.size() - offset));
    bool read = false;
    if (image.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), image.begin())) {
        TImMemoryStream png;
        if (!png.WriteAll(image.data(), static_cast<std::int64_t>(image.size())) || !png.Seek(0)) {
            return Fail(progress);
        }
        read = ReadPng(png, bitmap, params, progress);
    } else {
        read = readers::DecodeDib(image, 0, 0, readers::TDibOptions{.icon = true}, bitmap, params,
                                  progress);
    }
    if (read) { params.ImageCount = count; }
    return read;
}

} // namespace im
