#include "codecs/fax_picture.h"

#include "bitmap/bitmap.h"
#include "codecs/fax_encoder.h"

#include <cstdint>
#include <memory>

namespace im {

void FaxEncodeBitmap(TImBitmap& bitmap, bool group4, TImStream& stream, bool& abort) {
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    std::uint8_t carry_byte = 0;
    std::int32_t carry_bits = 0;
    std::unique_ptr<std::uint8_t[]> reference_row;
    const auto encode = group4 ? FaxG4Encode : FaxG3Encode;
    for (std::int32_t row = 0; row < height; ++row) {
        encode(bitmap.GetRow(row), width, stream, carry_byte, carry_bits, reference_row, abort, 1);
    }
    encode(nullptr, 0, stream, carry_byte, carry_bits, reference_row, abort, 1);
}

} // namespace im
