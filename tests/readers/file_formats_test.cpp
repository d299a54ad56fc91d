#include "readers/file_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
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

struct TRegistryRow {
    std::int32_t file_type;
    const char* display_name;
    const char* extensions;
    const char* default_extension;
    bool readable;
    bool writable;
};

// The whole registry in registration order, which is the search order.
const TRegistryRow kRegistry[] = {
    {1, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", "tiff", true, false},
    {2, "CompuServe Bitmap", "GIF", "gif", true, false},
    {3, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", "jpeg", true, true},
    {4, "PaintBrush", "PCX", "pcx", true, false},
    {5, "Windows Bitmap", "BMP;DIB;RLE", "bmp", true, false},
    {21, "Raw Bitmap", "", "", false, false},
    {6, "Windows Icon", "ICO", "ico", true, false},
    {7, "Windows Cursor", "CUR", "cur", true, false},
    {8, "Portable Network Graphics", "PNG", "png", true, false},
    {28, "DICOM Bitmap", "DCM;DIC;DICOM;V2", "dicom", false, false},
    {9, "Windows Metafile", "WMF", "wmf", false, false},
    {10, "Enhanced Windows Metafile", "EMF", "emf", false, false},
    {11, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", "targa", true, false},
    {12, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", "pxm", true, false},
    {16, "Wireless Bitmap", "WBMP", "wbmp", true, false},
    {13, "JPEG2000", "JP2", "jp2", true, false},
    {14, "JPEG2000 Code Stream", "J2K;JPC;J2C", "j2k", true, false},
    {17, "PostScript Level 2", "PS;EPS", "eps", false, true},
    {18, "Adobe PDF", "PDF", "pdf", false, true},
    {19, "Multipage PCX", "DCX", "dcx", true, false},
    {20, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", "raw", true, false},
    {24, "Photoshop PSD", "PSD;PSB", "psd", false, false},
    {25, "Vectorial objects", "IVO", "ivo", false, false},
    {26, "Layers", "LYR", "lyr", false, false},
    {27, "Layers and objects", "ALL", "all", false, false},
    {29, "Microsoft HD Photo", "WDP;HDP;JXR", "hdp", false, false},
    {30, "WebP", "WEBP", "webp", true, false},
    {31, "HEIF", "HEIC;HEIF", "heic", true, false},
};

TEST(FileFormatsTest, RegistryHoldsTheListedEntriesInOrder) {
    const std::span<const TImFileFormatInfo> formats = FileFormats();
    ASSERT_EQ(formats.size(), std::size(kRegistry));
    for (std::size_t i = 0; i < formats.size(); ++i) {
        const TRegistryRow& row = kRegistry[i];
        const TImFileFormatInfo& info = formats[i];
        SCOPED_TRACE(row.display_name);
        EXPECT_EQ(info.FileType, row.file_type);
        EXPECT_EQ(info.DisplayName, row.display_name);
        EXPECT_EQ(info.Extensions, row.extensions);
        EXPECT_EQ(info.DefaultExtension, row.default_extension);
        EXPECT_EQ(info.Readable, row.readable);
        EXPECT_EQ(info.Writable, row.writable);
        EXPECT_TRUE(info.InternalFormat);
    }
    // Built once: later calls answer with the same entries.
    EXPECT_EQ(FileFormats().data(), formats.data());
    EXPECT_EQ(FindFileFormatByType(kFileTypeHeif), &formats.back());
}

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
TEST(IsInternetNameTest, RecognisesTheThreeSchemesInAnyCase) {
    for (const TInternetCase& c : kInternetCases) {
        EXPECT_EQ(IsInternetName(c.name), c.internet) << c.name;
    }
}

} // namespace
} // namespace im
