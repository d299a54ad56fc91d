// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/file_formats.h"
#include "tests/readers/reader_samples.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace im {
namespace {

struct TLookupCase {
    const char* extension;
    std::int32_t file_type; // 0: no entry
};
// Lookups by extension, with and without dot, in any letter case.
constexpr TLookupCase kLookupCases[] = {
    {".jpg", kFileTypeJpeg},
    {"JPG", kFileTypeJpeg},
    {".Jpe", kFileTypeJpeg},
    {"jif", kFileTypeJpeg},
    {".jfif", 0},
    {".tif", kFileTypeTiff},
    {".G3F", kFileTypeTiff},
    {"png", kFileTypePng},
    {".pcx", kFileTypePcx},
    {".dcx", kFileTypeDcx},
    {".rle", kFileTypeBmp},
    {".dib", kFileTypeBmp},
    {".cur", kFileTypeCur},
    {".ico", kFileTypeIco},
    {".pbm", kFileTypePnm},
    {".pxm", kFileTypePnm},
    {".vda", kFileTypeTarga},
    {".pix", kFileTypeTarga},
    {".jp2", kFileTypeJp2},
    {".j2c", kFileTypeJ2k},
    {".wbmp", kFileTypeWbmp},
    {".eps", kFileTypePostScript},
    {".pdf", kFileTypePdf},
    {".nef", kFileTypeCameraRaw},
    {".psb", kFileTypePsd},
    {".jxr", kFileTypeHdPhoto},
    {".v2", kFileTypeDicom},
    {".webp", kFileTypeWebp},
    {".HEIC", kFileTypeHeif},
    {".heif", kFileTypeHeif},
    {"", 0},      // an empty extension matches nothing
    {".", 0},     // nor does a lone dot
    {"..jpg", 0}, // only one leading dot is removed
    {".avi", 0},  // video and media frames have no entry
    {".wmv", 0},
    {"jp", 0}, // no prefix matches
};

class FindFileFormatTest : public ::testing::TestWithParam<TLookupCase> {};
TEST_P(FindFileFormatTest, FindsTheFirstEntryListingTheExtension) {
    const TImFileFormatInfo* info = FindFileFormat(GetParam().extension);
    if (GetParam().file_type == 0) {
        EXPECT_EQ(info, nullptr);
    } else {
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->FileType, GetParam().file_type);
    }
}
INSTANTIATE_TEST_SUITE_P(Extensions, FindFileFormatTest, ::testing::ValuesIn(kLookupCases));

// What the registry does, read through its readers and lookups rather than row by row: every
// extension of a format that this build reads leads to that format, and its reader reads a file
// of it (the samples made by the tools, reader_samples.h).
TEST(FileFormatsTest, EveryExtensionOfAReadableFormatReadsItsSample) {
    for (const test::TFormatSample& sample : test::kSamples) {
        SCOPED_TRACE(sample.name);
        const std::string file = test::SamplesFolder() + "/" + sample.out_name;
        if (!std::filesystem::exists(file)) {
            ORVANDEL_SKIP("no " + std::string(sample.name) +
                          " sample: " + test::ReadFileText(test::MissingNote(sample)));
        }
        const std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
        const TImFileFormatInfo* format = FindFileFormatByType(sample.file_type);
        ASSERT_NE(format, nullptr);
        EXPECT_TRUE(format->Readable);
        std::istringstream extensions(format->Extensions);
        for (std::string extension; std::getline(extensions, extension, ';');) {
            SCOPED_TRACE(extension);
            const TImFileFormatInfo* found = FindFileFormat(extension);
            ASSERT_EQ(found, format);
            ASSERT_NE(found->ReadFunction, nullptr);
            TImBitmap bitmap;
            TIOParams params;
            EXPECT_TRUE(test::ReadWith(found->ReadFunction, bytes, bitmap, params));
            EXPECT_EQ(bitmap.GetWidth(), 37);
            EXPECT_EQ(bitmap.GetHeight(), 23);
        }
    }
}

// The formats offered for reading are those with a sample above and the two read by a reader
// of a neighbour (cursors as icons, code streams as JPEG 2000 files); every other entry has no
// reader, and no entry is readable without one. Every image of a TIFF, GIF or DCX file is a
// page; icons and HEIF images are versions of one picture.
TEST(FileFormatsTest, OnlyFormatsWithAReaderAreReadable) {
    std::set<std::int32_t> read = {kFileTypeCur, kFileTypeJ2k};
    for (const test::TFormatSample& sample : test::kSamples) {
        read.insert(sample.file_type);
    }
    std::set<std::int32_t> readable;
    for (const TImFileFormatInfo& info : FileFormats()) {
        SCOPED_TRACE(info.DisplayName);
        if (info.Readable) { readable.insert(info.FileType); }
        if (!info.Readable) { EXPECT_EQ(info.ReadFunction, nullptr); }
        if (info.Readable) { EXPECT_NE(info.ReadFunction, nullptr); }
        const bool multi_page = info.FileType == kFileTypeTiff || info.FileType == kFileTypeGif ||
                                info.FileType == kFileTypeDcx;
        EXPECT_EQ(info.MultiPage, multi_page);
    }
    EXPECT_EQ(readable, read);
    EXPECT_EQ(FindFileFormat(".cur")->ReadFunction, ReadIco);
    EXPECT_EQ(FindFileFormat(".j2k")->ReadFunction, ReadJpeg2000);
    // PostScript and PDF are written, never read.
    EXPECT_TRUE(FindFileFormat(".ps")->Writable);
    EXPECT_FALSE(FindFileFormat(".pdf")->Readable);
}

// A document saved in a format is named with one of the format's own extensions; the table is
// built once.
TEST(FileFormatsTest, DefaultExtensionIsOneOfTheFormatsOwn) {
    for (const TImFileFormatInfo& info : FileFormats()) {
        SCOPED_TRACE(info.DisplayName);
        EXPECT_FALSE(info.DisplayName.empty());
        if (info.Extensions.empty()) {
            EXPECT_EQ(info.DefaultExtension, "");
            continue;
        }
        EXPECT_EQ(FindFileFormat(info.DefaultExtension), &info);
        EXPECT_TRUE(info.HasExtension(info.DefaultExtension));
    }
    EXPECT_EQ(FileFormats().data(), FileFormats().data());
    EXPECT_EQ(FindFileFormatByType(kFileTypeJpeg)->DisplayName, "JPEG Bitmap");
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

using namespace std::string_view_literals;

struct TContentCase {
    std::string_view head;
    std::int32_t file_type; // 0: the bytes say nothing
};
// Each row: the first bytes of a file and the format they are.
const TContentCase kContentCases[] = {
    {"\xFF\xD8\xFF\xE0"sv, kFileTypeJpeg},
    {"\x89PNG\r\n\x1A\n"sv, kFileTypePng},
    {"GIF87a"sv, kFileTypeGif},
    {"GIF89a"sv, kFileTypeGif},
    {"II*\0"sv, kFileTypeTiff},
    {"MM\0*"sv, kFileTypeTiff},
    {"II+\0"sv, kFileTypeTiff}, // big TIFF
    {"BM\x36\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0"sv, kFileTypeBmp},
    {"BM but then text, no header size"sv, 0},
    {"P6\n"sv, kFileTypePnm},
    {"P4 "sv, kFileTypePnm},
    {"P1#"sv, kFileTypePnm},
    {"P7\n"sv, 0}, // PAM is not PNM
    {"\x0A\x05\x01\x08"sv, kFileTypePcx},
    {"\x0A\x01\x01\x00"sv, 0}, // a Targa file with a 10-byte identifier starts so
    {"\xB1\x68\xDE\x3A"sv, kFileTypeDcx},
    {"\0\0\1\0\1\0\x10\x10\0\0"sv, kFileTypeIco},
    {"\0\0\2\0\1\0\x20\x20\0\0"sv, kFileTypeCur},
    {"\0\0\2\0\0\0\0\0\0\0"sv, 0}, // an uncompressed Targa file: no icon entries
    {"\0\0\0\x0CjP  \r\n\x87\n"sv, kFileTypeJp2},
    {"\xFF\x4F\xFF\x51"sv, kFileTypeJ2k},
    {"RIFF\x10\0\0\0WEBPVP8 "sv, kFileTypeWebp},
    {"RIFF\x10\0\0\0WAVEfmt "sv, 0},
    {"\0\0\0\x18"
     "ftypheic\0\0\0\0"sv,
     kFileTypeHeif},
    {"\0\0\0\x18"
     "ftypisom\0\0\0\0"sv,
     0}, // a video
    {"IIRO\x08\0\0\0"sv, kFileTypeCameraRaw},
    {"%PDF-1.4"sv, kFileTypePdf},
    {"%!PS-Adobe-3.0"sv, kFileTypePostScript},
    {"8BPS"sv, kFileTypePsd},
    {"\xFF\xD8"sv, 0}, // too short to be a JPEG start
    {""sv, 0},
};
TEST(FindFileFormatByContentTest, KnowsFormatsByTheirFirstBytes) {
    for (const TContentCase& c : kContentCases) {
        const TImFileFormatInfo* info = FindFileFormatByContent(Bytes(c.head));
        EXPECT_EQ(info != nullptr ? info->FileType : 0, c.file_type)
            << testing::PrintToString(std::string(c.head));
    }
}

struct TRecognizeCase {
    std::string_view head;
    const char* extension;
    std::int32_t file_type; // 0: unknown
};
// Each row: a file's first bytes, its name's extension, and what the file is.
const TRecognizeCase kRecognizeCases[] = {
    {"\x89PNG\r\n\x1A\n"sv, ".jpg", kFileTypePng},     // a PNG named photo.jpg
    {"\xFF\xD8\xFF\xE1"sv, ".tif", kFileTypeJpeg},     // a JPEG named scan.tif
    {"II*\0\x08\0\0\0"sv, ".png", kFileTypeTiff},      // a TIFF named page.png
    {"II*\0\x08\0\0\0"sv, ".nef", kFileTypeCameraRaw}, // a camera raw file is a TIFF file too
    {"\0\0\2\0\0\0\0\0"sv, ".tga", kFileTypeTarga},    // no signature: the name says
    {"\0\0\2\0\0\0\0\0"sv, "", 0},
    {"this is no JPEG"sv, ".jpg", kFileTypeJpeg}, // the reader will say it is damaged
    {"\xFF\xD8\xFF\xE0"sv, "", kFileTypeJpeg},    // standard input has no name
    {"\xFF\xD8\xFF\xE0"sv, ".xyz", kFileTypeJpeg},
    {"text"sv, ".xyz", 0},
};
TEST(RecognizeFileFormatTest, ContentFirstThenTheName) {
    for (const TRecognizeCase& c : kRecognizeCases) {
        const TImFileFormatInfo* info = RecognizeFileFormat(Bytes(c.head), c.extension);
        EXPECT_EQ(info != nullptr ? info->FileType : 0, c.file_type)
            << c.extension << " " << testing::PrintToString(std::string(c.head));
    }
}

struct TInternetCase {
    const char* name;
    bool internet;
};
constexpr TInternetCase kInternetCases[] = {
    {"http://example.org/a.jpg", true},
    {"HTTPS://example.org/a.jpg", true},
    {"Ftp://host/a.tif", true},
    {"/home/user/http://a.jpg", false}, // only at the start
    {"http:/a.jpg", false},
    {"file:///a.jpg", false},
    {"", false},
};
TEST(IsInternetNameTest, RecognisesTheThreeSchemesInAnyCase) {
    for (const TInternetCase& c : kInternetCases) {
        EXPECT_EQ(IsInternetName(c.name), c.internet) << c.name;
    }
}

} // namespace
} // namespace im
