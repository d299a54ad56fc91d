// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_huffman.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace im {
namespace {

// The code lengths of a table satisfy Kraft's inequality strictly (no code of all one bits),
// none is longer than 16 bits, and every symbol that occurs has a code.
void ExpectUsableTable(const TImHuffmanTable& table, const TImSymbolCounts& counts) {
    double kraft = 0.0;
    std::size_t codes = 0;
    for (int length = 1; length <= 16; ++length) {
        kraft += table.Bits[static_cast<std::size_t>(length)] / static_cast<double>(1 << length);
        codes += table.Bits[static_cast<std::size_t>(length)];
    }
    EXPECT_LT(kraft, 1.0);
    EXPECT_EQ(codes, table.Count);
    std::vector<bool> coded(256, false);
    for (std::size_t i = 0; i < table.Count; ++i) {
        coded[table.Values[i]] = true;
    }
    for (std::size_t symbol = 0; symbol < 256; ++symbol) {
        EXPECT_EQ(coded[symbol], counts[symbol] > 0) << symbol;
    }
}

TEST(OptimalHuffmanTableTest, CodesEverySymbolThatOccursWithinSixteenBits) {
    struct TCase {
        const char* name;
        std::vector<std::int64_t> counts; // symbols 0, 1, 2, ...
    };
    // Fibonacci counts make the deepest trees: 40 symbols would want codes of 39 bits.
    std::vector<std::int64_t> fibonacci{1, 1};
    while (fibonacci.size() < 40) {
        fibonacci.push_back(fibonacci[fibonacci.size() - 1] + fibonacci[fibonacci.size() - 2]);
    }
    const TCase cases[] = {
        {"one symbol", {0, 0, 0, 12}},
        {"two symbols", {5, 7}},
        {"even", std::vector<std::int64_t>(162, 3)},
        {"skewed", fibonacci},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TImSymbolCounts counts{};
        std::copy(c.counts.begin(), c.counts.end(), counts.begin());
        ExpectUsableTable(OptimalHuffmanTable(counts), counts);
    }
}

// Counting in zig-zag order: runs of zeros, ZRL for each 16 of them, EOB only after trailing
// zeros, sizes of the values; a value of more than 10 bits is refused.
TEST(OptimalHuffmanTableTest, CountsTheSymbolsOfABlock) {
    std::int16_t block[64] = {};
    block[0] = 500; // DC: not an AC symbol
    block[1] = 1;   // zig-zag 1: run 0, size 1
    block[8] = -3;  // zig-zag 2: run 0, size 2
    block[63] = 1;  // zig-zag 63: run 60 = 3 ZRL + run 12, size 1; no EOB
    TImSymbolCounts counts{};
    ASSERT_TRUE(CountAcSymbols(block, counts));
    EXPECT_EQ(counts[0x01], 1);
    EXPECT_EQ(counts[0x02], 1);
    EXPECT_EQ(counts[0xF0], 3);
    EXPECT_EQ(counts[0xC1], 1);
    EXPECT_EQ(counts[0x00], 0);
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), std::int64_t{0}), 6);

    block[63] = 0;
    block[2] = 1024; // zig-zag 5: 11 bits
    TImSymbolCounts refused{};
    EXPECT_FALSE(CountAcSymbols(block, refused));
    block[2] = -1023; // 10 bits; then zeros to the end: EOB
    TImSymbolCounts taken{};
    ASSERT_TRUE(CountAcSymbols(block, taken));
    EXPECT_EQ(taken[0x2A], 1);
    EXPECT_EQ(taken[0x00], 1);

    TImSymbolCounts dc{};
    EXPECT_TRUE(CountDcSymbol(0, dc));
    EXPECT_TRUE(CountDcSymbol(-2047, dc));
    EXPECT_FALSE(CountDcSymbol(2048, dc));
    EXPECT_EQ(dc[0], 1);
    EXPECT_EQ(dc[11], 1);
}

} // namespace
} // namespace im
