// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers/image_readers.h"

#include "jpeg/jpeg_codec.h"

namespace im {

// Decoding and its failures are left to ReadJpegStream; this wrapper only checks the picture index
// and reports the outcome through the progress object.
bool ReadJpeg(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    // JPEG holds only one picture, so any index from 1 upward aborts and fails.
    if (params.ImageIndex >= 1) {
        progress.Abort();
        return false;
    }
    TImJpegReadOptions options;
    options.NativeFormat = params.JpegNativePixelFormat != 0;
    (void)ReadJpegStream(input, bitmap, options, progress, params);
    return !progress.Aborted();
}

} // namespace im
