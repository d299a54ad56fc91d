#include "codecs/ascii85.h"

#include "codecs/run_length.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Counting(std::size_t count, std::uint8_t first) {
    Bytes bytes(count);
    for (std::size_t index = 0; index < count; ++index) {
        bytes[index] = static_cast<std::uint8_t>(first + index);
    }
    return bytes;
}

struct TEncoded {
    std::string text;
    std::int32_t total = 0;
};

// Encodes with a guard byte past the bound, adding the digits to `counter`.
TEncoded Encode(const Bytes& input, std::int32_t& counter) {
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

std::string Repeat(std::size_t count, const std::string& text) {
    std::string all;
    for (std::size_t index = 0; index < count; ++index) {
        all += text;
    }
    return all;
}

// The digits of a block that fits on one line.
std::string DigitsOf(const Bytes& input) {
    std::int32_t counter = 0;
    const std::string text = Encode(input, counter).text;
    return text.substr(0, text.find_first_of("\r~"));
}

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

TEST_P(Ascii85EncodeTest, WritesExactText) {
    std::int32_t counter = 0;
    const TEncoded encoded = Encode(GetParam().input, counter);
    EXPECT_EQ(encoded.text, GetParam().text);
    EXPECT_EQ(encoded.total, static_cast<std::int32_t>(GetParam().text.size()));
    EXPECT_EQ(counter, GetParam().count);
}

INSTANTIATE_TEST_SUITE_P(Examples, Ascii85EncodeTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(Ascii85LineTest, SixtyBytesFillOneLineAndTheMarkerStandsAlone) {
    std::int32_t counter = 0;
    const TEncoded encoded = Encode(Counting(60, 1), counter);
    ASSERT_EQ(encoded.total, 81);
    EXPECT_EQ(counter, 75);
    EXPECT_EQ(encoded.text.substr(75), "\r\n~>\r\n");
    EXPECT_EQ(encoded.text.find('\r'), 75u);
}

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
    std::int32_t counter = 7;
    const TEncoded encoded = Encode({}, counter);
    EXPECT_EQ(encoded.text, "~>\r\n");
    EXPECT_EQ(counter, 7);
}

TEST(Ascii85BoundTest, BoundHoldsForEveryLengthAndWorstContent) {
    for (std::int32_t n = 1; n < 400; ++n) {
        Bytes input(static_cast<std::size_t>(n), 0xFF);
        std::int32_t counter = 0;
        const TEncoded encoded = Encode(input, counter);
        EXPECT_EQ(counter, 5 * (n / 4) + (n % 4 == 0 ? 0 : n % 4 + 1)) << n;
        // Every line but the last holds exactly 75 digits.
        EXPECT_EQ(encoded.total, counter + 2 * (counter / 75) + 4) << n;
    }
}

// Seeded inputs for the Ghostscript round trips.
std::vector<Bytes> CrosscheckInputs() {
    std::vector<Bytes> inputs;
    std::mt19937 random(424242);
    for (std::int32_t index = 0; index < 60; ++index) {
        const std::size_t size = random() % (index < 30 ? 300 : 6000);
        // Alphabets from runs of one value to all bytes; small ones make long runs.
        const std::uint32_t alphabet = std::vector<std::uint32_t>{1, 2, 3, 16, 256}[index % 5];
        Bytes bytes(size);
        std::uint8_t value = 0;
        for (auto& byte : bytes) {
            if (random() % 4 == 0) { value = static_cast<std::uint8_t>(random() % alphabet); }
            byte = value;
        }
        inputs.push_back(std::move(bytes));
    }
    for (const std::size_t size :
         {0u, 1u, 2u, 3u, 4u, 5u, 127u, 128u, 129u, 130u, 255u, 256u, 257u, 300u, 1000u}) {
        inputs.emplace_back(size, 0);        // z groups and long runs
        inputs.push_back(Counting(size, 0)); // literals only
        Bytes pairs(size);                   // x y y z z ...: the literal worst case
        for (std::size_t index = 0; index < size; ++index) {
            pairs[index] = static_cast<std::uint8_t>((index + 1) / 2);
        }
        inputs.push_back(std::move(pairs));
    }
    return inputs;
}

std::string PostScriptString(const std::string& text) {
    std::string quoted = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') { quoted += '\\'; }
        quoted += c;
    }
    return quoted + ")";
}

// Ghostscript's ASCII85Decode and RunLengthDecode filters read back what we wrote: ASCII85 of
// the raw bytes, run-length alone, and ASCII85 of the run-length data as PostScript pages carry
// it.
TEST(Ascii85RunLengthCrosscheck, GhostscriptDecodesEveryBlock) {
    const std::string gs = test::FindTool("gs");
    ASSERT_FALSE(gs.empty());
    test::TTempDir dir;
    const std::vector<Bytes> inputs = CrosscheckInputs();
    std::string program =
        "/CopyAll { /dst exch def /src exch def /buf 65536 string def\n"
        "  { src buf readstring exch dst exch writestring not { exit } if } loop\n"
        "  dst closefile src closefile } def\n";
    enum { kAscii85, kRunLength, kBoth };
    const char* filters[] = {"/ASCII85Decode filter", "/RunLengthDecode filter",
                             "/ASCII85Decode filter /RunLengthDecode filter"};
    std::int32_t counter = 0;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const Bytes& input = inputs[index];
        const auto n = static_cast<std::int32_t>(input.size());
        Bytes run_length(static_cast<std::size_t>(RunLengthBound(n)));
        run_length.resize(
            static_cast<std::size_t>(RunLengthEncode(input.data(), n, run_length.data())));
        const auto encoded_size = static_cast<std::int32_t>(run_length.size());
        Bytes ascii85(static_cast<std::size_t>(Ascii85Bound(n)));
        ascii85.resize(
            static_cast<std::size_t>(Ascii85Encode(input.data(), n, ascii85.data(), counter)));
        Bytes both(static_cast<std::size_t>(Ascii85Bound(encoded_size)));
        both.resize(static_cast<std::size_t>(
            Ascii85Encode(run_length.data(), encoded_size, both.data(), counter)));
        const Bytes* files[] = {&ascii85, &run_length, &both};
        for (const std::int32_t mode : {kAscii85, kRunLength, kBoth}) {
            const std::string name = std::to_string(index) + "_" + std::to_string(mode);
            test::WriteFileBytes(dir.File(name + ".in"), *files[mode]);
            program += PostScriptString(dir.File(name + ".in")) + " (r) file " + filters[mode] +
                       " " + PostScriptString(dir.File(name + ".out")) + " (w) file CopyAll\n";
        }
    }
    program += "quit\n";
    test::WriteFileText(dir.File("decode.ps"), program);
    const test::TCommandResult result =
        test::RunCommand(test::ShellQuote(gs) + " -q -dNODISPLAY -dNOSAFER -dBATCH -dNOPAUSE " +
                         test::ShellQuote(dir.File("decode.ps")));
    ASSERT_EQ(result.ExitCode, 0) << result.Output;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        for (const std::int32_t mode : {kAscii85, kRunLength, kBoth}) {
            const std::string name = std::to_string(index) + "_" + std::to_string(mode);
            const Bytes decoded = test::ReadFileBytes(dir.File(name + ".out"));
            EXPECT_EQ(test::FirstDifference(decoded, inputs[index]), -1)
                << "input " << index << " (" << inputs[index].size() << " bytes), "
                << filters[mode];
        }
    }
}

} // namespace
} // namespace im
