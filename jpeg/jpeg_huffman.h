// SPDX-License-Identifier: GPL-3.0-or-later
// Huffman tables fitted to a picture's own coefficients (ITU-T T.81, Annex K.2 and K.3): the
// symbols of a baseline scan counted block by block, and the code lengths made from the counts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace im {

// How often each symbol of one table occurs; entry 256 is reserved for the procedure.
using TImSymbolCounts = std::array<std::int64_t, 257>;

// Counts the AC symbols of one quantised block of 64 coefficients in natural (row by row)
// order: runs of zeros with the size of the next coefficient, ZRL for every 16 zeros before
// one, EOB for trailing zeros. False when a coefficient needs more than the 10 bits baseline
// coding allows: the counts are then of no use.
[[nodiscard]] bool CountAcSymbols(const std::int16_t* block, TImSymbolCounts& counts);

// Counts the DC symbol of a difference between successive DC coefficients. False when it needs
// more than 11 bits.
[[nodiscard]] bool CountDcSymbol(std::int32_t difference, TImSymbolCounts& counts);

// A table as a DHT segment carries it: Bits[n] codes of length n (1 to 16, Bits[0] unused) and
// the symbols in order of code length.
struct TImHuffmanTable {
    std::array<std::uint8_t, 17> Bits{};
    std::array<std::uint8_t, 256> Values{};
    std::size_t Count = 0; // symbols in Values
};

// The optimal table for `counts` with no code longer than 16 bits and no code of all one bits;
// where two symbols are equally frequent, the higher-numbered one is merged first. Symbols
// that never occur get no code.
TImHuffmanTable OptimalHuffmanTable(const TImSymbolCounts& counts);

} // namespace im
