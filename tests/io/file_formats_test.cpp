/*
 * Tests the registry of image file formats: looking up an entry by extension, the order in which
 * FileFormats() lists its entries, the fields each entry carries, which entries have readers, and
 * the IsInternetName check on file names. FindFileFormat takes an extension with or without one
 * leading dot, in any letter case, and must return nullptr when no entry lists it. The lookup and
 * reader tests depend on the table's order, because a lookup returns the first entry that lists
 * the extension.
 */
#include "io/file_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace im {
namespace {

// One lookup case: the text given to FindFileFormat and the FileType the found entry must have,
// where 0 means the call must return nullptr.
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
// Each row of kLookupCases runs as its own test, so one failing extension does not hide the
// results of the rows after it.
TEST_P(FindFileFormatTest, FindsTheFirstEntryListingTheExtension) {
    const TImFileFormatInfo* info = FindFileFormat(GetParam().extension);
    if (GetParam().file_type == 0) {
        EXPECT_EQ(info, nullptr);
    } else {
        // ASSERT rather than EXPECT ends the test here, so the next line never reads FileType
        // through a null pointer.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->FileType, GetParam().file_type);
    }
}
INSTANTIATE_TEST_SUITE_P(Extensions, FindFileFormatTest, ::testing::ValuesIn(kLookupCases));

TEST(FileFormatsTest, RegistrationOrderIsTheSearchOrder) {
    // The table is not in numeric order: for example 21 comes right after 5, 28 after 8, and 16
    // between 12 and 13. Moving an entry can change which type an extension listed by two entries
    // resolves to.
    const std::vector<std::int32_t> expected = {1,  2,  3,  4,  5,  21, 6,  7,  8,  28,
                                                9,  10, 11, 12, 16, 13, 14, 17, 18, 19,
                                                20, 24, 25, 26, 27, 29, 30, 31};
    std::vector<std::int32_t> types;
    for (const TImFileFormatInfo& info : FileFormats()) {
        types.push_back(info.FileType);
    }
    EXPECT_EQ(types, expected);
    // Built once: the same table every time.
    EXPECT_EQ(FileFormats().data(), FileFormats().data());
}

// JPEG lists its extensions in upper case, separated by semicolons, while its default extension is
// lower case. The raw bitmap entry has neither, and the loop also requires every entry with
// extensions to name a default.
TEST(FileFormatsTest, EntriesCarryTheirNamesAndDefaultExtensions) {
    const TImFileFormatInfo* jpeg = FindFileFormatByType(kFileTypeJpeg);
    ASSERT_NE(jpeg, nullptr);
    EXPECT_EQ(jpeg->DisplayName, "JPEG Bitmap");
    EXPECT_EQ(jpeg->Extensions, "JPG;JPEG;JPE;JIF");
    EXPECT_EQ(jpeg->DefaultExtension, "jpeg");
    const TImFileFormatInfo* pnm = FindFileFormatByType(kFileTypePnm);
    ASSERT_NE(pnm, nullptr);
    EXPECT_EQ(pnm->DisplayName, "Portable Pixmap, GrayMap, BitMap");
    const TImFileFormatInfo* raw = FindFileFormatByType(kFileTypeRawBitmap);
    ASSERT_NE(raw, nullptr);
    EXPECT_EQ(raw->Extensions, "");
    EXPECT_EQ(raw->DefaultExtension, "");
    for (const TImFileFormatInfo& info : FileFormats()) {
        EXPECT_TRUE(info.InternalFormat) << info.DisplayName;
        if (!info.Extensions.empty()) { EXPECT_FALSE(info.DefaultExtension.empty()); }
    }
}

TEST(FileFormatsTest, OnlyTheFormatsThisBuildReadsHaveReaders) {
    // Read by the loader itself (JPEG) or through ReadFunction.
    const std::set<std::int32_t> readable = {1,  2,  3,  4,  5,  6,  7,  8, 11,
                                             12, 16, 13, 14, 19, 20, 30, 31};
    // Readable must be true exactly for the types in the set, and ReadFunction must be set for
    // those same types except JPEG. So PNG needs both, JPEG (type 1) needs Readable with a null
    // ReadFunction, and any type outside the set needs neither.
    for (const TImFileFormatInfo& info : FileFormats()) {
        const bool reads = readable.contains(info.FileType);
        EXPECT_EQ(info.Readable, reads) << info.DisplayName;
        EXPECT_EQ(info.ReadFunction != nullptr, reads && info.FileType != kFileTypeJpeg)
            << info.DisplayName;
    }
    // PostScript and PDF are written, never read.
    EXPECT_TRUE(FindFileFormat(".ps")->Writable);
    EXPECT_EQ(FindFileFormat(".pdf")->ReadFunction, nullptr);
}

// One reader case: an extension and the read function its entry must hold, compared by function
// address.
struct TReaderCase {
    const char* extension;
    TImReadFunction reader;
};
// The reader each extension reaches (scan.tif the TIFF reader, picture.png the PNG reader...).
const TReaderCase kReaderCases[] = {
    {".tif", ReadTiff},     {".fax", ReadTiff},     {".gif", ReadGif},       {".pcx", ReadPcx},
    {".dcx", ReadDcx},      {".bmp", ReadBmp},      {".ico", ReadIco},       {".cur", ReadIco},
    {".png", ReadPng},      {".tga", ReadTarga},    {".ppm", ReadPnm},       {".wbmp", ReadWbmp},
    {".jp2", ReadJpeg2000}, {".j2k", ReadJpeg2000}, {".cr2", ReadCameraRaw}, {".webp", ReadWebp},
    {".heic", ReadHeif},
};
TEST(FileFormatsTest, ExtensionsReachTheirReaders) {
    for (const TReaderCase& c : kReaderCases) {
        const TImFileFormatInfo* info = FindFileFormat(c.extension);
        // A missing entry stops the loop at that extension rather than dereferencing null on the
        // next line.
        ASSERT_NE(info, nullptr) << c.extension;
        EXPECT_EQ(info->ReadFunction, c.reader) << c.extension;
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
// EXPECT keeps the loop going after a failure, and each failure message shows the name that
// failed.
TEST(IsInternetNameTest, RecognisesTheThreeSchemesInAnyCase) {
    for (const TInternetCase& c : kInternetCases) {
        EXPECT_EQ(IsInternetName(c.name), c.internet) << c.name;
    }
}

} // namespace
} // namespace im
