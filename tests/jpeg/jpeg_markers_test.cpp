// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_markers.h"

#include "jpeg/jpeg_library.h"
#include "tests/jpeg/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <jerror.h>

namespace im {
namespace {

// Writes the bytes and seeks back to 0, so every reader in these tests starts at the first byte. A
// failed write or seek is reported through EXPECT but does not stop the test.
TImMemoryStream StreamOf(const std::vector<std::uint8_t>& bytes) {
    TImMemoryStream stream;
    EXPECT_TRUE(stream.WriteAll(bytes.data(), static_cast<std::int64_t>(bytes.size())));
    EXPECT_TRUE(stream.Seek(0));
    return stream;
}

// Fills the profile with (i * 7 + 3) truncated to a byte, so neighbouring bytes differ and a
// dropped or shifted byte changes the comparison. For example, i = 40 gives 283, which is stored
// as 27.
std::vector<std::uint8_t> Profile(std::size_t size) {
    std::vector<std::uint8_t> profile(size);
    for (std::size_t i = 0; i < size; ++i) {
        profile[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    return profile;
}

// dir_ is declared before jpeg_, so the temporary directory exists when jpeg_'s initialiser writes
// the 16×16 file into it. Reordering these two members would break that.
class JpegStartTest : public ::testing::Test {
protected:
    test::TTempDir dir_;
    std::vector<std::uint8_t> jpeg_ = test::ReadFileBytes(test::MakeJpeg(dir_, "a.jpg", 16, 16));
};

TEST_F(JpegStartTest, FoundWithinOneHundredFortyNineBytesOfJunk) {
    struct Case {
        std::size_t junk;
        bool found;
    };
    const Case cases[] = {
        {0, true},    // the usual file
        {1, true},    // one byte of junk
        {149, true},  // the last position tried
        {150, false}, // one byte too far
    };
    for (const Case& c : cases) {
        // The junk bytes are 0x41, which is never 0xFF, so no junk byte can be mistaken for the
        // start of a marker.
        std::vector<std::uint8_t> bytes(c.junk, 0x41);
        bytes.insert(bytes.end(), jpeg_.begin(), jpeg_.end());
        TImMemoryStream stream = StreamOf(bytes);
        const auto start = FindJpegStart(stream);
        EXPECT_EQ(start.has_value(), c.found) << c.junk;
        // Dereferences only when a start was both expected and returned, so a failed expectation
        // cannot also read an empty optional.
        if (c.found && start) { EXPECT_EQ(*start, static_cast<std::int64_t>(c.junk)); }
    }
}

// The search begins 100 bytes into the window at position 200, yet the result is 300. That shows
// the returned start is an absolute stream offset, not a distance from the position.
TEST_F(JpegStartTest, SearchStartsAtTheStreamPosition) {
    std::vector<std::uint8_t> bytes(300, 0x41);
    bytes.insert(bytes.end(), jpeg_.begin(), jpeg_.end());
    TImMemoryStream stream = StreamOf(bytes);
    ASSERT_TRUE(stream.Seek(200));
    EXPECT_EQ(FindJpegStart(stream), 300);
}

// SOI must be followed by another 0xFF byte to count. In the last case the start is found after a
// leading fill byte.
TEST(JpegStartSearch, NeedsAllThreeBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        bool found;
    };
    const Case cases[] = {
        {{}, false},                      // empty stream
        {{0xFF, 0xD8}, false},            // cut after SOI
        {{0xFF, 0xD8, 0x00}, false},      // SOI not followed by a marker
        {{0xFF, 0xFF, 0xD8, 0xFF}, true}, // fill byte before SOI
    };
    for (const Case& c : cases) {
        TImMemoryStream stream = StreamOf(c.bytes);
        // Prints the byte count because each case here differs in length.
        EXPECT_EQ(FindJpegStart(stream).has_value(), c.found) << c.bytes.size();
    }
}

// jpegtran -icc splits a profile into APP2 chunks of 65,519 bytes.
class IccScanTest : public ::testing::Test {
protected:
    // Builds a 32×24 JPEG and writes the profile to a file. It then runs jpegtran with -copy none,
    // so the only APP2 segments in the result are the profile's own chunks. Every call overwrites
    // the same three files in dir_.
    std::string WithProfile(const std::vector<std::uint8_t>& profile) {
        const std::string plain = test::MakeJpeg(dir_, "plain.jpg", 32, 24);
        const std::string icc = dir_.File("profile.icc");
        test::WriteFileBytes(icc, profile);
        const std::string target = dir_.File("icc.jpg");
        test::RunTool("jpegtran", "-copy none -icc " + test::ShellQuote(icc) + " -outfile " +
                                      test::ShellQuote(target) + " " + test::ShellQuote(plain));
        return target;
    }
    test::TTempDir dir_;
};

TEST_F(IccScanTest, JoinsChunksWrittenByJpegtran) {
    const std::vector<std::uint8_t> profile = Profile(70000);
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(WithProfile(profile));
    // Checks that the 70000-byte profile really spans two APP2 segments before scanning, so the
    // joining path is what gets tested.
    ASSERT_EQ(test::SegmentsOf(test::SegmentsOf(bytes), 0xE2).size(), 2U);
    TImMemoryStream stream = StreamOf(bytes);
    EXPECT_EQ(ScanIccProfile(stream), profile);
    EXPECT_EQ(stream.Position(), 0) << "the stream goes back to the start";
}

// The file starts 40 bytes into the stream. The scan must begin at the current position, and it
// must restore that position (40) afterwards rather than 0.
TEST_F(IccScanTest, StartsAtTheStreamPosition) {
    const std::vector<std::uint8_t> profile = Profile(1000);
    std::vector<std::uint8_t> bytes(40, 0x41);
    const std::vector<std::uint8_t> jpeg = test::ReadFileBytes(WithProfile(profile));
    bytes.insert(bytes.end(), jpeg.begin(), jpeg.end());
    TImMemoryStream stream = StreamOf(bytes);
    ASSERT_TRUE(stream.Seek(40));
    EXPECT_EQ(ScanIccProfile(stream), profile);
    EXPECT_EQ(stream.Position(), 40);
}

TEST_F(IccScanTest, MissingChunkGivesNoProfile) {
    std::vector<std::uint8_t> bytes = test::ReadFileBytes(WithProfile(Profile(70000)));
    // Rename the second chunk's signature so it no longer counts.
    const std::vector<std::uint8_t> signature = test::Bytes("ICC_PROFILE");
    // The second search starts one past the first match, so it finds the next chunk's signature
    // rather than the same one again.
    auto first = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
    auto second = std::search(first + 1, bytes.end(), signature.begin(), signature.end());
    ASSERT_NE(second, bytes.end());
    *second = 'X';
    TImMemoryStream stream = StreamOf(bytes);
    EXPECT_TRUE(ScanIccProfile(stream).empty());
}

// The hand-built APP2 length 0x11 = 17 covers 2 length bytes, 12 signature bytes, sequence 1,
// count 1 and one payload byte 0xAA. SOF0 has length 2, which means it has no payload.
TEST(IccScan, StopsAtTheFrameHeader) {
    // An ICC chunk after SOF0 is not looked at.
    std::vector<std::uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x02};
    const std::vector<std::uint8_t> chunk = {0xFF, 0xE2, 0x00, 0x11, 'I', 'C', 'C', '_', 'P', 'R',
                                             'O',  'F',  'I',  'L',  'E', 0,   1,   1,   0xAA};
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    TImMemoryStream stream = StreamOf(bytes);
    EXPECT_TRUE(ScanIccProfile(stream).empty());
    // The same chunk before the frame is found.
    std::vector<std::uint8_t> before = {0xFF, 0xD8};
    before.insert(before.end(), chunk.begin(), chunk.end());
    TImMemoryStream stream2 = StreamOf(before);
    EXPECT_EQ(ScanIccProfile(stream2), std::vector<std::uint8_t>{0xAA});
}

// 70000 bytes are split as 32000 + 32000 + 6000. Each chunk's data is 12 signature bytes, a
// 1-based sequence number, the chunk count and then the payload, hence 14 + size. The old APP2
// entry is dropped, other markers keep their place, and the new chunks follow them.
TEST(IccChunks, SeventyThousandBytesMakeThreeChunks) {
    const std::vector<std::uint8_t> profile = Profile(70000);
    std::vector<TImJpegMarker> markers = {{0xE2, test::Bytes("old chunk")}, {0xFE, {1}}};
    RebuildIccMarkers(markers, profile);
    ASSERT_EQ(markers.size(), 4U);
    EXPECT_EQ(markers[0].Marker, 0xFE) << "the old APP2 entry is gone, others stay";
    const std::size_t sizes[] = {32000, 32000, 6000};
    std::vector<std::uint8_t> joined;
    for (std::size_t i = 0; i < 3; ++i) {
        const TImJpegMarker& chunk = markers[i + 1];
        EXPECT_EQ(chunk.Marker, 0xE2);
        ASSERT_EQ(chunk.Data.size(), 14 + sizes[i]);
        EXPECT_TRUE(StartsWith(chunk.Data, std::string_view("ICC_PROFILE\0", 12)));
        EXPECT_EQ(chunk.Data[12], i + 1);
        EXPECT_EQ(chunk.Data[13], 3);
        joined.insert(joined.end(), chunk.Data.begin() + 14, chunk.Data.end());
    }
    EXPECT_EQ(joined, profile);
}

// 256 × 32000 bytes would need 256 chunks, one more than a one-byte sequence number can count. The
// call then leaves no markers, and the old APP2 entry is still removed. Starting from that empty
// list, 255 × 32000 gives exactly 255 chunks.
TEST(IccChunks, ProfileTooLargeToNumberIsNotWritten) {
    std::vector<TImJpegMarker> markers = {{0xE2, test::Bytes("old chunk")}};
    RebuildIccMarkers(markers, Profile(256 * 32000));
    EXPECT_TRUE(markers.empty());
    RebuildIccMarkers(markers, Profile(255 * 32000));
    EXPECT_EQ(markers.size(), 255U);
}

TImJpegMarker Entry(std::uint8_t marker, std::string_view data) {
    return {marker, test::Bytes(data)};
}

// Builds a chunk whose sequence byte (offset 12) is the only thing that differs between calls.
// Each chunk claims a count of 3 and carries a single payload byte 0.
TImJpegMarker Icc(std::uint8_t sequence) {
    std::vector<std::uint8_t> data = test::Bytes(std::string_view("ICC_PROFILE\0", 12));
    data.push_back(sequence);
    data.push_back(3);
    data.push_back(0);
    return {0xE2, data};
}

struct SortCase {
    std::vector<TImJpegMarker> input;
    std::vector<TImJpegMarker> sorted;
};

class JpegMarkerSortTest : public ::testing::TestWithParam<SortCase> {};

// The whole vector is compared, so both the order between marker codes and the order among entries
// with equal codes are pinned.
TEST_P(JpegMarkerSortTest, OrdersForWriting) {
    std::vector<TImJpegMarker> markers = GetParam().input;
    SortJpegMarkers(markers);
    EXPECT_EQ(markers, GetParam().sorted);
}

// The expected orders also fix the relative order of equal codes. A different sort algorithm that
// still orders codes correctly could fail the first case.
INSTANTIATE_TEST_SUITE_P(
    Cases, JpegMarkerSortTest,
    ::testing::Values(
        // Codes ascending; the quicksort turns two equal APP1 entries around.
        SortCase{{Entry(0xE1, "A"), Entry(0xE1, "B"), Entry(0xE0, "J"), Entry(0xFE, "C")},
                 {Entry(0xE0, "J"), Entry(0xE1, "B"), Entry(0xE1, "A"), Entry(0xFE, "C")}},
        // ... and then EXIF is swapped to the front of the APP1 group.
        SortCase{{Entry(0xE1, "Exif"), Entry(0xE1, "http://ns.adobe.com/xap/1.0/"),
                  Entry(0xE0, "J"), Entry(0xFE, "C")},
                 {Entry(0xE0, "J"), Entry(0xE1, "Exif"),
                  Entry(0xE1, "http://ns.adobe.com/xap/1.0/"), Entry(0xFE, "C")}},
        // ICC chunks by sequence number whatever order they came in.
        SortCase{{Icc(3), Entry(0xFE, "C"), Icc(1), Entry(0xE1, "Exif"), Icc(2)},
                 {Entry(0xE1, "Exif"), Icc(1), Icc(2), Icc(3), Entry(0xFE, "C")}},
        // Nothing to do.
        SortCase{{}, {}}, SortCase{{Entry(0xED, "P")}, {Entry(0xED, "P")}}));

// jpeg_scale 1 to 4 chooses denominators 1, 2, 4 and 8, and 0 asks for automatic choice from the
// wanted size. In automatic mode the largest denominator whose result still covers the wanted size
// wins. 2400×1600 / 8 is 300×200, so 300×200 gives 8, but 301 wide needs / 4 = 600×400. 1200×801
// fails even / 2 = 1200×800, so it stays at 1.
struct ScaleCase {
    std::uint8_t jpeg_scale;
    std::int32_t wanted_width, wanted_height;
    std::uint32_t width, height;
    std::int32_t denominator;
};

class JpegScaleTest : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(JpegScaleTest, ChoosesDenominator) {
    const ScaleCase& c = GetParam();
    EXPECT_EQ(ChooseJpegScale(c.jpeg_scale, c.wanted_width, c.wanted_height, c.width, c.height),
              c.denominator);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JpegScaleTest,
    ::testing::Values(ScaleCase{1, 0, 0, 2400, 1600, 1},         // full size
                      ScaleCase{2, 0, 0, 2400, 1600, 2},         // half
                      ScaleCase{3, 0, 0, 2400, 1600, 4},         // quarter
                      ScaleCase{4, 0, 0, 2400, 1600, 8},         // eighth
                      ScaleCase{9, 0, 0, 2400, 1600, 1},         // unknown value: full size
                      ScaleCase{0, 300, 200, 2400, 1600, 8},     // automatic: exactly one eighth
                      ScaleCase{0, 301, 200, 2400, 1600, 4},     // one pixel more: a quarter
                      ScaleCase{0, 1200, 801, 2400, 1600, 1},    // not even half fits
                      ScaleCase{0, 0, 200, 2400, 1600, 1},       // no wanted size
                      ScaleCase{0, 5000, 5000, 2400, 1600, 1})); // larger than the file

// Unit 2 is dots per centimetre, multiplied by 2.54 and truncated: 118 gives 299.72, stored as
// 299, and 1 gives 2. Units 0 and 1 pass through unchanged, and an unknown unit gives no value.
TEST(JfifDensity, ConvertsUnits) {
    struct Case {
        std::uint8_t unit;
        std::uint16_t x, y;
        std::optional<std::pair<int, int>> dpi;
    };
    const Case cases[] = {
        {0, 1, 1, std::pair{1, 1}},         // aspect ratio only: taken as it is
        {1, 72, 96, std::pair{72, 96}},     // dots per inch
        {2, 118, 118, std::pair{299, 299}}, // 118 × 2.54 = 299.72, truncated
        {2, 0, 1, std::pair{0, 2}},         // 2.54 truncated
        {3, 300, 300, std::nullopt},        // unknown unit: untouched
    };
    for (const Case& c : cases) {
        const auto dpi = JfifDensityToDpi(c.unit, c.x, c.y);
        ASSERT_EQ(dpi.has_value(), c.dpi.has_value()) << int(c.unit);
        if (dpi) {
            EXPECT_EQ(dpi->X, c.dpi->first);
            EXPECT_EQ(dpi->Y, c.dpi->second);
        }
    }
}

// Format directives in the library's message texts come back as '?'. Codes outside the table, such
// as -1 and 100000, give "Corrupted". kJpegTooFewScanlines must stay equal to the library's own
// code.
TEST(JpegMessages, LibraryTextsWithDirectivesBlanked) {
    EXPECT_EQ(JpegMessageText(JERR_NO_SOI), "Not a JPEG file: starts with 0x? 0x?");
    EXPECT_EQ(JpegMessageText(JWRN_JPEG_EOF), "Premature end of JPEG file");
    EXPECT_EQ(JpegMessageText(JWRN_HIT_MARKER), "Corrupt JPEG data: premature end of data segment");
    EXPECT_EQ(JpegMessageText(JERR_TOO_LITTLE_DATA), "Application transferred too few scanlines");
    EXPECT_EQ(JERR_TOO_LITTLE_DATA, kJpegTooFewScanlines);
    EXPECT_EQ(JpegMessageText(-1), "Corrupted");
    EXPECT_EQ(JpegMessageText(100000), "Corrupted");
}

} // namespace
} // namespace im
