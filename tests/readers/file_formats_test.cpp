#include "readers/file_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <span>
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
    const std::set<std::int32_t> readable = {1,  2,  3,  4,  5,  6,  7,  8, 11,
                                             12, 16, 13, 14, 19, 20, 30, 31};
    for (const TImFileFormatInfo& info : FileFormats()) {
        const bool reads = readable.contains(info.FileType);
        EXPECT_EQ(info.Readable, reads) << info.DisplayName;
        EXPECT_EQ(info.ReadFunction != nullptr, reads) << info.DisplayName;
    }
    // Every image of these is a page; icons and HEIF images are versions of one picture.
    for (const TImFileFormatInfo& info : FileFormats()) {
        const bool multi_page = info.FileType == kFileTypeTiff || info.FileType == kFileTypeGif ||
                                info.FileType == kFileTypeDcx;
        EXPECT_EQ(info.MultiPage, multi_page) << info.DisplayName;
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
    {".heic", ReadHeif},    {".jpg", ReadJpeg},
};
TEST(FileFormatsTest, ExtensionsReachTheirReaders) {
    for (const TReaderCase& c : kReaderCases) {
        const TImFileFormatInfo* info = FindFileFormat(c.extension);
        ASSERT_NE(info, nullptr) << c.extension;
        EXPECT_EQ(info->ReadFunction, c.reader) << c.extension;
    }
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
