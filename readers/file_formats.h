// SPDX-License-Identifier: GPL-3.0-or-later
// The process-wide registry of image file formats: one ordered table, built on first use and
// never changed afterwards. The order is the search order of FindFileFormat.
#pragma once

#include "readers/image_readers.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace im {

// Type ids of the formats (the value a load stores in TIOParams::FileType).
inline constexpr std::int32_t kFileTypeTiff = 1;
inline constexpr std::int32_t kFileTypeGif = 2;
inline constexpr std::int32_t kFileTypeJpeg = 3;
inline constexpr std::int32_t kFileTypePcx = 4;
inline constexpr std::int32_t kFileTypeBmp = 5;
inline constexpr std::int32_t kFileTypeIco = 6;
inline constexpr std::int32_t kFileTypeCur = 7;
inline constexpr std::int32_t kFileTypePng = 8;
inline constexpr std::int32_t kFileTypeWmf = 9;
inline constexpr std::int32_t kFileTypeEmf = 10;
inline constexpr std::int32_t kFileTypeTarga = 11;
inline constexpr std::int32_t kFileTypePnm = 12;
inline constexpr std::int32_t kFileTypeJp2 = 13;
inline constexpr std::int32_t kFileTypeJ2k = 14;
inline constexpr std::int32_t kFileTypeAvi = 15; // video frames: no registry entry
inline constexpr std::int32_t kFileTypeWbmp = 16;
inline constexpr std::int32_t kFileTypePostScript = 17;
inline constexpr std::int32_t kFileTypePdf = 18;
inline constexpr std::int32_t kFileTypeDcx = 19;
inline constexpr std::int32_t kFileTypeCameraRaw = 20;
inline constexpr std::int32_t kFileTypeRawBitmap = 21;
inline constexpr std::int32_t kFileTypeWmv = 22;  // media frames: no registry entry
inline constexpr std::int32_t kFileTypeMpeg = 23; // media frames: no registry entry
inline constexpr std::int32_t kFileTypePsd = 24;
inline constexpr std::int32_t kFileTypeIvo = 25;
inline constexpr std::int32_t kFileTypeLyr = 26;
inline constexpr std::int32_t kFileTypeAll = 27;
inline constexpr std::int32_t kFileTypeDicom = 28;
inline constexpr std::int32_t kFileTypeHdPhoto = 29;
inline constexpr std::int32_t kFileTypeWebp = 30;
inline constexpr std::int32_t kFileTypeHeif = 31;

// The first bytes of a file that every signature test looks at: no test needs more.
inline constexpr std::size_t kSignatureBytes = 32;

// Whether a file that starts with `head` (its first kSignatureBytes, or all of a shorter file)
// is of a format.
using TImSignatureTest = bool (*)(std::span<const std::uint8_t> head);

struct TImFileFormatInfo {
    std::int32_t FileType = 0;
    std::string DisplayName;
    // Upper-case extensions without dot, separated by ";".
    std::string Extensions;
    // Lower-case extension used when saving.
    std::string DefaultExtension;
    // The reader of this build; nullptr for PostScript and PDF, and for the formats this build
    // does not read.
    TImReadFunction ReadFunction = nullptr;
    // This build reads the format: ReadFunction is set. The open dialog offers exactly these.
    bool Readable = false;
    // This build writes the format (JPEG, PostScript, PDF).
    bool Writable = false;
    // Recognises the format by its first bytes; nullptr for formats that have no signature
    // (Targa, WBMP, metafiles, ...), which are known by their extension alone.
    TImSignatureTest Signature = nullptr;
    // Every image of a file of this format is a page of its own (TIFF, GIF, DCX); the images of
    // other multi-image formats (icons, HEIF) are alternatives of one picture.
    bool MultiPage = false;

    // Whether `extension` (lower case, no dot) is one of Extensions.
    bool HasExtension(std::string_view extension) const;
};

// The table, built once in registration order.
std::span<const TImFileFormatInfo> FileFormats();

// The first entry that lists `extension` (with or without one leading dot, any letter case),
// or nullptr; an empty extension matches nothing.
const TImFileFormatInfo* FindFileFormat(std::string_view extension);

// The first entry whose signature test accepts `head`, or nullptr when the bytes say nothing.
const TImFileFormatInfo* FindFileFormatByContent(std::span<const std::uint8_t> head);

// What a file is: recognised by its first bytes `head` first, and by its name's `extension` only
// when they say nothing. The entry the extension names wins when its own signature test
// accepts the bytes too (a camera raw file is also a TIFF file); nullptr when neither knows it.
// So a PNG named "photo.jpg" is PNG, and a Targa file (no signature) is known by its name.
const TImFileFormatInfo* RecognizeFileFormat(std::span<const std::uint8_t> head,
                                             std::string_view extension);

// The entry of a type id, or nullptr.
const TImFileFormatInfo* FindFileFormatByType(std::int32_t file_type);

// Whether the lower-cased name starts with "http://", "https://" or "ftp://".
bool IsInternetName(std::string_view name);

} // namespace im
