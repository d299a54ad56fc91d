// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/fax_picture.h"

#include "bitmap/bitmap.h"
#include "codecs/fax_encoder.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace im {

void FaxEncodeBitmap(TImBitmap& bitmap, bool group4, TImStream& stream, bool& abort) {
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    std::uint8_t carry_byte = 0;
    std::int32_t carry_bits = 0;
    std::unique_ptr<std::uint8_t[]> reference_row;
    const auto encode = group4 ? FaxG4Encode : FaxG3Encode;
    // The encoders read whole 32-bit words of a row. A bitmap stored with a narrower row
    // alignment (8 or 16 bits) has shorter rows: each is copied into a padded row first, so
    // nothing past the picture's own bytes is read. A 9-pixel row is 2 bytes at 8 bits, 4 here.
    const auto padded = static_cast<std::size_t>(FaxRowLength(width));
    const bool short_rows = bitmap.RowLen() < static_cast<std::int64_t>(padded);
    const auto pixel_bytes = static_cast<std::size_t>((width + 7) / 8);
    std::vector<std::uint8_t> row_copy(short_rows ? padded : 0);
    for (std::int32_t row = 0; row < height; ++row) {
        const std::uint8_t* pixels = bitmap.GetRow(row);
        if (short_rows) {
            std::memcpy(row_copy.data(), pixels, pixel_bytes);
            pixels = row_copy.data();
        }
        encode(pixels, width, stream, carry_byte, carry_bits, reference_row, abort, 1);
    }
    encode(nullptr, 0, stream, carry_byte, carry_bits, reference_row, abort, 1);
}

} // namespace im
