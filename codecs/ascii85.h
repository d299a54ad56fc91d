// SPDX-License-Identifier: GPL-3.0-or-later
// ASCII base-85 text as read by the ASCII85Decode filter, in CR LF lines closed by "~>" CR LF.
#pragma once

#include <cstdint>

namespace im {

// The most bytes Ascii85Encode writes for n input bytes: D + 2 * floor(D / 75) + 4 with
// D = 5 * ceiling(n / 4), the most digit characters n bytes can take.
constexpr std::int64_t Ascii85Bound(std::int32_t n) {
    const std::int64_t count = n > 0 ? n : 0;
    const std::int64_t digits = 5 * ((count + 3) / 4);
    return digits + 2 * (digits / 75) + 4;
}

// Encodes one group of k bytes (1 <= k <= 4; missing bytes count as 0) and returns the number
// of characters written: 1 for "z" (four zero bytes), else the first k + 1 base-85 digits.
// A short group never becomes "z".
std::int32_t Ascii85EncodeGroup(const std::uint8_t* group, std::int32_t k, std::uint8_t* output);

// Encodes n bytes into `output`, which must hold Ascii85Bound(n) bytes, as one complete block:
// the digits, a CR LF after the group that brings a line to 75 characters or more (so "z"
// groups let a line reach 79), then "~>" CR LF. Returns the bytes written. Adds the number of
// digit characters (line breaks and end marker not counted) to `counter`, which the caller may
// carry across calls. The line count starts afresh with every call. An empty input (n <= 0)
// writes only "~>" CR LF and adds nothing. Stateless and cannot fail.
std::int32_t Ascii85Encode(const std::uint8_t* input, std::int32_t n, std::uint8_t* output,
                           std::int32_t& counter);

} // namespace im
