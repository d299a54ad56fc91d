// SPDX-License-Identifier: GPL-3.0-or-later
// Loading one picture file for a document page: what the file is (by its content first, by its
// name only when the content says nothing), reading it with its format's reader, the reason when
// it gives no picture, and how many pages a loaded file gives. The wizard words the reasons in
// the user's language, so the reason is a record; DescribeLoadFailure is the command line's
// English.
#pragma once

#include <cstdint>
#include <string>

namespace im {

class IOProgress;
class TImageIO;
class TImBitmap;
class TImStream;
class TIOParams;
struct TImFileFormatInfo;

struct TImLoadFailure {
    enum class TKind {
        None,
        SystemError,      // the file cannot be opened or looked at: SystemError holds errno
        Folder,           // the name is a folder
        NoExtension,      // neither the content nor the name (it has no extension) says the format
        UnknownExtension, // neither the content nor Extension says the format
        NotReadable,      // FormatName is known but not read by this build
        TooLarge,         // Width × Height is over PixelLimit
        Damaged,          // damaged data or not a FormatName file
    };
    TKind Kind = TKind::None;
    int SystemError = 0;
    std::string Extension; // ".xyz", lower case
    std::string FormatName;
    std::int64_t Width = 0;
    std::int64_t Height = 0;
    std::int64_t PixelLimit = 0;
};

// What `file_name` is (RecognizeFileFormat of its first bytes and its extension): by the
// extension alone when its bytes cannot be looked at first (it cannot be opened, or it is no
// regular file: a named pipe gives its bytes once). nullptr when neither says.
const TImFileFormatInfo* RecognizePictureFile(const std::string& file_name);

// A resolution the picture's file does not name (below 2 dpi) becomes GlobalSettings'
// DefaultDpi.
void FillMissingDpi(TIOParams& params);

// The reading step every load goes through: the picture in `input` (a whole `format` file, at its
// start) into `bitmap` with the format's reader, image params.ImageIndex of a multi-image file.
// Then, read or not, FileType is the format's and a resolution the file does not name (below
// 2 dpi) is GlobalSettings' DefaultDpi. False, with the progress aborted, when it was not read.
[[nodiscard]] bool ReadPicture(TImStream& input, const TImFileFormatInfo& format, TImBitmap& bitmap,
                               TIOParams& params, IOProgress& progress);

// Loads image `index` (0 the first) of `file_name` into `bitmap`, describing it in `params` (its
// metadata replace the previous picture's; the options stay): the batch's loader, on any thread.
// False with the reason in `failure`; never raises.
[[nodiscard]] bool LoadPicture(const std::string& file_name, std::int32_t index, TImBitmap& bitmap,
                               TIOParams& params, TImLoadFailure& failure);

// Loads `file_name` (image `index` of it when that is 1 or more) into the component's bitmap.
// False with the reason in `failure`; never raises the file-open error.
[[nodiscard]] bool LoadPictureFile(TImageIO& io, const std::string& file_name, std::int32_t index,
                                   TImLoadFailure& failure);

// The reason as the command line prints it: "damaged data or not a TIFF Bitmap file".
std::string DescribeLoadFailure(const TImLoadFailure& failure);

// The pages the file just loaded into `params` gives: ImageCount for a multi-page format (the
// registry's MultiPage: TIFF, GIF, DCX), else 1.
std::int32_t LoadedPageCount(const TIOParams& params);

} // namespace im
