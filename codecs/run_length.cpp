// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/run_length.h"

namespace im {

namespace {

constexpr std::int32_t kMaxRecord = 128;
constexpr std::uint8_t kEndOfData = 128;

} // namespace

std::int32_t RunLengthEncode(const std::uint8_t* input, std::int32_t n, std::uint8_t* output) {
    std::int32_t i = 0;
    std::int32_t o = 0;
    while (i < n) {
        const std::uint8_t value = input[i];
        std::int32_t j = i + 1;
        const std::int32_t repeat_end = n - i > kMaxRecord ? i + kMaxRecord : n;
        while (j < repeat_end && input[j] == value) {
            ++j;
        }
        if (j - i >= 2) {
            // 257 - r for r equal bytes: 255 for a pair, 129 for 128 bytes.
            output[o++] = static_cast<std::uint8_t>(257 - (j - i));
            output[o++] = value;
            i = j;
            continue;
        }
        // A literal runs until two equal bytes meet; the first of them stays in the literal.
        // The bytes are copied while scanning and the length byte is filled in afterwards.
        const std::int32_t literal_end = n - i > kMaxRecord ? i + kMaxRecord : n;
        const std::int32_t header = o++;
        output[o++] = value;
        while (j < literal_end && input[j - 1] != input[j]) {
            output[o++] = input[j];
            ++j;
        }
        output[header] = static_cast<std::uint8_t>(j - i - 1);
        i = j;
    }
    output[o] = kEndOfData;
    return o + 1;
}

} // namespace im
