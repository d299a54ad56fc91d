// The process-wide registry of image file formats: one ordered table, built on first use and
// never changed afterwards. The order is the search order of FindFileFormat.
#pragma once

#include "readers/image_readers.h"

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

struct TImFileFormatInfo {
    std::int32_t FileType = 0;
    std::string DisplayName;
    // Upper-case extensions without dot, separated by ";".
    std::string Extensions;
    // Lower-case extension used when saving.
    std::string DefaultExtension;
    // Read by a loader chosen by FileType rather than through ReadFunction alone.
    bool InternalFormat = true;
    // The reader of this build; nullptr for JPEG (the loader sends it to LoadJpegFile), for
    // PostScript and PDF, and for the formats this build does not read.
    TImReadFunction ReadFunction = nullptr;
    // This build reads the format: ReadFunction is set, or the loader has a reader of its own
    // for the type (JPEG). The open dialog offers exactly these.
    bool Readable = false;
    // This build writes the format (JPEG, PostScript, PDF).
    bool Writable = false;

    // Whether `extension` (lower case, no dot) is one of Extensions.
    bool HasExtension(std::string_view extension) const;
};

// The table, built once in registration order.
std::span<const TImFileFormatInfo> FileFormats();

// The first entry that lists `extension` (with or without one leading dot, any letter case),
// or nullptr; an empty extension matches nothing.
const TImFileFormatInfo* FindFileFormat(std::string_view extension);

// The entry of a type id, or nullptr.
const TImFileFormatInfo* FindFileFormatByType(std::int32_t file_type);

// Whether the lower-cased name starts with "http://", "https://" or "ftp://".
bool IsInternetName(std::string_view name);

} // namespace im
