// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/file_formats.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <vector>

namespace im {

namespace {

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

using THead = std::span<const std::uint8_t>;

// Whether `head` holds `bytes` at `offset`.
bool HasBytes(THead head, std::size_t offset, std::string_view bytes) {
    if (head.size() < offset + bytes.size()) { return false; }
    return std::equal(bytes.begin(), bytes.end(),
                      head.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

bool StartsWithAny(THead head, std::initializer_list<std::string_view> signatures) {
    return std::any_of(signatures.begin(), signatures.end(),
                       [head](std::string_view bytes) { return HasBytes(head, 0, bytes); });
}

using namespace std::string_view_literals;

// Classic and big TIFF, either byte order.
bool IsTiff(THead head) {
    return StartsWithAny(head, {"II*\0"sv, "MM\0*"sv, "II+\0"sv, "MM\0+"sv});
}

bool IsGif(THead head) { return StartsWithAny(head, {"GIF87a"sv, "GIF89a"sv}); }

// SOI and the first marker's FF: two bytes alone are too weak a sign.
bool IsJpeg(THead head) { return HasBytes(head, 0, "\xFF\xD8\xFF"sv); }

// Manufacturer 10, version 0 to 5, run-length encoding 1, and 1, 2, 4 or 8 bits a plane: a Targa
// file with a 10-byte identifier starts like the first three.
bool IsPcx(THead head) {
    return head.size() >= 4 && head[0] == 0x0A && head[1] <= 5 && head[2] == 1 &&
           (head[3] == 1 || head[3] == 2 || head[3] == 4 || head[3] == 8);
}

// "BM" and one of the known sizes of the information header that follows the file header.
bool IsBmp(THead head) {
    if (head.size() < 18 || !HasBytes(head, 0, "BM"sv)) { return false; }
    const std::uint32_t size = head[14] | (head[15] << 8) | (head[16] << 16) |
                               (static_cast<std::uint32_t>(head[17]) << 24);
    return size == 12 || size == 16 || size == 40 || size == 52 || size == 56 || size == 64 ||
           size == 108 || size == 124;
}

// Icon directory of `type` (1 icon, 2 cursor) with at least one entry whose reserved byte is 0:
// an uncompressed Targa file starts with 00 00 02 00 too, but says it has no entries.
bool IsIconDirectory(THead head, std::uint8_t type) {
    return head.size() >= 10 && head[0] == 0 && head[1] == 0 && head[2] == type && head[3] == 0 &&
           (head[4] != 0 || head[5] != 0) && head[9] == 0;
}
bool IsIco(THead head) { return IsIconDirectory(head, 1); }
bool IsCur(THead head) { return IsIconDirectory(head, 2); }

bool IsPng(THead head) { return HasBytes(head, 0, "\x89PNG\r\n\x1A\n"sv); }

// PBM, PGM and PPM, plain and raw: "P1" to "P6" and white space or a comment.
bool IsPnm(THead head) {
    return head.size() >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
           (std::isspace(head[2]) != 0 || head[2] == '#');
}

bool IsJp2(THead head) { return HasBytes(head, 0, "\0\0\0\x0CjP  \r\n\x87\n"sv); }

// SOC and SIZ markers.
bool IsJ2k(THead head) { return HasBytes(head, 0, "\xFF\x4F\xFF\x51"sv); }

// Plain PostScript and the binary header of DOS EPS files.
bool IsPostScript(THead head) { return StartsWithAny(head, {"%!PS"sv, "\xC5\xD0\xD3\xC6"sv}); }

bool IsPdf(THead head) { return HasBytes(head, 0, "%PDF-"sv); }

// The DCX magic number 987654321, little-endian.
bool IsDcx(THead head) { return HasBytes(head, 0, "\xB1\x68\xDE\x3A"sv); }

// Most camera raw files are TIFF files (CR2, NEF, PEF, SR2, DCR, ...); the others have their own
// starts (Canon CRW, Olympus ORF, Fujifilm RAF, Sigma X3F, Minolta MRW).
bool IsCameraRaw(THead head) {
    return IsTiff(head) || HasBytes(head, 6, "HEAPCCDR"sv) ||
           StartsWithAny(head,
                         {"IIRO"sv, "IIRS"sv, "MMOR"sv, "FUJIFILMCCD-RAW"sv, "FOVb"sv, "\0MRM"sv});
}

bool IsPsd(THead head) { return HasBytes(head, 0, "8BPS"sv); }

bool IsHdPhoto(THead head) { return HasBytes(head, 0, "II\xBC"sv); }

bool IsWebp(THead head) { return HasBytes(head, 0, "RIFF"sv) && HasBytes(head, 8, "WEBP"sv); }

// An ISO media file whose major brand is one of HEIF's still-picture brands (or AVIF's).
bool IsHeif(THead head) {
    if (!HasBytes(head, 4, "ftyp"sv)) { return false; }
    for (std::string_view brand : {"heic"sv, "heix"sv, "hevc"sv, "hevx"sv, "heim"sv, "heis"sv,
                                   "mif1"sv, "msf1"sv, "avif"sv}) {
        if (HasBytes(head, 8, brand)) { return true; }
    }
    return false;
}

struct TFormatRow {
    std::int32_t file_type;
    const char* display_name;
    const char* extensions;
    const char* default_extension;
    TImReadFunction read_function;
    bool readable;
    bool writable;
    TImSignatureTest signature;
    bool multi_page;
};

// Registration order is search order. Formats this build does not read keep their entries
// (with no reader) so that their files are recognised and refused cleanly.
constexpr TFormatRow kFormatRows[] = {
    {kFileTypeTiff, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", "tiff", ReadTiff, true, false,
     IsTiff, true},
    {kFileTypeGif, "CompuServe Bitmap", "GIF", "gif", ReadGif, true, false, IsGif, true},
    {kFileTypeJpeg, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", "jpeg", ReadJpeg, true, true, IsJpeg, false},
    {kFileTypePcx, "PaintBrush", "PCX", "pcx", ReadPcx, true, false, IsPcx, false},
    {kFileTypeBmp, "Windows Bitmap", "BMP;DIB;RLE", "bmp", ReadBmp, true, false, IsBmp, false},
    {kFileTypeRawBitmap, "Raw Bitmap", "", "", nullptr, false, false, nullptr, false},
    {kFileTypeIco, "Windows Icon", "ICO", "ico", ReadIco, true, false, IsIco, false},
    {kFileTypeCur, "Windows Cursor", "CUR", "cur", ReadIco, true, false, IsCur, false},
    {kFileTypePng, "Portable Network Graphics", "PNG", "png", ReadPng, true, false, IsPng, false},
    {kFileTypeDicom, "DICOM Bitmap", "DCM;DIC;DICOM;V2", "dicom", nullptr, false, false, nullptr,
     false},
    {kFileTypeWmf, "Windows Metafile", "WMF", "wmf", nullptr, false, false, nullptr, false},
    {kFileTypeEmf, "Enhanced Windows Metafile", "EMF", "emf", nullptr, false, false, nullptr,
     false},
    {kFileTypeTarga, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", "targa", ReadTarga, true, false,
     nullptr, false},
    {kFileTypePnm, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", "pxm", ReadPnm, true,
     false, IsPnm, false},
    {kFileTypeWbmp, "Wireless Bitmap", "WBMP", "wbmp", ReadWbmp, true, false, nullptr, false},
    {kFileTypeJp2, "JPEG2000", "JP2", "jp2", ReadJpeg2000, true, false, IsJp2, false},
    {kFileTypeJ2k, "JPEG2000 Code Stream", "J2K;JPC;J2C", "j2k", ReadJpeg2000, true, false, IsJ2k,
     false},
    {kFileTypePostScript, "PostScript Level 2", "PS;EPS", "eps", nullptr, false, true, IsPostScript,
     false},
    {kFileTypePdf, "Adobe PDF", "PDF", "pdf", nullptr, false, true, IsPdf, false},
    {kFileTypeDcx, "Multipage PCX", "DCX", "dcx", ReadDcx, true, false, IsDcx, true},
    {kFileTypeCameraRaw, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", "raw",
     ReadCameraRaw, true, false, IsCameraRaw, false},
    {kFileTypePsd, "Photoshop PSD", "PSD;PSB", "psd", nullptr, false, false, IsPsd, false},
    {kFileTypeIvo, "Vectorial objects", "IVO", "ivo", nullptr, false, false, nullptr, false},
    {kFileTypeLyr, "Layers", "LYR", "lyr", nullptr, false, false, nullptr, false},
    {kFileTypeAll, "Layers and objects", "ALL", "all", nullptr, false, false, nullptr, false},
    {kFileTypeHdPhoto, "Microsoft HD Photo", "WDP;HDP;JXR", "hdp", nullptr, false, false, IsHdPhoto,
     false},
    // What cameras and phones write today.
    {kFileTypeWebp, "WebP", "WEBP", "webp", ReadWebp, true, false, IsWebp, false},
    {kFileTypeHeif, "HEIF", "HEIC;HEIF", "heic", ReadHeif, true, false, IsHeif, false},
};

std::vector<TImFileFormatInfo> BuildRegistry() {
    std::vector<TImFileFormatInfo> formats;
    formats.reserve(std::size(kFormatRows));
    for (const TFormatRow& row : kFormatRows) {
        TImFileFormatInfo info;
        info.FileType = row.file_type;
        info.DisplayName = row.display_name;
        info.Extensions = row.extensions;
        info.DefaultExtension = row.default_extension;
        if (info.DefaultExtension.empty()) {
            // Registered without one: the first of the extensions, lower-cased.
            info.DefaultExtension = Lower(info.Extensions.substr(0, info.Extensions.find(';')));
        }
        info.ReadFunction = row.read_function;
        info.Readable = row.readable;
        info.Writable = row.writable;
        info.Signature = row.signature;
        info.MultiPage = row.multi_page;
        formats.push_back(std::move(info));
    }
    return formats;
}

} // namespace

bool TImFileFormatInfo::HasExtension(std::string_view extension) const {
    if (extension.empty()) { return false; }
    std::string_view rest = Extensions;
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find(';'), rest.size());
        if (Lower(rest.substr(0, end)) == extension) { return true; }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return false;
}

std::span<const TImFileFormatInfo> FileFormats() {
    static const std::vector<TImFileFormatInfo> formats = BuildRegistry();
    return formats;
}

const TImFileFormatInfo* FindFileFormat(std::string_view extension) {
    std::string wanted = Lower(extension);
    if (!wanted.empty() && wanted.front() == '.') { wanted.erase(0, 1); }
    if (wanted.empty()) { return nullptr; }
    for (const TImFileFormatInfo& info : FileFormats()) {
        if (info.HasExtension(wanted)) { return &info; }
    }
    return nullptr;
}

const TImFileFormatInfo* FindFileFormatByContent(std::span<const std::uint8_t> head) {
    head = head.first(std::min(head.size(), kSignatureBytes));
    for (const TImFileFormatInfo& info : FileFormats()) {
        if (info.Signature != nullptr && info.Signature(head)) { return &info; }
    }
    return nullptr;
}

const TImFileFormatInfo* RecognizeFileFormat(std::span<const std::uint8_t> head,
                                             std::string_view extension) {
    const TImFileFormatInfo* named = FindFileFormat(extension);
    head = head.first(std::min(head.size(), kSignatureBytes));
    if (named != nullptr && named->Signature != nullptr && named->Signature(head)) { return named; }
    const TImFileFormatInfo* found = FindFileFormatByContent(head);
    return found != nullptr ? found : named;
}

const TImFileFormatInfo* FindFileFormatByType(std::int32_t file_type) {
    for (const TImFileFormatInfo& info : FileFormats()) {
        if (info.FileType == file_type) { return &info; }
    }
    return nullptr;
}

bool IsInternetName(std::string_view name) {
    const std::string lower = Lower(name);
    for (std::string_view prefix : {"http://", "https://", "ftp://"}) {
        if (lower.starts_with(prefix)) { return true; }
    }
    return false;
}

} // namespace im
