// SPDX-License-Identifier: GPL-3.0-or-later
// JBIG2 coding of arbitrary pictures as a round trip through the plain reader of tests/support:
// the first two bytes give the width, one bit of the third whether a 1 bit is white, the rest
// are the rows ((width + 7) / 8 bytes each; a short last row is dropped). The reader must give
// back exactly the rows, the bits past the width as 0.
#include "codecs/jbig2_encoder.h"
#include "tests/support/jbig2_reference_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3 || size > (1u << 16)) { return 0; }
    const std::int32_t width = 1 + ((data[0] << 8 | data[1]) % 2000);
    const bool white_is_1 = (data[2] & 1) != 0;
    const auto row_bytes = static_cast<std::size_t>(width + 7) / 8;
    const std::size_t height = (size - 3) / row_bytes;
    im::TImJbig2Encoder encoder(width, static_cast<std::int32_t>(height), white_is_1);
    std::vector<std::uint8_t> expected;
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = data + 3 + y * row_bytes;
        encoder.AddRow(row);
        for (std::size_t k = 0; k < row_bytes; ++k) {
            expected.push_back(static_cast<std::uint8_t>(white_is_1 ? row[k] : ~row[k]));
        }
        if (width % 8 != 0) {
            expected.back() &= static_cast<std::uint8_t>(0xFF00u >> (width % 8));
        }
    }
    const auto page = im::test::DecodeJbig2(encoder.Finish());
    if (!page || page->width != width || page->height != static_cast<std::int32_t>(height) ||
        page->rows != expected) {
        std::abort();
    }
    return 0;
}
