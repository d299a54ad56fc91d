// SPDX-License-Identifier: GPL-3.0-or-later
// Round trips of the run-length, ASCII85 and LZW encoders through plain decoders. The LZW input
// is cut into calls at places taken from the data itself.
#include "bitmap/streams.h"
#include "codecs/ascii85.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length.h"
#include "tests/support/reference_decoders.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) { std::abort(); }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Inputs over 1 MiB are skipped, which also keeps the size within the 32-bit count cast on the
    // next lines.
    if (size > (1u << 20)) { return 0; }
    const std::vector<std::uint8_t> input(data, data + size);
    const auto n = static_cast<std::int32_t>(size);

    // The buffer is sized for the worst case, then shrunk to the count returned, which includes
    // the closing end-of-data byte.
    std::vector<std::uint8_t> run_length(static_cast<std::size_t>(im::RunLengthBound(n)));
    run_length.resize(
        static_cast<std::size_t>(im::RunLengthEncode(input.data(), n, run_length.data())));
    Check(im::test::DecodeRunLength(run_length) == input);

    std::vector<std::uint8_t> ascii85(static_cast<std::size_t>(im::Ascii85Bound(n)));
    std::int32_t counter = 0;
    ascii85.resize(
        static_cast<std::size_t>(im::Ascii85Encode(input.data(), n, ascii85.data(), counter)));
    Check(im::test::DecodeAscii85(ascii85) == input);

    im::TImMemoryStream stream;
    std::unique_ptr<im::TImLzwState> state;
    std::size_t position = 0;
    while (position < size) {
        // The byte at the start of each part sets its length, 1 to 4336 bytes (1 + 255 × 17), so
        // strings span call boundaries and the loop always advances.
        const std::size_t part = std::min<std::size_t>(size - position, 1 + input[position] * 17u);
        Check(
            im::LzwEncode(input.data() + position, static_cast<std::int32_t>(part), stream, state));
        position += part;
    }
    // The finishing call writes the pending string and end code; for empty input no state exists
    // yet, so it writes a complete empty stream, which must decode to nothing.
    Check(im::LzwEncode(nullptr, 0, stream, state));
    const im::test::TDecoded decoded = im::test::DecodeLzw(stream.Bytes());
    Check(decoded.ok && decoded.data == input);
    return 0;
}
