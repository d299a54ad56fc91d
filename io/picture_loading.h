// Loading one picture file for a document page, with the reason when it gives no picture, and
// how many pages a loaded file gives. The command line and the wizard word the reasons
// themselves (the wizard in the user's language), so the reason is a record, not a text.
#pragma once

#include <cstdint>
#include <string>

namespace im {

class TImageIO;
class TIOParams;

struct TImLoadFailure {
    enum class TKind {
        None,
        SystemError,      // the file cannot be opened or looked at: SystemError holds errno
        Folder,           // the name is a folder
        NoExtension,      // the name has no extension, so no reader is chosen
        UnknownExtension, // no reader lists Extension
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

// Loads `file_name` (image `index` of it when that is 1 or more) into the component's bitmap.
// False with the reason in `failure`; never raises the file-open error.
[[nodiscard]] bool LoadPictureFile(TImageIO& io, const std::string& file_name, std::int32_t index,
                                   TImLoadFailure& failure);

// True for the file types whose every image is a page: TIFF, GIF and DCX.
bool IsMultiPageType(std::int32_t file_type);

// The pages the file just loaded into `params` gives: ImageCount for a multi-page type, else 1.
std::int32_t LoadedPageCount(const TIOParams& params);

} // namespace im
