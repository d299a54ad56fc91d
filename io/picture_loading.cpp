#include "io/picture_loading.h"

#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "io/image_io.h"
#include "params/io_params.h"
#include "readers/file_formats.h"

#include <cerrno>
#include <sys/stat.h>

namespace im {

bool LoadPictureFile(TImageIO& io, const std::string& file_name, std::int32_t index,
                     TImLoadFailure& failure) {
    using TKind = TImLoadFailure::TKind;
    failure = TImLoadFailure{};
    struct stat info {};
    if (::stat(file_name.c_str(), &info) != 0) {
        failure.Kind = TKind::SystemError;
        failure.SystemError = errno;
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        failure.Kind = TKind::Folder;
        return false;
    }
    const std::string extension = LoadExtension(file_name);
    const TImFileFormatInfo* entry = FindFileFormat(extension);
    if (entry == nullptr) {
        failure.Kind = extension.empty() ? TKind::NoExtension : TKind::UnknownExtension;
        failure.Extension = extension;
        return false;
    }
    failure.FormatName = entry->DisplayName;
    if (!entry->Readable) {
        failure.Kind = TKind::NotReadable;
        return false;
    }
    ClearRefusedPictureSize();
    try {
        if (io.LoadImageFile(file_name, index)) { return true; }
    } catch (const EImFileError& error) {
        failure.Kind = TKind::SystemError;
        failure.SystemError = error.SystemError() != 0 ? error.SystemError() : EIO;
        return false;
    }
    const TImPictureSize refused = RefusedPictureSize();
    if (refused.Width > 0) {
        failure.Kind = TKind::TooLarge;
        failure.Width = refused.Width;
        failure.Height = refused.Height;
        failure.PixelLimit = GlobalSettings().MaxImagePixels;
    } else {
        failure.Kind = TKind::Damaged;
    }
    return false;
}

bool IsMultiPageType(std::int32_t file_type) {
    return file_type == kFileTypeTiff || file_type == kFileTypeGif || file_type == kFileTypeDcx;
}

std::int32_t LoadedPageCount(const TIOParams& params) {
    return IsMultiPageType(params.FileType) && params.ImageCount > 1 ? params.ImageCount : 1;
}

} // namespace im
