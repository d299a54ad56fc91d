// SPDX-License-Identifier: GPL-3.0-or-later
// Wireless bitmaps of type 0: a multi-byte-integer header and 1-bit rows padded to bytes,
// 1 = white as in pf1g.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <cstring>
#include <vector>

namespace im {

namespace {

// A WBMP multi-byte integer: 7 bits per byte, high bit = more follows. Four bytes at most.
bool ReadUintVar(readers::TByteReader& reader, std::int64_t& value) {
    value = 0;
    for (int i = 0; i < 4; ++i) {
        std::uint8_t b = 0;
        if (!reader.U8(b)) { return false; }
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) { return true; }
    }
    return false;
}

} // namespace

bool ReadWbmp(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes)) { return readers::Fail(progress); }
    readers::TByteReader reader{readers::TBytes(bytes)};
    std::int64_t type = 0;
    std::uint8_t fixed_header = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    // Type 0 has no extension headers, so the fixed header byte is 0.
    if (!ReadUintVar(reader, type) || type != 0 || !reader.U8(fixed_header) || fixed_header != 0 ||
        !ReadUintVar(reader, width) || !ReadUintVar(reader, height) ||
        !readers::SizeAllowed(width, height)) {
        return readers::Fail(progress);
    }
    const auto row_bytes = static_cast<std::size_t>((width + 7) / 8);
    if (static_cast<std::int64_t>(reader.Remaining()) <
        static_cast<std::int64_t>(row_bytes) * height) {
        return readers::Fail(progress);
    }
    if (!readers::AllocateImage(bitmap, width, height, pf1g)) { return readers::Fail(progress); }
    const auto h = static_cast<std::int32_t>(height);
    readers::SetImageInfo(params, static_cast<std::int32_t>(width), h, 1, 1);
    readers::StartRows(progress, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint8_t* in = nullptr;
        if (!reader.Bytes(row_bytes, in)) { return readers::Fail(progress); }
        std::memcpy(bitmap.GetRow(y), in, row_bytes);
        progress.Advance();
        if (progress.Aborted()) { return false; }
    }
    return true;
}

} // namespace im
