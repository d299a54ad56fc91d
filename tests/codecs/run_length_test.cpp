// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/run_length.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A run of `count` equal bytes. The Run cases use it to go past the 128-byte limit of one repeat
// record.
Bytes Repeat(std::size_t count, std::uint8_t value) { return Bytes(count, value); }
// Bytes 0, 1, 2 and so on, wrapping after 255. Up to 256 bytes no two neighbours are equal, so the
// encoder can only write literals.
Bytes Counting(std::size_t count) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::uint8_t>(index);
    }
    return bytes;
}
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Encodes into a buffer one byte longer than RunLengthBound(n), checks that the encoder stayed
// within the bound, then trims the buffer to the returned length.
Bytes Encode(const Bytes& input) {
    const auto n = static_cast<std::int32_t>(input.size());
    // One guard byte past the bound catches a write beyond it.
    Bytes output(static_cast<std::size_t>(RunLengthBound(n)) + 1, 0xEE);
    const std::int32_t written = RunLengthEncode(input.data(), n, output.data());
    EXPECT_LE(written, RunLengthBound(n));
    EXPECT_EQ(output.back(), 0xEE);
    output.resize(static_cast<std::size_t>(written));
    return output;
}

struct RunLengthCase {
    const char* name;
    Bytes input;
    Bytes output;
};

// A header h of 0 to 127 starts a literal of h + 1 bytes, 129 to 255 repeats the next byte 257 - h
// times, and 0x80 ends the data. Run300 splits as 128 + 128 + 44, so its last header is 257 - 44 =
// 213 = 0xD5.
const RunLengthCase kCases[] = {
    {"Empty", {}, {0x80}},
    {"OneByte", {0x41}, {0x00, 0x41, 0x80}},
    {"PairIsARepeat", {0x41, 0x41}, {0xFF, 0x41, 0x80}},
    {"PairThenSingle", {0x41, 0x41, 0x42}, {0xFF, 0x41, 0x00, 0x42, 0x80}},
    // The literal keeps the first of two equal bytes; the second starts the next record.
    {"LiteralKeepsFirstOfPair", {0x41, 0x42, 0x42}, {0x01, 0x41, 0x42, 0x00, 0x42, 0x80}},
    {"LiteralThenPair", {0x41, 0x42, 0x42, 0x42}, {0x01, 0x41, 0x42, 0xFF, 0x42, 0x80}},
    {"LiteralThenTriple",
     {0x41, 0x42, 0x43, 0x43, 0x43},
     {0x02, 0x41, 0x42, 0x43, 0xFF, 0x43, 0x80}},
    {"Run128", Repeat(128, 7), {0x81, 0x07, 0x80}},
    {"Run129", Repeat(129, 7), {0x81, 0x07, 0x00, 0x07, 0x80}},
    {"Run130", Repeat(130, 7), {0x81, 0x07, 0xFF, 0x07, 0x80}},
    {"Run300", Repeat(300, 7), {0x81, 0x07, 0x81, 0x07, 0xD5, 0x07, 0x80}},
    {"Literal130", Counting(130), Concat({{0x7F}, Counting(128), {0x01, 0x80, 0x81}, {0x80}})},
    // Worst case: every literal holds two bytes, three output bytes per two input bytes.
    {"WorstCase", {1, 2, 2, 3, 3, 4, 4}, {0x01, 1, 2, 0x01, 2, 3, 0x01, 3, 4, 0x00, 4, 0x80}},
};

class RunLengthEncodeTest : public ::testing::TestWithParam<RunLengthCase> {};

TEST_P(RunLengthEncodeTest, WritesExactBytes) {
    const Bytes output = Encode(GetParam().input);
    // The first differing index gives a readable message (-1 means the outputs match); the full
    // comparison follows.
    EXPECT_EQ(test::FirstDifference(output, GetParam().output), -1);
    EXPECT_EQ(output, GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(Examples, RunLengthEncodeTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The bound must be reached, not only respected. For n = 7 the input 0 1 1 2 2 3 3 gives literals
// of two, two, two and one byte: 3 + 3 + 3 + 2 plus the end byte, 12 in all.
TEST(RunLengthBoundTest, WorstCaseReachesTheBoundExactly) {
    for (std::int32_t n = 1; n < 300; ++n) {
        // x y y z z ...: after the first byte, every value appears twice.
        Bytes input(static_cast<std::size_t>(n));
        for (std::int32_t index = 0; index < n; ++index) {
            // (index + 1) / 2 gives 0, 1, 1, 2, 2 and so on. For n below 300 every value stays
            // below 150, so none wraps.
            input[static_cast<std::size_t>(index)] = static_cast<std::uint8_t>((index + 1) / 2);
        }
        EXPECT_EQ(static_cast<std::int64_t>(Encode(input).size()), RunLengthBound(n)) << n;
    }
}

// A negative count is handled as no input: only the end byte 0x80 is written, and the bound for -5
// is 1.
TEST(RunLengthBoundTest, NegativeCountWritesOnlyTheEnd) {
    std::uint8_t output[2] = {0xEE, 0xEE};
    EXPECT_EQ(RunLengthEncode(nullptr, -5, output), 1);
    EXPECT_EQ(output[0], 0x80);
    EXPECT_EQ(RunLengthBound(-5), 1);
}

} // namespace
} // namespace im
