// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/jpeg_reencode.h"

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "io/image_io.h"
#include "io/picture_loading.h"
#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_metadata.h"
#include "jpeg/jpeg_transcode.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "readers/file_formats.h"

#include <fcntl.h>

#include <utility>

namespace im {

std::optional<TImReencodedJpeg> ReencodeJpegFile(const std::string& path,
                                                 const TImJpegSettings& jpeg, bool auto_orient,
                                                 bool optimize, TImJpegBlockStore* blocks) {
    const TImFileFormatInfo* format = RecognizePictureFile(path);
    if (format == nullptr || format->FileType != kFileTypeJpeg) { return std::nullopt; }
    TImFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.IsOpen()) { return std::nullopt; }
    TImFileStream file(std::move(fd));
    TImBufferedReadStream input(file);

    // The picture's description, as the loader's read leaves it in a fresh record.
    TIOParams picture;
    picture.AutoAdjustOrientation = auto_orient ? 1 : 0;
    TImBitmap unused;
    IOProgress progress;
    TImJpegReadOptions header;
    header.HeaderOnly = true;
    (void)ReadJpegStream(input, unused, header, progress, picture);
    if (progress.Aborted() || picture.JpegScaleUsed != 1) { return std::nullopt; }
    // A reader that converts the pixels through the profile makes a page of other colours.
    if (GlobalSettings().ApplyEmbeddedProfiles && picture.InputProfile &&
        !picture.InputProfile->IsEmpty()) {
        return std::nullopt;
    }
    FillMissingDpi(picture);
    std::int32_t orientation = 1;
    if (auto_orient) {
        const std::int32_t stored = picture.ExifOrientation;
        if (MarkPictureUpright(picture)) { orientation = stored; }
    }
    TImPageEncoding page = PageEncodingOf(picture, TImDocumentKind::Pdf);
    page.Jpeg = jpeg;

    if (!input.Seek(0)) { return std::nullopt; }
    TImMemoryStream stream(TakeSpareBytes());
    // A page at a lower quality is smaller than its source: the stream never moves as it grows.
    if (const std::int64_t size = file.Size(); size > 0) {
        stream.Reserve(static_cast<std::size_t>(size) + 65536);
    }
    if (!TranscodeJpegPageStream(input, stream, page, orientation, optimize, blocks)) {
        return std::nullopt;
    }
    TImReencodedJpeg result;
    result.Bytes = stream.TakeBytes();
    const std::optional<TImJpegFileInfo> info = InspectPassThroughJpeg(result.Bytes);
    if (!info) { return std::nullopt; }
    result.Info = *info;
    return result;
}

} // namespace im
