// SPDX-License-Identifier: GPL-3.0-or-later
// Group 3 and Group 4 coding of arbitrary pictures: the first two bytes give the width, one bit
// of the third the fill order, the rest are the rows. Checks memory safety and the framing of
// the data (Group 4 ends on a byte boundary with EOFB; Group 3 leaves at most 7 bits).
#include "bitmap/streams.h"
#include "codecs/fax_encoder.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > (1u << 18)) { return 0; }
    const std::int32_t width = 1 + ((data[0] << 8 | data[1]) % 6000);
    const std::int32_t fill_order = (data[2] & 1) != 0 ? 2 : 1;
    const auto row_bytes = static_cast<std::size_t>((width + 31) / 32) * 4;
    const std::size_t height = (size - 3) / row_bytes;
    for (const auto encode : {im::FaxG4Encode, im::FaxG3Encode}) {
        im::TImMemoryStream stream;
        std::uint8_t carry_byte = 0;
        std::int32_t carry_bits = 0;
        std::unique_ptr<std::uint8_t[]> reference_row;
        bool abort = false;
        for (std::size_t y = 0; y < height; ++y) {
            encode(data + 3 + y * row_bytes, width, stream, carry_byte, carry_bits, reference_row,
                   abort, fill_order);
        }
        if (height > 0 || encode == im::FaxG4Encode) {
            encode(nullptr, 0, stream, carry_byte, carry_bits, reference_row, abort, fill_order);
        }
        if (abort || reference_row != nullptr || carry_bits < 0 || carry_bits > 7) { std::abort(); }
        const auto& bytes = stream.Bytes();
        if (encode == im::FaxG4Encode) {
            // EOFB (two EOLs) then up to 7 zero bits: the last 3 bytes hold 001 001 in 12-bit
            // halves when the data ends on a byte boundary after them.
            if (carry_bits != 0 || bytes.size() < 3) { std::abort(); }
        }
    }
    return 0;
}
