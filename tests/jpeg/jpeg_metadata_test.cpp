// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_metadata.h"

#include "tests/jpeg/jpeg_fixtures.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace im {
namespace {

using test::ShellQuote;

// Each test gets its own temporary directory, and Tagged rewrites the same tagged.jpg in it on
// each call.
class JpegMetadataTest : public ::testing::Test {
protected:
    // A cjpeg file with the exiftool assignments `tags` applied.
    std::vector<test::TSegment> Tagged(const std::string& tags) {
        const std::string file = test::MakeJpeg(dir_, "tagged.jpg", 64, 48);
        test::RunTool("exiftool", "-q -overwrite_original " + tags + " " + ShellQuote(file));
        return test::SegmentsOf(test::ReadFileBytes(file));
    }
    // The size check comes before std::equal so a short segment is never read past its end. With
    // no match, the failure is recorded and an empty vector is returned, so the caller goes on
    // with empty data.
    std::vector<std::uint8_t> FirstApp1(const std::vector<test::TSegment>& segments,
                                        std::string_view prefix) {
        for (const test::TSegment& s : test::SegmentsOf(segments, 0xE1)) {
            if (s.Data.size() >= prefix.size() &&
                std::equal(prefix.begin(), prefix.end(), s.Data.begin())) {
                return s.Data;
            }
        }
        ADD_FAILURE() << "no APP1 segment starting with " << prefix;
        return {};
    }
    test::TTempDir dir_;
};

// ResolutionUnit=cm comes back as the EXIF code 3. No thumbnail was written, so Thumbnail is
// empty. ApplyExifValues then copies the read values into the TIOParams fields.
TEST_F(JpegMetadataTest, ExifValuesWrittenByExiftool) {
    const auto segments = Tagged("-Orientation#=6 -XResolution=240 -YResolution=180 "
                                 "-ResolutionUnit=cm -InteropIndex=R03");
    const std::vector<std::uint8_t> exif = FirstApp1(segments, "Exif");
    ASSERT_TRUE(IsExifSegment(exif));
    const auto values = ReadExifSegment(exif);
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->Orientation, 6);
    EXPECT_EQ(values->XResolution, 240.0);
    EXPECT_EQ(values->YResolution, 180.0);
    EXPECT_EQ(values->ResolutionUnit, 3);
    EXPECT_EQ(values->InteropIndex, "R03");
    EXPECT_TRUE(values->Thumbnail.empty());

    TIOParams params;
    ApplyExifValues(*values, params);
    EXPECT_EQ(params.ExifOrientation, 6);
    EXPECT_EQ(params.ExifXResolution, 240.0);
    EXPECT_EQ(params.ExifResolutionUnit, 3);
    EXPECT_EQ(params.ExifInteropIndex, "R03");
}

TEST_F(JpegMetadataTest, AbsentExifTagsAreNotMadeUp) {
    // Only the orientation (exiftool adds the resolution unless told not to); libexif must not
    // add the resolution it would call mandatory either.
    const auto values = ReadExifSegment(FirstApp1(
        Tagged("-Orientation#=3 -IFD0:XResolution= -IFD0:YResolution= -IFD0:ResolutionUnit="),
        "Exif"));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->Orientation, 3);
    EXPECT_FALSE(values->XResolution.has_value());
    EXPECT_FALSE(values->ResolutionUnit.has_value());
    EXPECT_FALSE(values->InteropIndex.has_value());
    TIOParams params;
    params.SetDpiX(150);
    // XResolution is absent from values, so the 150 set through SetDpiX must survive
    // ApplyExifValues untouched.
    ApplyExifValues(*values, params);
    EXPECT_EQ(params.ExifXResolution, 150.0);
}

TEST_F(JpegMetadataTest, ExifThumbnailBytes) {
    const std::string thumbnail = test::MakeJpeg(dir_, "thumb.jpg", 16, 12);
    const auto values = ReadExifSegment(
        FirstApp1(Tagged("-Orientation#=1 \"-ThumbnailImage<=" + thumbnail + "\""), "Exif"));
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->Thumbnail, test::ReadFileBytes(thumbnail));
}

// An EXIF segment whose IFD0 holds `entries` 12-byte entries (tag, type, count, value) in the
// byte order of `big_endian`; the IFD starts right after the TIFF header.
std::vector<std::uint8_t> ExifSegment(bool big_endian,
                                      const std::vector<std::array<std::uint32_t, 4>>& entries) {
    // The layout is "Exif\0\0" (6 bytes), then the TIFF header: byte order, 42, and IFD offset 8
    // counted from the header. That puts the IFD entry count at segment offsets 14–15 and the
    // entries from 16. Two entries give 6 + 8 + 2 + 24 + 4 = 44 bytes.
    std::vector<std::uint8_t> data = test::Bytes(std::string_view("Exif\0\0", 6));
    // Writes the low `bytes` bytes of value in the segment's byte order. put(42, 2) gives 0x00
    // 0x2A big-endian and 0x2A 0x00 little-endian.
    const auto put = [&](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (big_endian ? bytes - 1 - i : i);
            data.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    data.push_back(big_endian ? 'M' : 'I');
    data.push_back(big_endian ? 'M' : 'I');
    put(42, 2);
    put(8, 4);
    put(static_cast<std::uint32_t>(entries.size()), 2);
    for (const auto& [tag, type, count, value] : entries) {
        put(tag, 2);
        put(type, 2);
        put(count, 4);
        // A SHORT takes the first two bytes of the 4-byte value field, and two zero bytes pad the
        // rest.
        if (type == 3) {
            put(value, 2);
            put(0, 2);
        } else {
            put(value, 4);
        }
    }
    put(0, 4); // no next IFD
    return data;
}

struct TOrientationCase {
    const char* name;
    std::vector<std::uint8_t> segment;
    bool rewritten;
};

// Tag 0x0112 is the orientation, 0x011A the horizontal resolution's place; type 3 SHORT, 4 LONG.
const TOrientationCase kOrientationCases[] = {
    {"LittleEndianShort", ExifSegment(false, {{0x011A, 5, 1, 0}, {0x0112, 3, 1, 6}}), true},
    {"BigEndianShort", ExifSegment(true, {{0x0112, 3, 1, 8}, {0x0128, 3, 1, 2}}), true},
    {"LongValue", ExifSegment(false, {{0x0112, 4, 1, 5}}), true},
    {"NoOrientation", ExifSegment(true, {{0x0128, 3, 1, 2}}), false},
    {"TwoValues", ExifSegment(false, {{0x0112, 3, 2, 6}}), false},
    {"AsciiType", ExifSegment(false, {{0x0112, 2, 1, 6}}), false},
    {"NotExif", test::Bytes(std::string_view("Exig\0\0II*\0\x08\0\0\0", 14)), false},
};

class ExifOrientationRewriteTest : public ::testing::TestWithParam<TOrientationCase> {};

// libexif reads the new value back; nothing but the value's bytes changes.
TEST_P(ExifOrientationRewriteTest, WritesOneInPlace) {
    std::vector<std::uint8_t> segment = GetParam().segment;
    EXPECT_EQ(SetExifOrientation(segment, 1), GetParam().rewritten);
    ASSERT_EQ(segment.size(), GetParam().segment.size());
    // Every case here rewrites a value of 8 or less to 1, so only one byte may differ. Big-endian
    // 00 08 becomes 00 01, and the LONG 5 changes only its low byte.
    std::size_t changed = 0;
    for (std::size_t i = 0; i < segment.size(); ++i) {
        changed += segment[i] != GetParam().segment[i];
    }
    if (!GetParam().rewritten) {
        EXPECT_EQ(changed, 0U);
        return;
    }
    EXPECT_EQ(changed, 1U);
    const auto values = ReadExifSegment(segment);
    ASSERT_TRUE(values && values->Orientation);
    EXPECT_EQ(*values->Orientation, 1);
}

INSTANTIATE_TEST_SUITE_P(Segments, ExifOrientationRewriteTest,
                         ::testing::ValuesIn(kOrientationCases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Cut or lying segments are refused without a read outside them (the asan preset runs this).
TEST(JpegMetadata, OrientationRewriteStaysInsideTheSegment) {
    // In this 44-byte segment the orientation entry fills bytes 28–39 and the next-IFD offset
    // fills 40–43. Every cut shorter than 40 bytes must therefore be refused and left unchanged.
    const std::vector<std::uint8_t> whole =
        ExifSegment(false, {{0x0128, 3, 1, 2}, {0x0112, 3, 1, 6}});
    for (std::size_t size = 0; size < whole.size(); ++size) {
        std::vector<std::uint8_t> cut(whole.begin(),
                                      whole.begin() + static_cast<std::ptrdiff_t>(size));
        const std::vector<std::uint8_t> before = cut;
        // The orientation entry ends 4 bytes before the next-IFD offset.
        EXPECT_EQ(SetExifOrientation(cut, 1), size >= whole.size() - 4) << size;
        if (size < whole.size() - 4) { EXPECT_EQ(cut, before) << size; }
    }
    // An IFD offset or entry count far beyond the segment.
    std::vector<std::uint8_t> far = whole;
    // Bytes 10–13 hold the little-endian IFD offset (6 bytes of "Exif\0\0", 2 of byte order, 2 of
    // 42). Here they are set to 0x7FFFFFFF.
    far[10] = 0xFF;
    far[11] = 0xFF;
    far[12] = 0xFF;
    far[13] = 0x7F;
    EXPECT_FALSE(SetExifOrientation(far, 1));
    // The 20-byte segment with an empty IFD now claims 65535 entries, which would need 786,420
    // bytes of entries.
    std::vector<std::uint8_t> many = ExifSegment(false, {});
    many[14] = 0xFF;
    many[15] = 0xFF;
    EXPECT_FALSE(SetExifOrientation(many, 1));
}

// A TIFF header is enough to parse, even with no IFD or with an offset far outside the segment.
// Those cases give values without an orientation, while a lone header or a wrong signature gives
// no values at all.
TEST(JpegMetadata, BrokenExifIsHarmless) {
    struct Case {
        std::string data;
        bool parsed;
    };
    const Case cases[] = {
        {std::string("Exif\0\0", 6), false},                             // header only
        {std::string("Exif\0\0MM\0\x2A\0\0\0\x08", 14), true},           // TIFF header, no IFD
        {std::string("Exif\0\0II\x2A\0\xFF\xFF\xFF\x7F\0\0", 16), true}, // IFD offset far out
        {"Exig", false},                                                 // not EXIF
    };
    for (const Case& c : cases) {
        const auto values = ReadExifSegment(test::Bytes(c.data));
        EXPECT_EQ(values.has_value(), c.parsed) << c.data.size();
        if (values) { EXPECT_FALSE(values->Orientation.has_value()); }
    }
}

TEST_F(JpegMetadataTest, IptcRecordsWrittenByExiftool) {
    const auto segments = Tagged("-IPTC:Keywords=alpha -IPTC:Keywords=beta -IPTC:City=Lyon");
    const auto app13 = test::SegmentsOf(segments, 0xED);
    ASSERT_EQ(app13.size(), 1U);
    const auto records = ReadIptcSegment(app13[0].Data);
    ASSERT_TRUE(records.has_value());
    std::vector<TImIptcRecord> application;
    // Data set 0 of record 2 is skipped so only the assigned tags are compared. The two Keywords
    // (25) must keep the order exiftool wrote them in, followed by City (90).
    for (const TImIptcRecord& r : *records) {
        if (r.Record == 2 && r.DataSet != 0) { application.push_back(r); }
    }
    const std::vector<TImIptcRecord> expected = {
        {2, 25, test::Bytes("alpha")}, {2, 25, test::Bytes("beta")}, {2, 90, test::Bytes("Lyon")}};
    EXPECT_EQ(application, expected);
}

TEST(JpegMetadata, IptcNeedsPhotoshopResourceBlock) {
    const std::string header("Photoshop 3.0\0", 14);
    // 8BIM, id 0x0404, empty name (padded to 2), size 8, one data set 2:5 "Tit".
    const std::string iptc_block("8BIM\x04\x04\0\0\0\0\0\x08\x1C\x02\x05\0\x03Tit", 20);
    // A 14-byte resource with id 0x03ED and two data bytes, which the reader must skip over.
    const std::string other_block("8BIM\x03\xED\0\0\0\0\0\x02\x01\x02", 14);
    struct Case {
        std::string data;
        // SIZE_MAX cannot be a real record count here, so it marks the cases expected to give no
        // records.
        std::size_t records; // SIZE_MAX: no IPTC
    };
    const Case cases[] = {
        {header + iptc_block, 1},                      // the plain case
        {header + other_block + iptc_block, 1},        // IPTC after another resource
        {header + other_block, SIZE_MAX},              // no IPTC resource
        {"Photoshop 2.5" + iptc_block, SIZE_MAX},      // wrong signature
        {header + iptc_block.substr(0, 15), SIZE_MAX}, // resource cut short
        {header + std::string("8BIM\x04\x04\0\0\0\0\0\x05\x1C\x02\x05\x7F\xFF", 17),
         SIZE_MAX}, // data set longer than the block
    };
    for (const Case& c : cases) {
        const auto records = ReadIptcSegment(test::Bytes(c.data));
        if (c.records == SIZE_MAX) {
            EXPECT_FALSE(records.has_value()) << c.data.size();
        } else {
            ASSERT_TRUE(records.has_value()) << c.data.size();
            ASSERT_EQ(records->size(), c.records);
            EXPECT_EQ((*records)[0].Data, test::Bytes("Tit"));
        }
    }
}

TEST_F(JpegMetadataTest, XmpPacketWrittenByExiftool) {
    const auto segments = Tagged("-XMP-dc:Title=Harbour");
    const auto text = ReadXmpSegment(FirstApp1(segments, "http://ns.adobe.com/xap/1.0/"));
    ASSERT_TRUE(text.has_value());
    EXPECT_NE(text->find("<x:xmpmeta"), std::string::npos);
    EXPECT_NE(text->find("Harbour"), std::string::npos);
    // The signature and its terminating NUL are stripped, so the text holds no NUL.
    EXPECT_EQ(text->find('\0'), std::string::npos);
}

TEST(JpegMetadata, XmpSignatureRules) {
    struct Case {
        std::string data;
        std::optional<std::string> text;
    };
    // The 28-character signature plus its NUL makes 29 bytes, so at least one byte of packet must
    // follow. The extension namespace is not accepted as a packet.
    const Case cases[] = {
        {std::string("http://ns.adobe.com/xap/1.0/\0<x/>", 33), "<x/>"},
        {std::string("http://ns.adobe.com/xap/1.0/\0", 29), std::nullopt}, // under 30 bytes
        {std::string("http://ns.adobe.com/xmp/extension/\0abc", 38), std::nullopt},
        {"Exif", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReadXmpSegment(test::Bytes(c.data)), c.text);
    }
}

TEST(JpegMetadata, AnnotationBytesKept) {
    // The bytes after the 12-character tag come back as they are, and a segment holding only 11
    // characters of the tag is refused.
    EXPECT_EQ(ReadAnnotationSegment(test::Bytes(std::string("IMLAYERANNOT\x01\x02", 14))),
              (std::vector<std::uint8_t>{1, 2}));
    EXPECT_FALSE(ReadAnnotationSegment(test::Bytes("IMLAYERANNO")).has_value());
}

} // namespace
} // namespace im
