// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/lzw_encoder.h"

#include "bitmap/streams.h"
#include "tests/codecs/tiff_strip.h"
#include "tests/support/reference_decoders.h"
#include "tests/support/short_stream.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TShortStream;

// Compresses `parts`, one LzwEncode call each, then finishes.
Bytes Compress(const std::vector<Bytes>& parts) {
    // Each part goes through its own LzwEncode call on one shared state, which the first call
    // creates; the closing call with no data writes the end of the code stream and releases the
    // state, so both the non-null and null checks pin that lifecycle.
    TImMemoryStream output;
    std::unique_ptr<TImLzwState> state;
    for (const Bytes& part : parts) {
        EXPECT_TRUE(LzwEncode(part.data(), static_cast<std::int32_t>(part.size()), output, state));
        EXPECT_NE(state, nullptr);
    }
    EXPECT_TRUE(LzwEncode(nullptr, 0, output, state));
    EXPECT_EQ(state, nullptr);
    return output.Bytes();
}

using test::DecodeLzw;
using test::TCode;
using test::TDecoded;

// One worked example: the input split into calls, the 9-bit codes the reference decoder must read
// back, and the exact packed bytes, most significant bit first.
struct LzwCase {
    const char* name;
    std::vector<Bytes> parts;
    std::vector<std::int32_t> codes; // all 9 bits wide
    Bytes output;
};

// In SevenEqualBytes the table grows as 258 = AA and 259 = AAA, so seven A bytes become A, AA,
// AAA, A; six 9-bit codes make 54 bits, padded to 7 bytes.
const LzwCase kCases[] = {
    {"ThreeBytes",
     {{0x41, 0x42, 0x43}},
     {256, 65, 66, 67, 257},
     {0x80, 0x10, 0x48, 0x44, 0x38, 0x08}},
    {"SevenEqualBytes",
     {Bytes(7, 0x41)},
     {256, 65, 258, 259, 65, 257},
     {0x80, 0x10, 0x60, 0x50, 0x32, 0x0C, 0x04}},
    // The string 41 42 stored during the first call is found across the call boundary.
    {"StringsRunAcrossCalls",
     {{0x41, 0x42}, {0x41, 0x42}},
     {256, 65, 66, 258, 257},
     {0x80, 0x10, 0x48, 0x50, 0x28, 0x08}},
};

class LzwExampleTest : public ::testing::TestWithParam<LzwCase> {};

// FirstDifference gives the first differing byte index, or -1 when there is none, so a failure
// shows where the bytes part; the full comparison then shows the whole sequences.
TEST_P(LzwExampleTest, WritesExactCodesAndBytes) {
    const Bytes output = Compress(GetParam().parts);
    EXPECT_EQ(test::FirstDifference(output, GetParam().output), -1);
    EXPECT_EQ(output, GetParam().output);
    std::vector<TCode> expected;
    for (const std::int32_t code : GetParam().codes) {
        expected.push_back({code, 9});
    }
    const TDecoded decoded = DecodeLzw(output);
    EXPECT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.codes, expected);
}

INSTANTIATE_TEST_SUITE_P(Examples, LzwExampleTest, ::testing::ValuesIn(kCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Seeded bytes drawn uniformly from 0 to alphabet - 1; smaller alphabets repeat more and build
// longer table strings.
Bytes RandomBytes(std::size_t count, std::uint32_t seed, std::uint32_t alphabet) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::uint32_t> pick(0, alphabet - 1);
    Bytes bytes(count);
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(pick(random));
    }
    return bytes;
}

TEST(LzwWidthTest, WidthsFollowTheScheduleAndResetAfterTheFullTable) {
    // Random bytes add a string with nearly every code, so the table fills twice.
    const Bytes input = RandomBytes(20000, 1, 256);
    const TDecoded decoded = DecodeLzw(Compress({input}));
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.data, input);
    const auto& codes = decoded.codes;
    // The 254 + 512 + 1024 + 2047 = 3837 data codes plus the clear code put the second clear code
    // at index 3838 and the one after it at 7676, so 7678 codes are needed to read the width that
    // follows.
    ASSERT_GT(codes.size(), 2u * 3839u);
    // After a clear code: 254 codes of 9 bits (255 with the first clear code), 512 of 10, 1024
    // of 11 and 2047 of 12; the last of them is written while the next code is 4094 and is
    // followed by a 12-bit clear code, after which the widths start again at 9.
    EXPECT_EQ(codes[0], (TCode{256, 9}));
    for (const std::size_t clear : {std::size_t{0}, std::size_t{3838}}) {
        std::size_t index = clear + 1;
        for (const auto& [count, width] : {std::pair{254, 9}, {512, 10}, {1024, 11}, {2047, 12}}) {
            for (std::int32_t k = 0; k < count; ++k, ++index) {
                ASSERT_EQ(codes[index].width, width) << "code " << index;
                ASSERT_NE(codes[index].code, 256) << "code " << index;
            }
        }
        EXPECT_EQ(codes[index], (TCode{256, 12})) << "a clear code closes the full table";
        EXPECT_EQ(codes[index + 1].width, 9);
    }
}

// A clear code and an end code at 9 bits are 18 bits: 100000000 100000001, padded to 0x80 0x40
// 0x40.
TEST(LzwEncodeTest, EmptyFinishWritesAnEmptyCodeStream) {
    TImMemoryStream output;
    std::unique_ptr<TImLzwState> state;
    EXPECT_TRUE(LzwEncode(nullptr, 0, output, state));
    EXPECT_EQ(state, nullptr);
    EXPECT_EQ(output.Bytes(), (Bytes{0x80, 0x40, 0x40})); // 256, 257
    const TDecoded decoded = DecodeLzw(output.Bytes());
    EXPECT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.data.empty());
}

// The stream's limit is far above the output, so every write succeeds and its recorded size shows
// the blocking: all but the last are 254 bytes.
TEST(LzwEncodeTest, OutputGoesOutIn254ByteBlocks) {
    TShortStream output(1 << 30);
    std::unique_ptr<TImLzwState> state;
    const Bytes input = RandomBytes(3000, 2, 256);
    ASSERT_TRUE(LzwEncode(input.data(), 3000, output, state));
    ASSERT_TRUE(LzwEncode(nullptr, 0, output, state));
    ASSERT_GE(output.WriteSizes().size(), 2u);
    for (std::size_t index = 0; index + 1 < output.WriteSizes().size(); ++index) {
        EXPECT_EQ(output.WriteSizes()[index], 254);
    }
    EXPECT_LE(output.WriteSizes().back(), 254);
}

TEST(LzwEncodeTest, ShortWriteReturnsFalse) {
    const Bytes input = RandomBytes(4000, 3, 256);
    {
        // The first 254-byte block already exceeds the 100-byte limit, so the single call reports
        // failure.
        TShortStream output(100); // fails on the first full block
        std::unique_ptr<TImLzwState> state;
        EXPECT_FALSE(LzwEncode(input.data(), 4000, output, state));
    }
    {
        // 100 input bytes give fewer than 254 bytes of code, so nothing is written until the
        // closing call, whose write fails; the state is still released.
        TShortStream output(0); // fails only on the finishing call's remainder
        std::unique_ptr<TImLzwState> state;
        EXPECT_TRUE(LzwEncode(input.data(), 100, output, state));
        EXPECT_FALSE(LzwEncode(nullptr, 0, output, state));
        EXPECT_EQ(state, nullptr);
    }
}

// Inputs for the libtiff round trips: each is split into calls at seeded places.
struct TLzwInput {
    std::string name;
    Bytes data;
};
std::vector<TLzwInput> RoundTripInputs() {
    std::vector<TLzwInput> inputs;
    std::mt19937 random(20240611);
    // Sizes from 1 to 30000, with alphabets of 2, 4, 16 and 256 in turn.
    for (std::uint32_t seed = 0; seed < 40; ++seed) {
        const std::size_t size = 1 + random() % 30000;
        const std::uint32_t alphabet = std::vector<std::uint32_t>{2, 4, 16, 256}[seed % 4];
        inputs.push_back({"random" + std::to_string(seed), RandomBytes(size, seed, alphabet)});
    }
    // Ends of the stream near every width change and the reset: the finishing call's two codes
    // straddle the change.
    for (std::size_t size = 250; size < 262; ++size) {
        inputs.push_back({"byte_run_" + std::to_string(size), RandomBytes(size, 7, 256)});
    }
    const Bytes long_random = RandomBytes(6000, 8, 256);
    // Lengths around 766, 1790 and 3837 codes into the table: the switches to 11 and 12 bits and
    // the clear code that resets the table.
    for (const std::size_t size :
         {766u, 767u, 768u, 769u, 1790u, 1791u, 1792u, 1793u, 3836u, 3837u, 3838u, 3839u, 3840u}) {
        inputs.push_back({"width_edge_" + std::to_string(size),
                          Bytes(long_random.begin(), long_random.begin() + std::ptrdiff_t(size))});
    }
    inputs.push_back({"one_byte", {0x55}});
    // Long runs of one byte build ever longer strings, exercising deep matches with few codes.
    inputs.push_back({"zeros", Bytes(100000, 0)});
    Bytes ramp(70000);
    for (std::size_t index = 0; index < ramp.size(); ++index) {
        ramp[index] = static_cast<std::uint8_t>(index * index / 1000);
    }
    inputs.push_back({"ramp", ramp});
    return inputs;
}

TEST(LzwEncoderCrosscheck, LibtiffDecodesEveryOutput) {
    test::TTempDir dir;
    std::mt19937 random(99);
    for (const TLzwInput& input : RoundTripInputs()) {
        std::vector<Bytes> parts;
        std::size_t position = 0;
        // Parts of 1 to 3000 bytes at seeded cut points, the last one whatever remains.
        while (position < input.data.size()) {
            const std::size_t size =
                std::min<std::size_t>(input.data.size() - position, 1 + random() % 3000);
            parts.emplace_back(input.data.begin() + std::ptrdiff_t(position),
                               input.data.begin() + std::ptrdiff_t(position + size));
            position += size;
        }
        const Bytes output = Compress(parts);
        // Split calls give the same bytes as one call.
        EXPECT_EQ(output, Compress({input.data})) << input.name;
        // The whole input is one 8-bit grayscale row of a TIFF strip, so libtiff's LZW decoder
        // must return exactly the input bytes.
        test::TStripImage image;
        image.width = static_cast<std::uint32_t>(input.data.size());
        image.height = 1;
        image.bits_per_sample = 8;
        image.compression = COMPRESSION_LZW;
        image.photometric = PHOTOMETRIC_MINISBLACK;
        const auto decoded = test::DecodeStripWithLibtiff(dir.File("lzw.tif"), image, output);
        ASSERT_TRUE(decoded.has_value()) << input.name;
        EXPECT_EQ(test::FirstDifference(*decoded, input.data), -1) << input.name;
        EXPECT_TRUE(DecodeLzw(output).data == input.data) << input.name;
    }
}

} // namespace
} // namespace im
