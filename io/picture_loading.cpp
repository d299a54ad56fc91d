// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/picture_loading.h"

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "io/image_io.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "readers/file_formats.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace im {

namespace {

// The format of `file_name` when this build reads it; else nothing, with the reason.
const TImFileFormatInfo* ReadableFormat(const std::string& file_name, TImLoadFailure& failure) {
    using TKind = TImLoadFailure::TKind;
    // Cleared first, so no field of an earlier failure is left for DescribeLoadFailure.
    failure = TImLoadFailure{};
    struct stat info {};
    if (::stat(file_name.c_str(), &info) != 0) {
        failure.Kind = TKind::SystemError;
        // errno is taken right after stat; it is the number DescribeLoadFailure turns into text.
        failure.SystemError = errno;
        return nullptr;
    }
    if (S_ISDIR(info.st_mode)) {
        failure.Kind = TKind::Folder;
        return nullptr;
    }
    const TImFileFormatInfo* format = RecognizePictureFile(file_name);
    if (format == nullptr) {
        failure.Extension = LoadExtension(file_name);
        // The kind depends only on whether the name has an extension.
        failure.Kind = failure.Extension.empty() ? TKind::NoExtension : TKind::UnknownExtension;
        return nullptr;
    }
    // Named before the readability check, so both the NotReadable and a later Damaged message can
    // name the format.
    failure.FormatName = format->DisplayName;
    if (!format->Readable) {
        failure.Kind = TKind::NotReadable;
        return nullptr;
    }
    return format;
}

// Why a readable file gave no picture: too large when a reader refused its size on this thread
// since ClearRefusedPictureSize, else damaged.
void SetReadFailure(TImLoadFailure& failure) {
    using TKind = TImLoadFailure::TKind;
    const TImPictureSize refused = RefusedPictureSize();
    // A refused width above 0 is the sign that a reader turned the size down.
    if (refused.Width > 0) {
        failure.Kind = TKind::TooLarge;
        failure.Width = refused.Width;
        failure.Height = refused.Height;
        failure.PixelLimit = GlobalSettings().MaxImagePixels;
    } else {
        failure.Kind = TKind::Damaged;
    }
}

void SetSystemError(TImLoadFailure& failure, const EImFileError& error) {
    failure.Kind = TImLoadFailure::TKind::SystemError;
    // An error without a number is reported as EIO, so the text always names a real failure.
    failure.SystemError = error.SystemError() != 0 ? error.SystemError() : EIO;
}

} // namespace

const TImFileFormatInfo* RecognizePictureFile(const std::string& file_name) {
    std::uint8_t head[kSignatureBytes] = {};
    std::size_t got = 0;
    // O_NONBLOCK keeps the open from waiting on a FIFO. Only a regular file's head is read, so a
    // device or pipe gives got 0 and only the extension has anything to tell.
    const TImFileDescriptor fd(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.IsOpen() && ::fstat(fd.Get(), &info) == 0 && S_ISREG(info.st_mode)) {
        const ssize_t read = ::pread(fd.Get(), head, sizeof head, 0);
        // A failed read gives 0 bytes; a short file gives fewer than kSignatureBytes.
        got = read > 0 ? static_cast<std::size_t>(read) : 0;
    }
    return RecognizeFileFormat(std::span<const std::uint8_t>(head, got), LoadExtension(file_name));
}

void FillMissingDpi(TIOParams& params) {
    const std::int32_t fallback = GlobalSettings().DefaultDpi;
    // A resolution under 2 (0 or 1) is replaced by the default, each axis on its own.
    if (params.DpiX() < 2) { params.SetDpiX(fallback); }
    if (params.DpiY() < 2) { params.SetDpiY(fallback); }
}

bool ReadPicture(TImStream& input, const TImFileFormatInfo& format, TImBitmap& bitmap,
                 TIOParams& params, IOProgress& progress) {
    bool read = false;
    if (format.ReadFunction != nullptr) {
        // A reader that reports success after the progress was aborted still counts as a failure.
        read = format.ReadFunction(input, bitmap, params, progress) && !progress.Aborted();
    }
    if (!read) { progress.Abort(); }
    // The DPI fallback and FileType are set whether or not the read succeeded.
    FillMissingDpi(params);
    params.FileType = format.FileType;
    return read;
}

bool LoadPicture(const std::string& file_name, std::int32_t index, TImBitmap& bitmap,
                 TIOParams& params, TImLoadFailure& failure) {
    const TImFileFormatInfo* format = ReadableFormat(file_name, failure);
    if (format == nullptr) { return false; }
    // Cleared right before reading, so SetReadFailure sees only a size refused for this file.
    ClearRefusedPictureSize();
    params.ResetImageInfo();
    params.ImageIndex = index;
    try {
        const std::unique_ptr<TImNamedFileStream> file = TImNamedFileStream::OpenRead(file_name);
        TImBufferedReadStream input(*file);
        IOProgress progress;
        bitmap.RemoveAlphaChannel(false, 0);
        const bool read = ReadPicture(input, *format, bitmap, params, progress);
        params.FileName = file_name;
        // A false read leaves the try block and is classed by SetReadFailure below.
        if (read) { return true; }
    } catch (const EImFileError& error) {
        // A file error from opening or reading is reported as a system error, not as damage.
        SetSystemError(failure, error);
        return false;
    }
    SetReadFailure(failure);
    return false;
}

bool LoadPictureFile(TImageIO& io, const std::string& file_name, std::int32_t index,
                     TImLoadFailure& failure) {
    // Only the format check is used here; io does the loading itself.
    if (ReadableFormat(file_name, failure) == nullptr) { return false; }
    ClearRefusedPictureSize();
    try {
        if (io.LoadImageFile(file_name, index)) { return true; }
    } catch (const EImFileError& error) {
        SetSystemError(failure, error);
        return false;
    }
    SetReadFailure(failure);
    return false;
}

std::string DescribeLoadFailure(const TImLoadFailure& failure) {
    using TKind = TImLoadFailure::TKind;
    switch (failure.Kind) {
    case TKind::None:
    // None falls through to the system error's text for whatever number it holds.
    case TKind::SystemError:
        return std::strerror(failure.SystemError);
    case TKind::Folder:
        return "is a folder, not a picture";
    case TKind::NoExtension:
        return "unknown format (the name has no extension)";
    case TKind::UnknownExtension:
        return "unknown format (no reader for \"" + failure.Extension + "\")";
    case TKind::NotReadable:
        return "this program does not read " + failure.FormatName + " files";
    case TKind::TooLarge:
        return "picture too large (" + std::to_string(failure.Width) + " x " +
               std::to_string(failure.Height) + " pixels; the limit is " +
               std::to_string(failure.PixelLimit) + " pixels)";
    case TKind::Damaged:
        return "damaged data or not a " + failure.FormatName + " file";
    }
    // Reached only with a Kind outside the listed values, and gives empty text.
    return {};
}

std::int32_t LoadedPageCount(const TIOParams& params) {
    const TImFileFormatInfo* format = FindFileFormatByType(params.FileType);
    // More than one page only for a multi-page format with ImageCount above 1; a FileType with no
    // known format gives 1.
    return format != nullptr && format->MultiPage && params.ImageCount > 1 ? params.ImageCount : 1;
}

} // namespace im
