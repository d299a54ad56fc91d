// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/streams.h"
#include "codecs/ascii85.h"
#include "codecs/fax_encoder.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length.h"
#include "tests/support/bilevel_pictures.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

// Ghostscript as the independent decoder of the byte encoders, all blocks in one run.
namespace im {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Seeded inputs for the Ghostscript round trips.
std::vector<Bytes> CrosscheckInputs() {
    // A fixed seed keeps the inputs the same on every run. The first 30 inputs are under 300 bytes
    // and the other 30 under 6000.
    std::vector<Bytes> inputs;
    std::mt19937 random(424242);
    for (std::int32_t index = 0; index < 60; ++index) {
        const std::size_t size = random() % (index < 30 ? 300 : 6000);
        // Alphabets from runs of one value to all bytes; small ones make long runs.
        const std::uint32_t alphabet = std::vector<std::uint32_t>{1, 2, 3, 16, 256}[index % 5];
        Bytes bytes(size);
        std::uint8_t value = 0;
        for (auto& byte : bytes) {
            // Each byte redraws its value with probability 1/4, so runs last about four bytes on
            // average. With a small alphabet, the redraw often picks the same value again, which
            // makes runs longer; alphabet 1 gives all zeros.
            if (random() % 4 == 0) { value = static_cast<std::uint8_t>(random() % alphabet); }
            byte = value;
        }
        inputs.push_back(std::move(bytes));
    }
    // Each fixed size, from empty upward, yields three inputs: all zeros, counting bytes and
    // pairs.
    for (const std::size_t size :
         {0u, 1u, 2u, 3u, 4u, 5u, 127u, 128u, 129u, 130u, 255u, 256u, 257u, 300u, 1000u}) {
        inputs.emplace_back(size, 0); // z groups and long runs
        Bytes literals(size);         // literals only
        // The counting bytes wrap past 255, but no two neighbouring bytes are ever equal.
        std::iota(literals.begin(), literals.end(), std::uint8_t{0});
        inputs.push_back(std::move(literals));
        Bytes pairs(size); // x y y z z ...: the literal worst case
        for (std::size_t index = 0; index < size; ++index) {
            // (index + 1) / 2 gives 0, 1, 1, 2, 2, 3, ...: a single byte followed by pairs.
            pairs[index] = static_cast<std::uint8_t>((index + 1) / 2);
        }
        inputs.push_back(std::move(pairs));
    }
    return inputs;
}

// Wraps text in parentheses and backslash-escapes '(', ')' and '\', so file paths become
// PostScript string literals.
std::string PostScriptString(const std::string& text) {
    std::string quoted = "(";
    for (const char c : text) {
        if (c == '(' || c == ')' || c == '\\') { quoted += '\\'; }
        quoted += c;
    }
    return quoted + ")";
}

// Defines CopyAll (source file, destination file): copies everything the source gives.
constexpr const char* kCopyAll =
    "/CopyAll { /dst exch def /src exch def /buf 65536 string def\n"
    "  { src buf readstring exch dst exch writestring not { exit } if } loop\n"
    "  dst closefile src closefile } def\n";

// Writes the program with a final "quit" to decode.ps and runs it without a display. -dNOSAFER
// lets the program open the .in and .out files.
test::TCommandResult RunGhostscript(const std::string& gs, const test::TTempDir& dir,
                                    const std::string& program) {
    test::WriteFileText(dir.File("decode.ps"), program + "quit\n");
    return test::RunCommand(test::ShellQuote(gs) + " -q -dNODISPLAY -dNOSAFER -dBATCH -dNOPAUSE " +
                            test::ShellQuote(dir.File("decode.ps")));
}

// Ghostscript's filters read back what we wrote: ASCII85 of the raw bytes, run-length alone,
// ASCII85 of the run-length data as PostScript pages carry it, and LZW as PDF pages carry it
// (LZWDecode at its default EarlyChange 1).
TEST(EncoderFiltersCrosscheck, GhostscriptDecodesEveryBlock) {
    // The test fails rather than skips when gs cannot be found.
    const std::string gs = test::FindTool("gs");
    ASSERT_FALSE(gs.empty());
    test::TTempDir dir;
    const std::vector<Bytes> inputs = CrosscheckInputs();
    // One line per input and mode is appended, so a single Ghostscript run decodes every block.
    std::string program = kCopyAll;
    // These values index both `filters` and `files`, so the order of the four must match in all
    // three places.
    enum { kAscii85, kRunLength, kBoth, kLzw };
    const char* filters[] = {"/ASCII85Decode filter", "/RunLengthDecode filter",
                             "/ASCII85Decode filter /RunLengthDecode filter", "/LZWDecode filter"};
    // One counter is shared by every Ascii85Encode call here; its value is not checked.
    std::int32_t counter = 0;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        const Bytes& input = inputs[index];
        const auto n = static_cast<std::int32_t>(input.size());
        // Each buffer is sized by its bound, then shrunk to the length the encoder returns.
        Bytes run_length(static_cast<std::size_t>(RunLengthBound(n)));
        run_length.resize(
            static_cast<std::size_t>(RunLengthEncode(input.data(), n, run_length.data())));
        const auto encoded_size = static_cast<std::int32_t>(run_length.size());
        Bytes ascii85(static_cast<std::size_t>(Ascii85Bound(n)));
        ascii85.resize(
            static_cast<std::size_t>(Ascii85Encode(input.data(), n, ascii85.data(), counter)));
        // This buffer is bounded by the run-length output's size, not by n, because that output is
        // what gets encoded.
        Bytes both(static_cast<std::size_t>(Ascii85Bound(encoded_size)));
        both.resize(static_cast<std::size_t>(
            Ascii85Encode(run_length.data(), encoded_size, both.data(), counter)));
        TImMemoryStream lzw;
        std::unique_ptr<TImLzwState> state;
        // Data goes in only when there is some. The call with nullptr and 0 then finishes the
        // stream, with `state` carrying across the calls; empty input gets only the finishing
        // call.
        if (n > 0) { ASSERT_TRUE(LzwEncode(input.data(), n, lzw, state)); }
        ASSERT_TRUE(LzwEncode(nullptr, 0, lzw, state));
        const Bytes* files[] = {&ascii85, &run_length, &both, &lzw.Bytes()};
        for (const std::int32_t mode : {kAscii85, kRunLength, kBoth, kLzw}) {
            // Files are named by input index and mode. The .in file is written now, and
            // Ghostscript writes the matching .out file.
            const std::string name = std::to_string(index) + "_" + std::to_string(mode);
            test::WriteFileBytes(dir.File(name + ".in"), *files[mode]);
            program += PostScriptString(dir.File(name + ".in")) + " (r) file " + filters[mode] +
                       " " + PostScriptString(dir.File(name + ".out")) + " (w) file CopyAll\n";
        }
    }
    const test::TCommandResult result = RunGhostscript(gs, dir, program);
    // A non-zero exit prints Ghostscript's output, which names the failing filter.
    ASSERT_EQ(result.ExitCode, 0) << result.Output;
    for (std::size_t index = 0; index < inputs.size(); ++index) {
        for (const std::int32_t mode : {kAscii85, kRunLength, kBoth, kLzw}) {
            const std::string name = std::to_string(index) + "_" + std::to_string(mode);
            const Bytes decoded = test::ReadFileBytes(dir.File(name + ".out"));
            // A FirstDifference of -1 means the decoded bytes equal the original input.
            EXPECT_EQ(test::FirstDifference(decoded, inputs[index]), -1)
                << "input " << index << " (" << inputs[index].size() << " bytes), "
                << filters[mode];
        }
    }
}

// The fax data as the document writers declare it: CCITTFaxDecode with K 1 (Group 3, every row
// after the first two-dimensional) or K -1 (Group 4), BlackIs1 true, no byte alignment.
TEST(EncoderFiltersCrosscheck, GhostscriptDecodesFaxDataAsTheWritersDeclareIt) {
    const std::string gs = test::FindTool("gs");
    ASSERT_FALSE(gs.empty());
    test::TTempDir dir;
    // Two text pages, a checkerboard, noise, and a 5200 by 3 all-black picture.
    const std::vector<test::TBilevelPicture> pictures = {
        test::MakeTextPage(1240, 600, 11, true), test::MakeTextPage(997, 400, 12, false),
        test::MakeCheckerboard(77, 40, 1),       test::MakeNoise(3001, 30, 13, 20),
        test::TBilevelPicture(5200, 3, true),
    };
    std::string program = kCopyAll;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const test::TBilevelPicture& picture = pictures[index];
        for (const std::int32_t k : {1, -1}) {
            // K 1 selects the Group 3 encoder and K -1 the Group 4 one, matching the /K written
            // into the filter dictionary below.
            const auto encode = k == 1 ? FaxG3Encode : FaxG4Encode;
            TImMemoryStream stream;
            // The carry byte, the carry bit count and the reference row carry over from one row
            // call to the next. The same variables must be passed to every call for one picture.
            std::uint8_t carry_byte = 0;
            std::int32_t carry_bits = 0;
            std::unique_ptr<std::uint8_t[]> reference_row;
            bool abort = false;
            for (std::int32_t y = 0; y < picture.height; ++y) {
                encode(picture.Row(y), picture.width, stream, carry_byte, carry_bits, reference_row,
                       abort, 1);
            }
            // A null row with width 0 finishes the data.
            encode(nullptr, 0, stream, carry_byte, carry_bits, reference_row, abort, 1);
            ASSERT_FALSE(abort);
            const std::string name = "fax" + std::to_string(index) + "_" + std::to_string(k);
            test::WriteFileBytes(dir.File(name + ".in"), stream.Bytes());
            // Columns and Rows come from the picture. BlackIs1 is true because set bits are black
            // pixels.
            program += PostScriptString(dir.File(name + ".in")) + " (r) file << /K " +
                       std::to_string(k) + " /Columns " + std::to_string(picture.width) +
                       " /Rows " + std::to_string(picture.height) +
                       " /BlackIs1 true >> /CCITTFaxDecode filter " +
                       PostScriptString(dir.File(name + ".out")) + " (w) file CopyAll\n";
        }
    }
    const test::TCommandResult result = RunGhostscript(gs, dir, program);
    ASSERT_EQ(result.ExitCode, 0) << result.Output;
    for (std::size_t index = 0; index < pictures.size(); ++index) {
        const test::TBilevelPicture& picture = pictures[index];
        // The decoder writes (width + 7) / 8 bytes per row with no padding; for width 997 that is
        // 125. Only that many bytes are taken from each padded picture row.
        const std::size_t packed = (static_cast<std::size_t>(picture.width) + 7) / 8;
        Bytes expected;
        for (std::int32_t y = 0; y < picture.height; ++y) {
            expected.insert(expected.end(), picture.Row(y), picture.Row(y) + packed);
        }
        for (const std::int32_t k : {1, -1}) {
            const std::string name = "fax" + std::to_string(index) + "_" + std::to_string(k);
            EXPECT_EQ(test::FirstDifference(test::ReadFileBytes(dir.File(name + ".out")), expected),
                      -1)
                << "picture " << index << ", K " << k;
        }
    }
}

} // namespace
} // namespace im
