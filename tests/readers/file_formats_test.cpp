#include "readers/file_formats.h"
#include "tests/readers/reader_samples.h"
#include "tests/readers/reader_test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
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
            if (found->ReadFunction == nullptr) {
                // JPEG is read by the loader's own path (io/), tested there.
                EXPECT_EQ(found->FileType, kFileTypeJpeg);
                continue;
            }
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
// reader, and no entry is readable without one (but JPEG, read by the loader).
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
        if (info.Readable && info.FileType != kFileTypeJpeg) {
            EXPECT_NE(info.ReadFunction, nullptr);
        }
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
