// SPDX-License-Identifier: GPL-3.0-or-later
// Plain decoders written from the filters' descriptions, for tests and fuzz targets that need
// to read our encoders' output in process (the cross-checks use Ghostscript and libtiff).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace im::test {

using Bytes = std::vector<std::uint8_t>;

// One LZW code as it was read, with the bit width it was read at; the defaulted equality lets
// tests compare whole code lists with expected ones.
struct TCode {
    std::int32_t code;
    std::int32_t width;
    bool operator==(const TCode&) const = default;
};

// A plain LZWDecode reader (EarlyChange 1), written from the filter's description, that also
// reports every code with the width it was read at.
struct TDecoded {
    Bytes data;
    std::vector<TCode> codes;
    bool ok = false;
};
// Reads codes most significant bit first. Codes 0 to 255 are single bytes, 256 resets the table
// and the width, and 257 ends the data; reaching 257 is the only way ok becomes true, so running
// out of bits returns the bytes so far with ok false.
inline TDecoded DecodeLzw(const Bytes& input) {
    TDecoded result;
    // Entries 256 and 257 stay empty, and new strings start at 258.
    std::vector<Bytes> table(4096);
    for (std::int32_t c = 0; c < 256; ++c) {
        table[static_cast<std::size_t>(c)] = {static_cast<std::uint8_t>(c)};
    }
    std::int32_t width = 9;
    std::int32_t next = 258;
    std::int32_t previous = -1;
    std::size_t bit = 0;
    while (bit + static_cast<std::size_t>(width) <= input.size() * 8) {
        std::int32_t code = 0;
        for (std::int32_t k = 0; k < width; ++k, ++bit) {
            code = (code << 1) | ((input[bit / 8] >> (7 - bit % 8)) & 1);
        }
        result.codes.push_back({code, width});
        if (code == 256) {
            width = 9;
            next = 258;
            previous = -1;
            continue;
        }
        if (code == 257) {
            result.ok = true;
            return result;
        }
        Bytes entry;
        // A known entry: a literal byte or a string added earlier. The 256 and 257 exclusions
        // repeat the checks above.
        if (code < next && (code < 256 || code >= 258)) {
            entry = table[static_cast<std::size_t>(code)];
        } else if (code == next && previous >= 0) {
            entry = table[static_cast<std::size_t>(previous)];
            entry.push_back(entry[0]);
        } else {
            return result;
        }
        if (previous >= 0) {
            // All 4096 entries are used, so a further string cannot be added and the stream is
            // rejected.
            if (next >= 4096) { return result; }
            Bytes added = table[static_cast<std::size_t>(previous)];
            added.push_back(entry[0]);
            table[static_cast<std::size_t>(next++)] = std::move(added);
        }
        result.data.insert(result.data.end(), entry.begin(), entry.end());
        previous = code;
        // EarlyChange 1 widens one code early: when next reaches 511, 511 + 1 >= 512, so code 511
        // is already read at 10 bits. The width stops at 12.
        if (next + 1 >= (1 << width) && width < 12) { ++width; }
    }
    return result;
}

// RunLengthDecode; nothing when the data is cut short or lacks the end-of-data byte.
inline std::optional<Bytes> DecodeRunLength(const Bytes& input) {
    Bytes output;
    std::size_t position = 0;
    while (position < input.size()) {
        const std::uint32_t length = input[position++];
        if (length == 128) { return output; }
        if (length < 128) {
            // The subtraction cannot wrap, because position never passes the input size here.
            if (input.size() - position < length + 1) { return std::nullopt; }
            output.insert(output.end(), input.begin() + std::ptrdiff_t(position),
                          input.begin() + std::ptrdiff_t(position + length + 1));
            position += length + 1;
        } else {
            if (position == input.size()) { return std::nullopt; }
            output.insert(output.end(), 257 - length, input[position++]);
        }
    }
    // The input ran out without the 128 end byte.
    return std::nullopt;
}

// ASCII85Decode; white space is skipped, "~>" ends the data.
inline std::optional<Bytes> DecodeAscii85(const Bytes& input) {
    Bytes output;
    std::uint64_t value = 0;
    std::int32_t digits = 0;
    for (std::size_t position = 0; position < input.size(); ++position) {
        const std::uint8_t c = input[position];
        if (c == '\r' || c == '\n' || c == ' ' || c == '\t') { continue; }
        // 'z' stands for four zero bytes only between groups; inside a group it falls through to
        // the range check below and is rejected.
        if (c == 'z' && digits == 0) {
            output.insert(output.end(), 4, 0);
            continue;
        }
        if (c == '~') {
            // A final group of one digit cannot carry a byte.
            if (digits == 1) { return std::nullopt; }
            if (digits > 0) {
                // Pads a short final group with 'u' (84) and keeps one byte fewer than its digit
                // count: three digits give two bytes.
                for (std::int32_t pad = digits; pad < 5; ++pad) {
                    value = value * 85 + 84;
                }
                for (std::int32_t k = 0; k < digits - 1; ++k) {
                    output.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * k)));
                }
            }
            return output;
        }
        if (c < '!' || c > 'u') { return std::nullopt; }
        value = value * 85 + (c - '!');
        if (++digits == 5) {
            // Five digits reach up to 85^5 - 1, more than 32 bits hold, so larger groups are
            // rejected.
            if (value > 0xFFFFFFFFu) { return std::nullopt; }
            for (std::int32_t k = 0; k < 4; ++k) {
                output.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * k)));
            }
            value = 0;
            digits = 0;
        }
    }
    // The input ended without "~".
    return std::nullopt;
}

} // namespace im::test
