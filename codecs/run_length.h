// SPDX-License-Identifier: GPL-3.0-or-later
// Run-length encoding as read by the RunLengthDecode filter of PostScript Level 2 and PDF.
#pragma once

#include <cstdint>

namespace im {

// The most bytes RunLengthEncode writes for n input bytes: ceiling(3n / 2) + 1. Inputs such as
// x y y z z w w ... reach it, since every literal record of such input holds two bytes.
constexpr std::int64_t RunLengthBound(std::int32_t n) {
    const std::int64_t count = n > 0 ? n : 0;
    return (3 * count + 1) / 2 + 1;
}

// Encodes n bytes of `input` into `output`, which must hold RunLengthBound(n) bytes, and returns
// the number of bytes written, the closing end-of-data byte 128 included (so at least 1; a
// negative n counts as 0). Stateless and cannot fail.
//
// Record layout: a length byte L of 0..127 is followed by L + 1 literal bytes; 129..255 by one
// byte repeated 257 - L times; 128 ends the data. Tie-breaks, which the document writers' byte
// counts rely on: two equal bytes always make a repeat record, and a literal record ends only
// at two equal bytes in a row, keeping the first of them (A B B B -> 01 41 42 FF 42 80).
std::int32_t RunLengthEncode(const std::uint8_t* input, std::int32_t n, std::uint8_t* output);

} // namespace im
