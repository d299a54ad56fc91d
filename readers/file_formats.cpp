#include "readers/file_formats.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace im {

namespace {

std::string Lower(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

struct TFormatRow {
    std::int32_t file_type;
    const char* display_name;
    const char* extensions;
    const char* default_extension;
    TImReadFunction read_function;
    bool readable;
    bool writable;
};

// Registration order is search order. Formats this build does not read keep their entries
// (with no reader) so that their files are recognised and refused cleanly.
constexpr TFormatRow kFormatRows[] = {
    {kFileTypeTiff, "TIFF Bitmap", "TIF;TIFF;FAX;G3N;G3F;XIF", "tiff", ReadTiff, true, false},
    {kFileTypeGif, "CompuServe Bitmap", "GIF", "gif", ReadGif, true, false},
    {kFileTypeJpeg, "JPEG Bitmap", "JPG;JPEG;JPE;JIF", "jpeg", nullptr, true, true},
    {kFileTypePcx, "PaintBrush", "PCX", "pcx", ReadPcx, true, false},
    {kFileTypeBmp, "Windows Bitmap", "BMP;DIB;RLE", "bmp", ReadBmp, true, false},
    {kFileTypeRawBitmap, "Raw Bitmap", "", "", nullptr, false, false},
    {kFileTypeIco, "Windows Icon", "ICO", "ico", ReadIco, true, false},
    {kFileTypeCur, "Windows Cursor", "CUR", "cur", ReadIco, true, false},
    {kFileTypePng, "Portable Network Graphics", "PNG", "png", ReadPng, true, false},
    {kFileTypeDicom, "DICOM Bitmap", "DCM;DIC;DICOM;V2", "dicom", nullptr, false, false},
    {kFileTypeWmf, "Windows Metafile", "WMF", "wmf", nullptr, false, false},
    {kFileTypeEmf, "Enhanced Windows Metafile", "EMF", "emf", nullptr, false, false},
    {kFileTypeTarga, "Targa Bitmap", "TGA;TARGA;VDA;ICB;VST;PIX", "targa", ReadTarga, true, false},
    {kFileTypePnm, "Portable Pixmap, GrayMap, BitMap", "PXM;PPM;PGM;PBM", "pxm", ReadPnm, true,
     false},
    {kFileTypeWbmp, "Wireless Bitmap", "WBMP", "wbmp", ReadWbmp, true, false},
    {kFileTypeJp2, "JPEG2000", "JP2", "jp2", ReadJpeg2000, true, false},
    {kFileTypeJ2k, "JPEG2000 Code Stream", "J2K;JPC;J2C", "j2k", ReadJpeg2000, true, false},
    {kFileTypePostScript, "PostScript Level 2", "PS;EPS", "eps", nullptr, false, true},
    {kFileTypePdf, "Adobe PDF", "PDF", "pdf", nullptr, false, true},
    {kFileTypeDcx, "Multipage PCX", "DCX", "dcx", ReadDcx, true, false},
    {kFileTypeCameraRaw, "Camera RAW", "CRW;CR2;NEF;RAW;PEF;RAF;X3F;BAY;ORF;SRF;MRW;DCR;SR2", "raw",
     ReadCameraRaw, true, false},
    {kFileTypePsd, "Photoshop PSD", "PSD;PSB", "psd", nullptr, false, false},
    {kFileTypeIvo, "Vectorial objects", "IVO", "ivo", nullptr, false, false},
    {kFileTypeLyr, "Layers", "LYR", "lyr", nullptr, false, false},
    {kFileTypeAll, "Layers and objects", "ALL", "all", nullptr, false, false},
    {kFileTypeHdPhoto, "Microsoft HD Photo", "WDP;HDP;JXR", "hdp", nullptr, false, false},
    // What cameras and phones write today.
    {kFileTypeWebp, "WebP", "WEBP", "webp", ReadWebp, true, false},
    {kFileTypeHeif, "HEIF", "HEIC;HEIF", "heic", ReadHeif, true, false},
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
        info.InternalFormat = true;
        info.ReadFunction = row.read_function;
        info.Readable = row.readable;
        info.Writable = row.writable;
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
