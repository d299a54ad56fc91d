// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_huffman.h"

#include <algorithm>
#include <bit>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace im {

namespace {

constexpr std::size_t kCoefficients = 64;
constexpr int kMaxAcBits = 10;
constexpr int kMaxDcBits = 11;
constexpr int kMaxCodeLength = 16;
constexpr std::size_t kSymbols = 257;

// The place in the block (natural order) of each coefficient in zig-zag order.
constexpr std::array<std::uint8_t, kCoefficients> kZigZag = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

// Bit k set where coefficient k of `values` is not zero.
std::uint64_t NonzeroMask(const std::int16_t* values) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    std::uint64_t zeros = 0;
    for (std::size_t i = 0; i < kCoefficients; i += 16) {
        const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i));
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(values + i + 8));
        const __m128i packed =
            _mm_packs_epi16(_mm_cmpeq_epi16(low, zero), _mm_cmpeq_epi16(high, zero));
        zeros |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(packed))} << i;
    }
    return ~zeros;
#else
    std::uint64_t mask = 0;
    for (std::size_t k = 0; k < kCoefficients; ++k) {
        mask |= std::uint64_t{values[k] != 0} << k;
    }
    return mask;
#endif
}

// For each row of the block and each pattern of its eight coefficients, the zig-zag positions
// of the pattern: a block's mask in natural order becomes its mask in zig-zag order by eight
// look-ups.
using TZigZagBits = std::array<std::array<std::uint64_t, 256>, 8>;
const TZigZagBits& ZigZagBits() {
    static const TZigZagBits table = [] {
        std::array<std::uint8_t, kCoefficients> position{};
        for (std::size_t k = 0; k < kCoefficients; ++k) {
            position[kZigZag[k]] = static_cast<std::uint8_t>(k);
        }
        TZigZagBits bits{};
        for (std::size_t row = 0; row < 8; ++row) {
            for (std::size_t pattern = 0; pattern < 256; ++pattern) {
                for (std::size_t column = 0; column < 8; ++column) {
                    if ((pattern >> column & 1U) != 0) {
                        bits[row][pattern] |= std::uint64_t{1} << position[row * 8 + column];
                    }
                }
            }
        }
        return bits;
    }();
    return table;
}

int BitLength(std::int32_t value) {
    return static_cast<int>(std::bit_width(static_cast<std::uint32_t>(std::abs(value))));
}

} // namespace

bool CountAcSymbols(const std::int16_t* block, TImSymbolCounts& counts) {
    static const TZigZagBits& to_zigzag = ZigZagBits();
    const std::uint64_t natural = NonzeroMask(block);
    std::uint64_t nonzero = 0;
    for (std::size_t row = 0; row < 8; ++row) {
        nonzero |= to_zigzag[row][(natural >> (row * 8)) & 0xFFU];
    }
    nonzero &= ~std::uint64_t{1};
    int last = 0;
    int widest = 0;
    for (; nonzero != 0; nonzero &= nonzero - 1) {
        const int k = std::countr_zero(nonzero);
        int run = k - last - 1;
        for (; run > 15; run -= 16) {
            ++counts[0xF0];
        }
        const int bits = BitLength(block[kZigZag[static_cast<std::size_t>(k)]]);
        widest = std::max(widest, bits);
        ++counts[static_cast<std::size_t>((run << 4) | (bits & 0x0F))];
        last = k;
    }
    if (last != static_cast<int>(kCoefficients) - 1) { ++counts[0x00]; }
    return widest <= kMaxAcBits;
}

bool CountDcSymbol(std::int32_t difference, TImSymbolCounts& counts) {
    const int bits = BitLength(difference);
    if (bits > kMaxDcBits) { return false; }
    ++counts[static_cast<std::size_t>(bits)];
    return true;
}

namespace {

constexpr int kLongestMerge = 2 * kMaxCodeLength;

// K.2, figure K.1: code sizes by merging the two least frequent groups until one is left.
// Symbol 256 occurs once and takes the code of all one bits, which is then given up. False
// when a code would be longer than kLongestMerge bits.
bool CodeSizes(const TImSymbolCounts& counts, std::array<int, kSymbols>& size) {
    TImSymbolCounts frequency = counts;
    frequency[kSymbols - 1] = 1;
    size.fill(0);
    std::array<int, kSymbols> next{};
    next.fill(-1);
    const auto least = [&](int other) {
        int found = -1;
        std::int64_t smallest = 0;
        for (int i = 0; i < static_cast<int>(kSymbols); ++i) {
            const std::int64_t f = frequency[static_cast<std::size_t>(i)];
            if (f != 0 && i != other && (found < 0 || f <= smallest)) {
                found = i;
                smallest = f;
            }
        }
        return found;
    };
    for (;;) {
        int first = least(-1);
        int second = least(first);
        if (second < 0) { break; }
        frequency[static_cast<std::size_t>(first)] += frequency[static_cast<std::size_t>(second)];
        frequency[static_cast<std::size_t>(second)] = 0;
        // Every symbol of both groups gets one bit longer; the second group joins the first.
        for (;;) {
            if (++size[static_cast<std::size_t>(first)] > kLongestMerge) { return false; }
            if (next[static_cast<std::size_t>(first)] < 0) { break; }
            first = next[static_cast<std::size_t>(first)];
        }
        next[static_cast<std::size_t>(first)] = second;
        for (;;) {
            if (++size[static_cast<std::size_t>(second)] > kLongestMerge) { return false; }
            if (next[static_cast<std::size_t>(second)] < 0) { break; }
            second = next[static_cast<std::size_t>(second)];
        }
    }
    return true;
}

} // namespace

TImHuffmanTable OptimalHuffmanTable(const TImSymbolCounts& counts) {
    // Counts skewed enough to need codes longer than K.3 can shorten are halved (keeping every
    // symbol that occurs) until they do not.
    std::array<int, kSymbols> size{};
    TImSymbolCounts scaled = counts;
    while (!CodeSizes(scaled, size)) {
        for (std::int64_t& count : scaled) {
            count = count > 0 ? (count + 1) / 2 : 0;
        }
    }
    // Figure K.2: codes per length, then K.3: no code longer than 16 bits.
    std::array<int, kLongestMerge + 1> bits{};
    for (std::size_t i = 0; i < kSymbols; ++i) {
        if (size[i] != 0) { ++bits[static_cast<std::size_t>(size[i])]; }
    }
    for (int i = kLongestMerge; i > kMaxCodeLength; --i) {
        while (bits[static_cast<std::size_t>(i)] > 0) {
            int j = i - 2;
            while (bits[static_cast<std::size_t>(j)] == 0) {
                --j;
            }
            bits[static_cast<std::size_t>(i)] -= 2;
            ++bits[static_cast<std::size_t>(i - 1)];
            bits[static_cast<std::size_t>(j + 1)] += 2;
            --bits[static_cast<std::size_t>(j)];
        }
    }
    int longest = kMaxCodeLength;
    while (longest > 0 && bits[static_cast<std::size_t>(longest)] == 0) {
        --longest;
    }
    if (longest > 0) { --bits[static_cast<std::size_t>(longest)]; } // symbol 256's code

    TImHuffmanTable table;
    for (std::size_t n = 1; n <= kMaxCodeLength; ++n) {
        table.Bits[n] = static_cast<std::uint8_t>(bits[n]);
    }
    // Figure K.4: symbols by code length, the lower-numbered first within a length.
    for (int length = 1; length <= kLongestMerge; ++length) {
        for (std::size_t symbol = 0; symbol + 1 < kSymbols; ++symbol) {
            if (size[symbol] == length) {
                table.Values[table.Count++] = static_cast<std::uint8_t>(symbol);
            }
        }
    }
    return table;
}

} // namespace im
