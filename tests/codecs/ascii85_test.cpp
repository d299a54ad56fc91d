// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/ascii85.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Bytes first, first + 1, ... wrapping modulo 256. Starting at 1 with up to 255 bytes, no group of
// four zeros appears, so no "z" shortcut turns up.
Bytes Counting(std::size_t count, std::uint8_t first) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::uint8_t>(first + index);
    }
    return bytes;
}

// What one Encode call produced: the text up to the returned length, and that length.
struct TEncoded {
    std::string text;
    std::int32_t total = 0;
};

// Encodes with a guard byte past the bound, adding the digits to `counter`.
TEncoded Encode(const Bytes& input, std::int32_t& counter) {
    // The output string is one byte longer than Ascii85Bound and filled with '#'. If the encoder
    // writes past the bound, the last '#' is overwritten and the check below fails.
    const auto n = static_cast<std::int32_t>(input.size());
    std::string output(static_cast<std::size_t>(Ascii85Bound(n)) + 1, '#');
    TEncoded result;
    result.total =
        Ascii85Encode(input.data(), n, reinterpret_cast<std::uint8_t*>(output.data()), counter);
    EXPECT_LE(result.total, Ascii85Bound(n));
    EXPECT_EQ(output.back(), '#');
    result.text = output.substr(0, static_cast<std::size_t>(result.total));
    return result;
}

// Concatenates `count` copies of `text`. It builds expected outputs such as twenty "z".
std::string Repeat(std::size_t count, const std::string& text) {
    std::string all;
    for (std::size_t index = 0; index < count; ++index) {
        all += text;
    }
    return all;
}

// The digits of a block that fits on one line.
std::string DigitsOf(const Bytes& input) {
    // The counter here is thrown away. Cutting at the first '\r' or '~' keeps only the digits of
    // the first line, so a block's digits can be compared against a slice of a longer encoding.
    std::int32_t counter = 0;
    const std::string text = Encode(input, counter).text;
    return text.substr(0, text.find_first_of("\r~"));
}

// `text` is the full expected output, including the "~>\r\n" end marker. `count` is what the call
// adds to the counter: digit characters only, so "z~>\r\n" counts 1 and "z!!~>\r\n" counts 3.
struct Ascii85Case {
    const char* name;
    Bytes input;
    std::string text;
    std::int32_t count;
};

const Ascii85Case kCases[] = {
    {"FourZerosAreZ", Bytes(4, 0), "z~>\r\n", 1},
    // A short last group never becomes "z".
    {"FiveZeros", Bytes(5, 0), "z!!~>\r\n", 3},
    {"OneGroup", {1, 2, 3, 4}, "!<N?+~>\r\n", 5},
    {"ShortGroupOfOne", {1}, "!<~>\r\n", 2},
    {"ShortGroupOfTwo", {1, 2}, "!<N~>\r\n", 3},
    {"ShortGroupOfThree", {1, 2, 3}, "!<N?~>\r\n", 4},
    {"AllOnes", {0xFF, 0xFF, 0xFF, 0xFF}, "s8W-!~>\r\n", 5},
    // Twenty "z" stay on one line: a line breaks only at 75 characters.
    {"EightyZeros", Bytes(80, 0), Repeat(20, "z") + "~>\r\n", 20},
};

class Ascii85EncodeTest : public ::testing::TestWithParam<Ascii85Case> {};

// The returned total covers every character written, including line breaks and the marker, while
// the counter counts digits only.
TEST_P(Ascii85EncodeTest, WritesExactText) {
    std::int32_t counter = 0;
    const TEncoded encoded = Encode(GetParam().input, counter);
    EXPECT_EQ(encoded.text, GetParam().text);
    EXPECT_EQ(encoded.total, static_cast<std::int32_t>(GetParam().text.size()));
    EXPECT_EQ(counter, GetParam().count);
}

// Each case's name becomes the suffix of its test name.
INSTANTIATE_TEST_SUITE_P(Examples, Ascii85EncodeTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// 60 bytes are 15 full groups of 5 digits, so exactly 75 digits. The line then breaks and the
// marker gets a line of its own: 75 + 2 + 4 = 81 characters.
TEST(Ascii85LineTest, SixtyBytesFillOneLineAndTheMarkerStandsAlone) {
    std::int32_t counter = 0;
    const TEncoded encoded = Encode(Counting(60, 1), counter);
    ASSERT_EQ(encoded.total, 81);
    EXPECT_EQ(counter, 75);
    EXPECT_EQ(encoded.text.substr(75), "\r\n~>\r\n");
    EXPECT_EQ(encoded.text.find('\r'), 75u);
}

// 100 bytes give 25 groups and 125 digits: 75 on the first line, "\r\n", then 50. Because 50 is
// below 75, the marker follows directly: 125 + 2 + 4 = 131. Groups start at 4-byte boundaries, so
// the second line equals the encoding of bytes 61 to 100 alone.
TEST(Ascii85LineTest, HundredBytesMakeALineAndAHalf) {
    std::int32_t counter = 0;
    const TEncoded encoded = Encode(Counting(100, 1), counter);
    EXPECT_EQ(encoded.total, 131);
    EXPECT_EQ(counter, 125);
    EXPECT_EQ(encoded.text.substr(0, 75), DigitsOf(Counting(60, 1)));
    EXPECT_EQ(encoded.text.substr(75, 2), "\r\n");
    EXPECT_EQ(encoded.text.substr(77, 50), DigitsOf(Counting(40, 61)));
    EXPECT_EQ(encoded.text.substr(127), "~>\r\n");
}

// The length check comes only after a whole group is written, so a line can overshoot 75. After
// "z" and 14 groups there are 71 characters; the 15th group brings it to 76 and the break comes
// there.
TEST(Ascii85LineTest, LineBreaksFollowTheGroupReaching75) {
    // "z" then fifteen groups: 1 + 75 = 76 characters on the first line.
    Bytes input(4, 0);
    const Bytes digits = Counting(60, 1);
    input.insert(input.end(), digits.begin(), digits.end());
    std::int32_t counter = 0;
    const TEncoded encoded = Encode(input, counter);
    EXPECT_EQ(encoded.text.find('\r'), 76u);
    EXPECT_EQ(encoded.text.substr(76), "\r\n~>\r\n");
    EXPECT_EQ(counter, 76);
    // "z" × 4 then 15 groups: 4 + 75 = 79.
    Bytes four_z(16, 0);
    four_z.insert(four_z.end(), digits.begin(), digits.end());
    counter = 0;
    EXPECT_EQ(Encode(four_z, counter).text.find('\r'), 79u);
}

// One counter is shared by both calls, but each call returns only its own total: 131, then 7.
TEST(Ascii85CounterTest, CounterAddsUpAcrossCallsWhileEachCallReturnsItsOwnTotal) {
    std::int32_t counter = 0;
    const TEncoded first = Encode(Counting(100, 1), counter);
    const TEncoded second = Encode(Bytes(5, 0), counter);
    EXPECT_EQ(first.total, 131);
    EXPECT_EQ(second.total, 7);
    EXPECT_EQ(counter, 125 + 3);
    // The line count restarts with every call: the second block is not broken early.
    EXPECT_EQ(second.text, "z!!~>\r\n");
}

// Four zero bytes collapse to a single 'z'. A short group of k zero bytes (k from 1 to 3) is
// written as k + 1 '!' characters, never as 'z'.
TEST(Ascii85GroupTest, ReturnsCharactersWritten) {
    const std::uint8_t zeros[4] = {0, 0, 0, 0};
    std::uint8_t output[5] = {};
    EXPECT_EQ(Ascii85EncodeGroup(zeros, 4, output), 1);
    EXPECT_EQ(output[0], 'z');
    for (std::int32_t k = 1; k <= 3; ++k) {
        EXPECT_EQ(Ascii85EncodeGroup(zeros, k, output), k + 1);
        EXPECT_EQ(std::string(output, output + k + 1),
                  std::string(static_cast<std::size_t>(k) + 1, '!'));
    }
}

// An empty block once produced a stray "!" digit, which is not valid ASCII85 and overran a
// buffer sized by the bound (4 bytes for no input).
TEST(Ascii85EncodeEmptyTest, EmptyInputWritesOnlyTheMarker) {
    // The counter starts at 7 so the test can show that empty input adds nothing to it.
    std::int32_t counter = 7;
    const TEncoded encoded = Encode({}, counter);
    EXPECT_EQ(encoded.text, "~>\r\n");
    EXPECT_EQ(counter, 7);
}

// 0xFF bytes never form a "z", so every full group is 5 digits. For n = 7: 5 * 1 + (3 + 1) = 9
// digits.
TEST(Ascii85BoundTest, BoundHoldsForEveryLengthAndWorstContent) {
    for (std::int32_t n = 1; n < 400; ++n) {
        Bytes input(static_cast<std::size_t>(n), 0xFF);
        std::int32_t counter = 0;
        const TEncoded encoded = Encode(input, counter);
        // Two characters for each full 75-digit line, plus 4 for the marker. For n = 60: 75 + 2 *
        // 1 + 4 = 81, matching the 60-byte test.
        EXPECT_EQ(counter, 5 * (n / 4) + (n % 4 == 0 ? 0 : n % 4 + 1)) << n;
        // Every line but the last holds exactly 75 digits.
        EXPECT_EQ(encoded.total, counter + 2 * (counter / 75) + 4) << n;
    }
}

} // namespace
} // namespace im
