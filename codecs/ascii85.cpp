// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/ascii85.h"

namespace im {

namespace {

constexpr std::int32_t kLineLength = 75;
constexpr std::uint8_t kFirstDigit = '!';

} // namespace

std::int32_t Ascii85EncodeGroup(const std::uint8_t* group, std::int32_t k, std::uint8_t* output) {
    std::uint32_t value = 0;
    for (std::int32_t index = 0; index < 4; ++index) {
        // Packs the group big-endian into 32 bits, with missing bytes as zero: k = 2 with bytes 1
        // and 2 gives 0x01020000.
        value = (value << 8) | (index < k ? group[index] : 0u);
    }
    // Only a full group of four zero bytes becomes 'z'; three zero bytes still give four '!'
    // digits.
    if (value == 0 && k == 4) {
        output[0] = 'z';
        return 1;
    }
    // Digits are produced least significant first and only the first k + 1 are kept.
    std::uint8_t digits[5];
    for (std::int32_t index = 4; index >= 0; --index) {
        digits[index] = static_cast<std::uint8_t>(value % 85 + kFirstDigit);
        value /= 85;
    }
    for (std::int32_t index = 0; index <= k; ++index) {
        output[index] = digits[index];
    }
    // A 1-byte group writes 2 characters and a full non-zero group writes 5.
    return k + 1;
}

std::int32_t Ascii85Encode(const std::uint8_t* input, std::int32_t n, std::uint8_t* output,
                           std::int32_t& counter) {
    std::int32_t total = 0;
    std::int32_t line = 0;
    for (std::int32_t position = 0; position < n; position += 4) {
        // The last group may be short: n = 6 encodes one group of 4 bytes, then one of 2.
        const std::int32_t k = n - position < 4 ? n - position : 4;
        const std::int32_t written = Ascii85EncodeGroup(input + position, k, output + total);
        total += written;
        // counter grows by digit characters only, with a 'z' counting as one.
        counter += written;
        line += written;
        if (line >= kLineLength) {
            output[total++] = '\r';
            output[total++] = '\n';
            line = 0;
        }
    }
    output[total++] = '~';
    output[total++] = '>';
    output[total++] = '\r';
    output[total++] = '\n';
    return total;
}

} // namespace im
