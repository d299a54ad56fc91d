// SPDX-License-Identifier: GPL-3.0-or-later
// A JPEG file made into a JPEG page in the coefficient domain, as the command line does by
// default: the page carries what the pixel path's page carries (resolution, metadata segments,
// profile, the picture turned upright), without decoding the pixels.
#pragma once

#include "jpeg/jpeg_file_info.h"
#include "params/page_encoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace im {

class TImJpegBlockStore;

struct TImReencodedJpeg {
    std::vector<std::uint8_t> Bytes; // the page's JPEG stream
    TImJpegFileInfo Info;            // what InspectPassThroughJpeg says of it
};

// The page stream of the JPEG file `path` (a file the loader gives to the JPEG reader) with the
// JPEG settings `jpeg` of the pixel path's write, read as the loader reads it with
// AutoAdjustOrientation `auto_orient`: the picture's own resolution, segments and profile go with
// it as they go with a page encoded from its pixels. Huffman tables are optimised when `optimize`
// is set; the coefficients are read into `blocks` when there is one. Nothing where the pixel path
// must make the page: another file type, an unreadable or damaged file, a profile the reader
// would apply to the pixels, and every case TranscodeJpegPageStream refuses.
std::optional<TImReencodedJpeg> ReencodeJpegFile(const std::string& path,
                                                 const TImJpegSettings& jpeg, bool auto_orient,
                                                 bool optimize,
                                                 TImJpegBlockStore* blocks = nullptr);

} // namespace im
