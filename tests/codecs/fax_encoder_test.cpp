// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/fax_encoder.h"

#include "bitmap/streams.h"
#include "tests/codecs/tiff_strip.h"
#include "tests/support/bilevel_pictures.h"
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
using test::TBilevelPicture;

enum class TGroup { G3, G4 };

using TEncodeFunction = void (*)(const std::uint8_t*, std::int32_t, TImStream&, std::uint8_t&,
                                 std::int32_t&, std::unique_ptr<std::uint8_t[]>&, bool&,
                                 std::int32_t);

// Both encoders share one signature, so the tests can switch between them through a function
// pointer.
TEncodeFunction EncoderOf(TGroup group) { return group == TGroup::G4 ? FaxG4Encode : FaxG3Encode; }

// `data` holds only the whole bytes that reached the stream. Bits still in the carry are not part
// of it.
struct TFaxOutput {
    Bytes data;
    std::uint8_t carry_byte = 0;
    std::int32_t carry_bits = 0; // left in the carry by the finishing call
};

// Encodes every row from the top, then finishes, as the document writers do.
TFaxOutput Encode(TGroup group, const TBilevelPicture& picture, std::int32_t fill_order) {
    TImMemoryStream stream;
    TFaxOutput output;
    std::unique_ptr<std::uint8_t[]> reference_row;
    bool abort = false;
    const TEncodeFunction encode = EncoderOf(group);
    // Encodes every row, then finishes with a null row.
    for (std::int32_t y = 0; y < picture.height; ++y) {
        encode(picture.Row(y), picture.width, stream, output.carry_byte, output.carry_bits,
               reference_row, abort, fill_order);
    }
    encode(nullptr, 0, stream, output.carry_byte, output.carry_bits, reference_row, abort,
           fill_order);
    // Finishing must release the reference row. `abort` must stay false, since a memory stream
    // accepts every write.
    EXPECT_FALSE(abort);
    EXPECT_EQ(reference_row, nullptr);
    output.data = stream.Bytes();
    return output;
}

// Reverses the bit order of one byte: bit 0 becomes bit 7, so 0b00000110 becomes 0b01100000. In
// these tests, fill order 2 output is expected to be the byte-by-byte mirror of fill order 1
// output.
std::uint8_t Mirror(std::uint8_t byte) {
    std::uint8_t mirrored = 0;
    for (std::int32_t bit = 0; bit < 8; ++bit) {
        if ((byte & (1u << bit)) != 0) {
            mirrored = static_cast<std::uint8_t>(mirrored | (0x80u >> bit));
        }
    }
    return mirrored;
}

Bytes Mirror(const Bytes& bytes) {
    Bytes mirrored;
    for (const std::uint8_t byte : bytes) {
        mirrored.push_back(Mirror(byte));
    }
    return mirrored;
}

// A picture from rows given as strings of '0' and '1'.
TBilevelPicture Picture(const std::vector<std::string>& rows) {
    TBilevelPicture picture(static_cast<std::int32_t>(rows[0].size()),
                            static_cast<std::int32_t>(rows.size()), false);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x) {
            picture.Set(x, y,
                        rows[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] == '1');
        }
    }
    return picture;
}

// Expected bytes in fill order 1 for both groups. `g3_dropped_bits` is the number of Group 3 bits
// left in the carry after finishing.
struct FaxPictureCase {
    const char* name;
    std::vector<std::string> rows;
    Bytes g4;
    Bytes g3;
    std::int32_t g3_dropped_bits;
};

const FaxPictureCase kPictureCases[] = {
    {"OneWhiteRow", {"00000000"}, {0x80, 0x08, 0x00, 0x80}, {0x00, 0x1C, 0xC0}, 6},
    // Horizontal code, white run 0, black run 8 (the imaginary white a0), EOFB, seven 0 bits.
    {"OneBlackRow",
     {"11111111"},
     {0x26, 0xA2, 0x80, 0x08, 0x00, 0x80},
     {0x00, 0x19, 0xA8, 0xA0},
     7},
    {"TwoWhiteRows",
     {"00000000", "00000000"},
     {0xC0, 0x04, 0x00, 0x40},
     {0x00, 0x1C, 0xC0, 0x05, 0x00},
     4},
    // VL3, VL2, VL1, V0 against the all-white reference row.
    {"Alternating",
     {"0101"},
     {0x04, 0x12, 0x80, 0x08, 0x00, 0x80},
     {0x00, 0x18, 0xE8, 0x74, 0x00},
     3},
};

class FaxPictureTest : public ::testing::TestWithParam<FaxPictureCase> {};

// Group 4 finishing leaves nothing in the carry, so its data must end on a whole byte.
TEST_P(FaxPictureTest, Group4WritesExactBytesInBothFillOrders) {
    const TBilevelPicture picture = Picture(GetParam().rows);
    const TFaxOutput msb_first = Encode(TGroup::G4, picture, 1);
    EXPECT_EQ(test::FirstDifference(msb_first.data, GetParam().g4), -1);
    EXPECT_EQ(msb_first.data, GetParam().g4);
    EXPECT_EQ(msb_first.carry_bits, 0);
    EXPECT_EQ(Encode(TGroup::G4, picture, 2).data, Mirror(GetParam().g4));
}

TEST_P(FaxPictureTest, Group3WritesExactBytesInBothFillOrders) {
    const TBilevelPicture picture = Picture(GetParam().rows);
    const TFaxOutput msb_first = Encode(TGroup::G3, picture, 1);
    EXPECT_EQ(test::FirstDifference(msb_first.data, GetParam().g3), -1);
    EXPECT_EQ(msb_first.data, GetParam().g3);
    // The dropped bits are the end of the final EOL: 0...01.
    EXPECT_EQ(msb_first.carry_bits, GetParam().g3_dropped_bits);
    // The dropped bits are left-aligned in fill order 1, and their last bit is the EOL's final 1.
    // With 6 dropped bits the carry byte is 1 << 2 = 0b00000100, whose top six bits read 000001.
    EXPECT_EQ(msb_first.carry_byte, 1u << (8 - GetParam().g3_dropped_bits));
    const TFaxOutput lsb_first = Encode(TGroup::G3, picture, 2);
    EXPECT_EQ(lsb_first.data, Mirror(GetParam().g3));
    EXPECT_EQ(lsb_first.carry_bits, GetParam().g3_dropped_bits);
    EXPECT_EQ(lsb_first.carry_byte, Mirror(msb_first.carry_byte));
}

INSTANTIATE_TEST_SUITE_P(Examples, FaxPictureTest, ::testing::ValuesIn(kPictureCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The bits a writer holds after some codes, as a string of '0' and '1'.
std::string BitsOf(const std::function<void(TImFaxBitWriter&)>& put) {
    TImMemoryStream stream;
    bool abort = false;
    std::uint8_t carry_byte = 0;
    std::int32_t carry_bits = 0;
    {
        TImFaxBitWriter bits(stream, abort, 1);
        put(bits);
        bits.Finish(carry_byte, carry_bits);
    }
    std::string text;
    for (const std::uint8_t byte : stream.Bytes()) {
        for (std::int32_t bit = 7; bit >= 0; --bit) {
            text += ((byte >> bit) & 1) != 0 ? '1' : '0';
        }
    }
    for (std::int32_t bit = 7; bit > 7 - carry_bits; --bit) {
        text += ((carry_byte >> bit) & 1) != 0 ? '1' : '0';
    }
    return text;
}

// `codes` is the exact bit string FaxPutRun must produce.
struct PutRunCase {
    std::int32_t run;
    std::uint32_t colour;
    std::string codes; // the T.4 codes, spelled out
};

// Runs below 64 take one terminating code. Runs of 64 or more take a make-up code, then a
// terminating code. Beyond 2560, further 2560 make-up codes come first, as the 2561 and 5200 rows
// show.
const PutRunCase kPutRunCases[] = {
    {0, kFaxWhite, "00110101"},
    {63, kFaxWhite, "00110100"},
    {64, kFaxWhite,
     "11011"
     "00110101"},
    {1728, kFaxWhite,
     "010011011"
     "00110101"},
    {1792, kFaxWhite,
     "00000001000"
     "00110101"},
    {2560, kFaxWhite,
     "000000011111"
     "00110101"},
    {2561, kFaxWhite,
     "000000011111"
     "000111"},
    // 2560, 2560, make-up 64, terminating 16.
    {5200, kFaxWhite,
     "000000011111"
     "000000011111"
     "11011"
     "101010"},
    {0, kFaxBlack, "0000110111"},
    {63, kFaxBlack, "000001100111"},
    {64, kFaxBlack,
     "0000001111"
     "0000110111"},
    {1800, kFaxBlack,
     "00000001000"
     "000101"},
    {5200, kFaxBlack,
     "000000011111"
     "000000011111"
     "0000001111"
     "0000010111"},
};

// Each run is written alone through BitsOf; a failure names the run and its colour.
TEST(FaxPutRunTest, WritesMakeUpAndTerminatingCodes) {
    for (const PutRunCase& run_case : kPutRunCases) {
        const std::string bits = BitsOf(
            [&](TImFaxBitWriter& writer) { FaxPutRun(writer, run_case.run, run_case.colour); });
        EXPECT_EQ(bits, run_case.codes)
            << run_case.run << (run_case.colour == kFaxWhite ? " white" : " black");
    }
}

// Three bits are fewer than a byte, so nothing reaches the stream and all three wait in the carry.
// They sit at the top of the carry for fill order 1 and at the bottom for fill order 2.
TEST(FaxBitWriterTest, CarriedBitsContinueWhereTheLastCallStopped) {
    TImMemoryStream stream;
    bool abort = false;
    std::uint8_t carry_byte = 0;
    std::int32_t carry_bits = 0;
    for (const std::int32_t fill_order : {1, 2}) {
        // The first writer of each pass does not call Resume, so the carry left by the previous
        // pass is not used.
        stream.Clear();
        {
            TImFaxBitWriter bits(stream, abort, fill_order);
            bits.Put(0b101, 3);
            bits.Finish(carry_byte, carry_bits);
        }
        EXPECT_TRUE(stream.Bytes().empty());
        EXPECT_EQ(carry_bits, 3);
        EXPECT_EQ(carry_byte, fill_order == 1 ? 0b10100000 : 0b00000101);
        {
            TImFaxBitWriter bits(stream, abort, fill_order);
            bits.Resume(carry_byte, carry_bits);
            // After Resume, the five new bits complete the byte 101 11110. The sixth bit, 1, stays
            // in the carry. Fill order 2 writes the mirror of that byte.
            bits.Put(0b11110, 5);
            bits.Put(0b1, 1);
            bits.Finish(carry_byte, carry_bits);
        }
        ASSERT_EQ(stream.Bytes().size(), 1u);
        EXPECT_EQ(stream.Bytes()[0], fill_order == 1 ? 0b10111110 : 0b01111101);
        EXPECT_EQ(carry_bits, 1);
    }
    EXPECT_FALSE(abort);
}

// The naive scan FaxFindColor must agree with.
std::int32_t FindColorByPixel(const TBilevelPicture& picture, std::int32_t y, std::int32_t start,
                              std::uint32_t colour) {
    if (start >= picture.width) { return start; }
    std::int32_t x = start;
    while (x < picture.width && picture.Get(x, y) != (colour == kFaxBlack)) {
        ++x;
    }
    return x;
}

TEST(FaxFindColorTest, EdgeCases) {
    // 40 pixels: 33 white, then black, in a row whose padding bits are black.
    TBilevelPicture picture(40, 1, false);
    // With the three extra bytes set to 0xFF, the row's padding bits are black, so a search that
    // read past the width would find them.
    picture.Fill(33, 0, 40, 1, true);
    std::uint8_t* row = picture.bits.data();
    row[5] = 0xFF; // pixels 40 to 47: padding, not pixels
    row[6] = 0xFF;
    row[7] = 0xFF;
    EXPECT_EQ(FaxFindColor(row, 0, 40, kFaxBlack), 33);  // crosses a word boundary
    EXPECT_EQ(FaxFindColor(row, 33, 40, kFaxWhite), 40); // padding is not white either
    EXPECT_EQ(FaxFindColor(row, 35, 40, kFaxBlack), 35);
    EXPECT_EQ(FaxFindColor(row, 40, 40, kFaxBlack), 40); // start at the end
    EXPECT_EQ(FaxFindColor(row, 45, 40, kFaxWhite), 45); // start past the end stays
    EXPECT_EQ(FaxFindColor(row, 0, 33, kFaxBlack), 33);  // none within a shorter width
    EXPECT_EQ(FaxFindColor(row, 0, 0, kFaxBlack), 0);
    // Padding bits after a width that is not a multiple of 32.
    TBilevelPicture white(20, 1, false);
    white.bits[3] = 0xFF;
    EXPECT_EQ(FaxFindColor(white.Row(0), 0, 20, kFaxBlack), 20);
}

// Widths sit around the 32- and 64-bit boundaries. Start runs up to width + 1 to cover starts past
// the end. ASSERT stops at the first mismatch and reports width, start and colour.
TEST(FaxFindColorTest, AgreesWithAPixelScan) {
    std::mt19937 random(5);
    for (const std::int32_t width : {1, 7, 31, 32, 33, 63, 64, 65, 100, 257}) {
        for (const std::uint32_t percent : {1u, 10u, 50u, 95u}) {
            const TBilevelPicture picture = test::MakeNoise(width, 4, random(), percent);
            for (std::int32_t y = 0; y < picture.height; ++y) {
                for (std::int32_t start = 0; start <= width + 1; ++start) {
                    for (const std::uint32_t colour : {kFaxWhite, kFaxBlack}) {
                        ASSERT_EQ(FaxFindColor(picture.Row(y), start, width, colour),
                                  FindColorByPixel(picture, y, start, colour))
                            << width << " " << start << " " << colour;
                    }
                }
            }
        }
    }
}

using test::TShortStream;

TEST(FaxEncodeTest, ShortWriteSetsAbortAndKeepsTheStateGoing) {
    const TBilevelPicture picture = test::MakeTextPage(300, 40, 3, false);
    for (const TGroup group : {TGroup::G3, TGroup::G4}) {
        const TFaxOutput full = Encode(group, picture, 1);
        // The stream gets half the size of the full output, and `abort` is expected to be set by
        // the time all rows are coded.
        TShortStream stream(static_cast<std::int64_t>(full.data.size()) / 2);
        std::unique_ptr<std::uint8_t[]> reference_row;
        std::uint8_t carry_byte = 0;
        std::int32_t carry_bits = 0;
        bool abort = false;
        for (std::int32_t y = 0; y < picture.height; ++y) {
            EncoderOf(group)(picture.Row(y), picture.width, stream, carry_byte, carry_bits,
                             reference_row, abort, 1);
        }
        EXPECT_TRUE(abort);
        // A failed write does not stop encoding. The reference row lives on until the finishing
        // call, and the carry ends exactly as in the full encode.
        EXPECT_NE(reference_row, nullptr);
        EncoderOf(group)(nullptr, 0, stream, carry_byte, carry_bits, reference_row, abort, 1);
        EXPECT_TRUE(abort);
        EXPECT_EQ(reference_row, nullptr);
        EXPECT_EQ(carry_bits, full.carry_bits);
        EXPECT_EQ(carry_byte, full.carry_byte);
        // The picture has 40 rows, so 40 row calls and one finishing call allow at most 41 writes.
        EXPECT_LE(stream.WriteSizes().size(),
                  static_cast<std::size_t>(picture.height) + 1); // at most one write per call
    }
}

TEST(FaxEncodeTest, Group4WithoutRowsIsJustEndOfBlock) {
    const TBilevelPicture empty(8, 0, false);
    // With no rows, only the end-of-block code is written, and it fills whole bytes.
    EXPECT_EQ(Encode(TGroup::G4, empty, 1).data, (Bytes{0x00, 0x10, 0x01}));
}

// The seeded pictures of the round trips: (name, picture) in both colour polarities where it
// matters.
struct TNamedPicture {
    std::string name;
    TBilevelPicture picture;
};
// Widths 2560, 2561 and 5200 reach run lengths that need several make-up codes, like those in the
// run table.
std::vector<TNamedPicture> RoundTripPictures() {
    std::vector<TNamedPicture> pictures;
    const std::int32_t widths[] = {1,   5,    8,    13,   31,   32,   33,
                                   100, 1001, 1728, 2560, 2561, 3000, 5200};
    for (const std::int32_t width : widths) {
        const std::string w = std::to_string(width);
        pictures.push_back({"white_" + w, TBilevelPicture(width, 5, false)});
        pictures.push_back({"black_" + w, TBilevelPicture(width, 5, true)});
        pictures.push_back({"checker1_" + w, test::MakeCheckerboard(width, 6, 1)});
        pictures.push_back({"checker8_" + w, test::MakeCheckerboard(width, 20, 8)});
        pictures.push_back(
            {"noise_" + w, test::MakeNoise(width, 12, static_cast<std::uint32_t>(width), 30)});
    }
    // Seeds 0 to 11 give widths 200, 597, ... up to 4567, with height width * 3 / 8 (597 gives
    // 223). Text polarity alternates with the seed.
    for (std::uint32_t seed = 0; seed < 12; ++seed) {
        const std::int32_t width = 200 + static_cast<std::int32_t>(seed) * 397;
        pictures.push_back({"text_" + std::to_string(seed),
                            test::MakeTextPage(width, width * 3 / 8, seed, seed % 2 == 0)});
        pictures.push_back({"sparse_noise_" + std::to_string(seed),
                            test::MakeNoise(width, 30, seed, 1 + seed % 3)});
    }
    // Long runs next to short ones: a black band moving right by 1..5 pixels a row.
    TBilevelPicture band(6000, 60, false);
    for (std::int32_t y = 0; y < 60; ++y) {
        band.Fill(100 + y * y, y, 2800 + y * 37, y + 1, true);
    }
    pictures.push_back({"band_6000", band});
    return pictures;
}

struct TRoundTripMode {
    TGroup group;
    std::int32_t fill_order;
};

// Group 4 data ends with EOFB and at most 7 zero bits; Group 3 data with its carried bits ends
// with one EOL.
bool EndsWithEndCodes(TGroup group, const TFaxOutput& output, std::int32_t fill_order) {
    std::string bits;
    for (std::uint8_t byte : output.data) {
        byte = fill_order == 2 ? Mirror(byte) : byte;
        for (std::int32_t bit = 7; bit >= 0; --bit) {
            bits += ((byte >> bit) & 1) != 0 ? '1' : '0';
        }
    }
    const std::uint8_t carry = fill_order == 2 ? Mirror(output.carry_byte) : output.carry_byte;
    for (std::int32_t bit = 7; bit > 7 - output.carry_bits; --bit) {
        bits += ((carry >> bit) & 1) != 0 ? '1' : '0';
    }
    const std::string eol = "000000000001";
    // Group 3 must end exactly with one EOL once the carried bits are included.
    if (group == TGroup::G3) { return bits.ends_with(eol); }
    const std::size_t last_one = bits.rfind('1');
    // Group 4 carries no bits, so the length must be whole bytes. After the last 1 come at most 7
    // zero padding bits. Everything up to that 1 must end in two EOLs, which form the
    // end-of-block.
    return bits.size() % 8 == 0 && last_one != std::string::npos &&
           bits.size() - 1 - last_one <= 7 && bits.substr(0, last_one + 1).ends_with(eol + eol);
}

// libtiff decodes our data stored as TIFF strips (Compression 4; Compression 3 with T4Options
// 2-D coding) back into the very bits we coded, and its own Group 4 encoder writes the very
// bytes we write.
TEST(FaxEncoderCrosscheck, LibtiffDecodesEveryPicture) {
    test::TTempDir dir;
    std::int32_t pictures_checked = 0;
    for (const TNamedPicture& named : RoundTripPictures()) {
        const TBilevelPicture& picture = named.picture;
        for (const TRoundTripMode mode :
             {TRoundTripMode{TGroup::G4, 1}, {TGroup::G4, 2}, {TGroup::G3, 1}, {TGroup::G3, 2}}) {
            const std::string label = named.name + (mode.group == TGroup::G4 ? " G4" : " G3") +
                                      " fill order " + std::to_string(mode.fill_order);
            const TFaxOutput output = Encode(mode.group, picture, mode.fill_order);
            test::TStripImage image;
            image.width = static_cast<std::uint32_t>(picture.width);
            image.height = static_cast<std::uint32_t>(picture.height);
            image.compression =
                mode.group == TGroup::G4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3;
            // T4Options is set for both groups: libtiff uses it for Compression 3, and it makes
            // the Group 3 data 2-D coded.
            image.t4_options = GROUP3OPT_2DENCODING;
            image.fill_order = static_cast<std::uint16_t>(mode.fill_order);
            const auto decoded =
                test::DecodeStripWithLibtiff(dir.File("fax.tif"), image, output.data);
            ASSERT_TRUE(decoded.has_value()) << label;
            const std::size_t packed = (static_cast<std::size_t>(picture.width) + 7) / 8;
            for (std::int32_t y = 0; y < picture.height; ++y) {
                for (std::int32_t x = 0; x < picture.width; ++x) {
                    const std::uint8_t byte = (*decoded)[packed * static_cast<std::size_t>(y) +
                                                         static_cast<std::size_t>(x / 8)];
                    const bool bit = ((byte >> (7 - x % 8)) & 1) != 0;
                    ASSERT_EQ(bit, picture.Get(x, y)) << label << " at " << x << "," << y;
                }
            }
            EXPECT_TRUE(EndsWithEndCodes(mode.group, output, mode.fill_order)) << label;
            if (mode.group == TGroup::G4) {
                const auto reference = test::EncodeStripWithLibtiff(
                    dir.File("reference.tif"), image, picture.bits.data(), picture.row_bytes);
                ASSERT_TRUE(reference.has_value()) << label;
                EXPECT_EQ(test::FirstDifference(output.data, *reference), -1) << label;
            }
            ++pictures_checked;
        }
    }
    // There are 14 widths * 5 + 12 * 2 + 1 = 95 pictures, times 4 modes = 380 checks. The bound
    // fails if the picture list is empty or cut short.
    EXPECT_GT(pictures_checked, 250);
}

} // namespace
} // namespace im
