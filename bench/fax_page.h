// SPDX-License-Identifier: GPL-3.0-or-later
// A whole 1-bit picture through one of our fax encoders, row by row, as the benchmarks measure
// it.
#pragma once

#include "bitmap/streams.h"
#include "codecs/fax_encoder.h"
#include "tests/support/bilevel_pictures.h"

#include <cstdint>
#include <memory>

namespace im::bench {

// Encodes every row of `page` (first bit in the most significant bit) and the closing code
// with `encode` (FaxG4Encode, FaxG3Encode) into `stream`; returns the stream's size then.
inline std::int64_t EncodeFaxPage(const test::TBilevelPicture& page, TImStream& stream,
                                  decltype(&FaxG4Encode) encode = &FaxG4Encode) {
    std::uint8_t carry_byte = 0;
    std::int32_t carry_bits = 0;
    std::unique_ptr<std::uint8_t[]> reference_row;
    bool abort = false;
    for (std::int32_t y = 0; y < page.height; ++y) {
        encode(page.Row(y), page.width, stream, carry_byte, carry_bits, reference_row, abort, 1);
    }
    encode(nullptr, 0, stream, carry_byte, carry_bits, reference_row, abort, 1);
    return stream.Size();
}

} // namespace im::bench
