// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged and hostile files for every reader: each is refused cleanly (false, abort flag set,
// the previous picture untouched when the header is refused) or read with a defined result,
// and nothing crashes, hangs or reads out of bounds (the asan preset runs these too).
#include "bitmap/global_settings.h"
#include "readers/file_formats.h"
#include "tests/readers/reader_samples.h"
#include "tests/readers/reader_test_support.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace im::test {
namespace {

// The samples are made once per build (reader_samples.h). A sample whose tool is not installed
// was left out, and only the cases that need it are skipped, saying why.
class ReaderHostileTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const TFormatSample& sample : kSamples) {
            const std::string file = SamplesFolder() + "/" + sample.out_name;
            if (std::filesystem::exists(MissingNote(sample))) {
                not_made_[sample.name] = ReadFileText(MissingNote(sample));
            } else if (std::filesystem::exists(file)) {
                files_[sample.name] = ReadFileBytes(file);
            } else {
                ADD_FAILURE() << file << " is missing: ctest makes it (the fixture "
                              << "readers.make_samples)";
            }
        }
    }
    static void TearDownTestSuite() {
        files_.clear();
        not_made_.clear();
    }

    // Why the sample `name` could not be made; empty when it was.
    static std::string NotMade(const std::string& name) {
        const auto found = not_made_.find(name);
        return found == not_made_.end() ? std::string()
                                        : "no " + name + " sample: " + found->second;
    }

    // Reads `bytes` into a bitmap that holds a 3 × 3 picture; true when it was read. A refusal
    // must leave the abort flag set (ReadWith checks) and, when `untouched`, the old picture.
    static bool Read(TImReadFunction reader, const std::vector<std::uint8_t>& bytes,
                     bool untouched = false) {
        TImBitmap bitmap;
        EXPECT_TRUE(bitmap.Allocate(3, 3, pf8g));
        TIOParams params;
        const bool read = ReadWith(reader, bytes, bitmap, params);
        if (read) {
            // A defined result: a picture of the size the parameters report.
            EXPECT_FALSE(bitmap.IsEmpty());
            EXPECT_EQ(bitmap.GetWidth(), params.ImageWidth);
            EXPECT_EQ(bitmap.GetHeight(), params.ImageHeight);
        } else if (untouched) {
            EXPECT_EQ(bitmap.GetWidth(), 3);
            EXPECT_EQ(bitmap.GetPixelFormat(), pf8g);
        }
        return read;
    }

    static std::map<std::string, std::vector<std::uint8_t>> files_;
    static std::map<std::string, std::string> not_made_;
};
std::map<std::string, std::vector<std::uint8_t>> ReaderHostileTest::files_;
std::map<std::string, std::string> ReaderHostileTest::not_made_;

std::vector<TFormatSample> SamplesWithReaders() {
    std::vector<TFormatSample> samples;
    for (const TFormatSample& sample : kSamples) {
        if (sample.reader != nullptr) { samples.push_back(sample); }
    }
    return samples;
}

std::string SampleName(const ::testing::TestParamInfo<TFormatSample>& param) {
    return param.param.name;
}

TEST_F(ReaderHostileTest, ZeroBytesAreRefused) {
    for (const TFormatSample& sample : kSamples) {
        if (sample.reader != nullptr) {
            EXPECT_FALSE(Read(sample.reader, {}, true)) << sample.name;
        }
    }
}

// One case per reader and its own sample.
class ReaderSampleTest : public ReaderHostileTest,
                         public ::testing::WithParamInterface<TFormatSample> {};

TEST_P(ReaderSampleTest, SampleIsReadWhole) {
    const TFormatSample& sample = GetParam();
    if (const std::string why = NotMade(sample.name); !why.empty()) { ORVANDEL_SKIP(why); }
    EXPECT_TRUE(Read(sample.reader, files_[sample.name]));
}

TEST_P(ReaderSampleTest, TruncatedSampleIsRefusedOrDefined) {
    const TFormatSample& sample = GetParam();
    if (const std::string why = NotMade(sample.name); !why.empty()) { ORVANDEL_SKIP(why); }
    const std::vector<std::uint8_t>& whole = files_[sample.name];
    for (const std::size_t keep :
         {std::size_t{1}, std::size_t{7}, std::size_t{17}, std::size_t{40}, whole.size() / 4,
          whole.size() / 2, whole.size() - 20, whole.size() - 1}) {
        if (keep >= whole.size()) { continue; }
        SCOPED_TRACE("cut to " + std::to_string(keep));
        const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + keep);
        // Cut inside the header: refused before anything is allocated.
        const bool read = Read(sample.reader, cut, keep < 18);
        if (keep < 18) { EXPECT_FALSE(read); }
    }
}

// The pixel limit is checked against the declared size: with a limit of 100 pixels the
// 37 × 23 picture is refused and the previous picture stays; a limit of exactly its size lets
// it through.
TEST_P(ReaderSampleTest, PixelLimitIsCheckedAgainstTheDeclaredSize) {
    const TFormatSample& sample = GetParam();
    if (const std::string why = NotMade(sample.name); !why.empty()) { ORVANDEL_SKIP(why); }
    const std::int64_t saved = GlobalSettings().MaxImagePixels;
    GlobalSettings().MaxImagePixels = 100;
    EXPECT_FALSE(Read(sample.reader, files_[sample.name], true));
    GlobalSettings().MaxImagePixels = 37 * 23;
    EXPECT_TRUE(Read(sample.reader, files_[sample.name]));
    GlobalSettings().MaxImagePixels = saved;
}

INSTANTIATE_TEST_SUITE_P(Readers, ReaderSampleTest, ::testing::ValuesIn(SamplesWithReaders()),
                         SampleName);

// One case per sample: every other reader refuses it (the wrong extension case: no sniffing
// before the reader is chosen).
class OtherReadersTest : public ReaderHostileTest,
                         public ::testing::WithParamInterface<TFormatSample> {};

TEST_P(OtherReadersTest, RefuseTheSample) {
    const TFormatSample& file = GetParam();
    if (const std::string why = NotMade(file.name); !why.empty()) { ORVANDEL_SKIP(why); }
    for (const TFormatSample& reader : kSamples) {
        if (reader.reader == nullptr || reader.reader == file.reader) { continue; }
        SCOPED_TRACE(std::string("read as ") + reader.name);
        EXPECT_FALSE(Read(reader.reader, files_[file.name], true));
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, OtherReadersTest, ::testing::ValuesIn(kSamples), SampleName);

TEST_F(ReaderHostileTest, PngWithBadCrcIsRefused) {
    if (const std::string why = NotMade("Png"); !why.empty()) { ORVANDEL_SKIP(why); }
    std::vector<std::uint8_t> bytes = files_["Png"];
    bytes[20] ^= 0x01; // inside IHDR (its height), so the chunk CRC no longer matches
    EXPECT_FALSE(Read(ReadPng, bytes, true));
    bytes = files_["Png"];
    const std::string idat = "IDAT";
    const auto at = std::search(bytes.begin(), bytes.end(), idat.begin(), idat.end());
    ASSERT_NE(at, bytes.end());
    at[8] ^= 0x01; // a compressed image byte: the CRC, if not the inflation, catches it
    EXPECT_FALSE(Read(ReadPng, bytes));
}

TEST_F(ReaderHostileTest, GifWithOutOfRangeCodeSizeIsRefused) {
    if (const std::string why = NotMade("Gif"); !why.empty()) { ORVANDEL_SKIP(why); }
    std::vector<std::uint8_t> bytes = files_["Gif"];
    // The LZW minimum code size follows the 10-byte image descriptor (',' ... flags); the file
    // has a global colour table and no local one.
    const std::size_t table = 3u * (2u << (bytes[10] & 7));
    std::size_t at = 13 + table;
    while (at < bytes.size() && bytes[at] == '!') { // skip extensions
        at += 2;
        while (at < bytes.size() && bytes[at] != 0) {
            at += bytes[at] + 1u;
        }
        ++at;
    }
    ASSERT_LT(at + 10, bytes.size());
    ASSERT_EQ(bytes[at], ',');
    for (const std::uint8_t code_size : {std::uint8_t{0}, std::uint8_t{12}, std::uint8_t{255}}) {
        bytes[at + 10] = code_size;
        EXPECT_FALSE(Read(ReadGif, bytes)) << int{code_size};
    }
}

// A little-endian TIFF with one IFD of (tag, type, count, value) entries after the header.
std::vector<std::uint8_t> MakeTiff(const std::vector<std::array<std::uint32_t, 4>>& entries) {
    std::vector<std::uint8_t> bytes = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](std::uint32_t v) {
        bytes.push_back(static_cast<std::uint8_t>(v));
        bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    put16(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        put32(e[3]);
    }
    put32(0);
    bytes.resize(bytes.size() + 64, 0x55); // some pixel bytes
    return bytes;
}

TEST_F(ReaderHostileTest, TiffWithAbsurdStripCountIsRefused) {
    constexpr std::uint32_t kShort = 3;
    constexpr std::uint32_t kLong = 4;
    const std::vector<std::uint8_t> bytes = MakeTiff({
        {256, kLong, 1, 10},         // width
        {257, kLong, 1, 10},         // height
        {258, kShort, 1, 8},         // bits per sample
        {262, kShort, 1, 1},         // min-is-black
        {273, kLong, 0x40000000, 8}, // a billion strip offsets "at" offset 8
        {278, kLong, 1, 1},          // one row per strip
        {279, kLong, 0x40000000, 8}, // and as many byte counts
    });
    EXPECT_FALSE(Read(ReadTiff, bytes));
}

TEST_F(ReaderHostileTest, TiffWithHugeSizeIsRefusedBeforeAllocating) {
    constexpr std::uint32_t kShort = 3;
    constexpr std::uint32_t kLong = 4;
    const std::vector<std::uint8_t> bytes = MakeTiff({
        {256, kLong, 1, 0x7FFFFFFF},
        {257, kLong, 1, 0x7FFFFFFF},
        {258, kShort, 1, 8},
        {262, kShort, 1, 1},
        {273, kLong, 1, 150},
        {278, kLong, 1, 0x7FFFFFFF},
        {279, kLong, 1, 64},
    });
    EXPECT_FALSE(Read(ReadTiff, bytes, true));
}

struct THeaderCase {
    const char* name;
    TImReadFunction reader;
    std::vector<std::uint8_t> bytes;
    bool after_allocating = false; // the damage lies in the pixels, past the header
};

std::vector<std::uint8_t> Text(const std::string& text) { return {text.begin(), text.end()}; }

// A BMP file header and 40-byte information header with the given size and depth.
std::vector<std::uint8_t> BmpHeader(std::int32_t width, std::int32_t height, std::uint16_t bits) {
    std::vector<std::uint8_t> bytes(54 + 64, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    bytes[10] = 54;
    bytes[14] = 40;
    std::memcpy(&bytes[18], &width, 4);
    std::memcpy(&bytes[22], &height, 4);
    bytes[26] = 1;
    std::memcpy(&bytes[28], &bits, 2);
    return bytes;
}

std::vector<std::uint8_t> TargaHeader(std::uint16_t width, std::uint16_t height) {
    std::vector<std::uint8_t> bytes(18 + 64, 0);
    bytes[2] = 2; // true colour
    std::memcpy(&bytes[12], &width, 2);
    std::memcpy(&bytes[14], &height, 2);
    bytes[16] = 24;
    return bytes;
}

std::vector<std::uint8_t> PcxHeader(std::uint16_t xmax, std::uint16_t ymax, std::uint16_t line) {
    std::vector<std::uint8_t> bytes(128 + 64, 0);
    bytes[0] = 0x0A;
    bytes[1] = 5;
    bytes[2] = 1;
    bytes[3] = 8;
    std::memcpy(&bytes[8], &xmax, 2);
    std::memcpy(&bytes[10], &ymax, 2);
    bytes[65] = 3;
    std::memcpy(&bytes[66], &line, 2);
    return bytes;
}

// Headers that state no pixels, negative sizes or sizes far beyond the pixel limit, each with
// a few bytes of "pixels": all refused, and before anything is allocated unless marked.
const THeaderCase kHeaderCases[] = {
    {"BmpZeroWidth", ReadBmp, BmpHeader(0, 10, 24)},
    {"BmpMostNegativeHeight", ReadBmp, BmpHeader(10, INT32_MIN, 24)},
    {"BmpNegativeWidth", ReadBmp, BmpHeader(-10, 10, 24)},
    {"BmpHuge", ReadBmp, BmpHeader(0x7FFFFFFF, 0x7FFFFFFF, 24)},
    {"BmpOddDepth", ReadBmp, BmpHeader(10, 10, 7)},
    {"BmpClaimsMoreThanItHolds", ReadBmp, BmpHeader(1000, 1000, 24)},
    {"PnmZeroWidth", ReadPnm, Text("P6 0 10 255\n")},
    {"PnmNegative", ReadPnm, Text("P5 -3 10 255\n")},
    {"PnmHuge", ReadPnm, Text("P6 99999999 99999999 255\nxxxx")},
    {"PnmMaxValueZero", ReadPnm, Text("P5 2 2 0\nxxxx")},
    {"PnmMaxValueTooBig", ReadPnm, Text("P5 2 2 65536\nxxxxxxxx")},
    {"PnmRawShort", ReadPnm, Text("P5 100 100 255\nxxxx")},
    {"PnmPlainGarbage", ReadPnm, Text("P2 2 2 255\n1 2 x 4"), true},
    {"TargaZeroWidth", ReadTarga, TargaHeader(0, 10)},
    {"TargaHuge", ReadTarga, TargaHeader(65535, 65535)},
    {"PcxInverted", ReadPcx, PcxHeader(0xFFFF, 10, 4)}, // xmax below xmin after wrap
    {"PcxLineTooShort", ReadPcx, PcxHeader(99, 9, 10)}, // 100 pixels in 10 bytes
    {"PcxHuge", ReadPcx, PcxHeader(65534, 65534, 65535)},
    {"WbmpHuge", ReadWbmp, {0, 0, 0xFF, 0xFF, 0xFF, 0x7F, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}},
    {"WbmpZero", ReadWbmp, {0, 0, 0, 5, 0}},
    {"WbmpEndlessInteger", ReadWbmp, {0, 0, 0x81, 0x81, 0x81, 0x81, 0x81, 0x81, 1, 1, 0}},
    {"IcoNoEntries", ReadIco, {0, 0, 1, 0, 0, 0}},
    {"IcoEntryOutside", ReadIco, {0, 0,  1, 0,    1, 0, 16, 16,   0,    0, 1,
                                  0, 32, 0, 0xFF, 0, 0, 0,  0xFF, 0xFF, 0, 0}},
    {"DcxNoPages", ReadDcx, {0xB1, 0x68, 0xDE, 0x3A, 0, 0, 0, 0}},
    {"DcxPageOutside", ReadDcx, {0xB1, 0x68, 0xDE, 0x3A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0}},
    {"GifHugeFrame", ReadGif, {'G',  'I',  'F', '8', '9', 'a',  1,    0, 1,    0,
                               0,    0,    0,   ',', 0,   0,    0,    0, 0xFF, 0xFF,
                               0xFF, 0xFF, 0,   2,   2,   0x4C, 0x01, 0, ';'}},
    {"Jpeg2000Garbage", ReadJpeg2000, {0xFF, 0x4F, 0xFF, 0x51, 0, 0x2F, 0, 0, 0xFF, 0xFF}},
    {"WebpGarbage", ReadWebp, Text("RIFF\x10\0\0\0WEBPVP8 \x04\0\0\0abcd")},
    {"HeifGarbage", ReadHeif,
     Text("\0\0\0\x18"
          "ftypheic\0\0\0\0heicmif1")},
    {"CameraRawGarbage", ReadCameraRaw, Text("not a raw file at all, only some text")},
};

class ReaderHeaderTest : public ::testing::TestWithParam<THeaderCase> {};
TEST_P(ReaderHeaderTest, IsRefusedBeforeAllocating) {
    TImBitmap bitmap;
    ASSERT_TRUE(bitmap.Allocate(3, 3, pf8g));
    TIOParams params;
    EXPECT_FALSE(ReadWith(GetParam().reader, GetParam().bytes, bitmap, params));
    if (!GetParam().after_allocating) {
        EXPECT_EQ(bitmap.GetWidth(), 3);
        EXPECT_EQ(bitmap.GetPixelFormat(), pf8g);
    }
}
INSTANTIATE_TEST_SUITE_P(Headers, ReaderHeaderTest, ::testing::ValuesIn(kHeaderCases),
                         [](const ::testing::TestParamInfo<THeaderCase>& param) {
                             return std::string(param.param.name);
                         });

} // namespace
} // namespace im::test
