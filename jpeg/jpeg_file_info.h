// What a JPEG file must be for a document page to carry its bytes unchanged behind a DCTDecode
// filter: baseline, extended or progressive Huffman coding of 8-bit samples, with one gray
// component or three components whose colour coding every DCT decoder agrees on.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace im {

struct TImJpegFileInfo {
    std::int32_t Width = 0;      // from the frame header
    std::int32_t Height = 0;     // from the frame header (never 0: such files are not accepted)
    std::int32_t Components = 0; // 1 or 3
    bool Progressive = false;
    // The EXIF orientation (1 to 8 as stored, any other value as well); 0 without one.
    std::int32_t ExifOrientation = 0;
    // The resolution the JPEG reader would give the picture (the JFIF density in dots per inch,
    // or the EXIF resolution when the density gives only the aspect 1:1); 0 when the file
    // names none.
    std::int32_t DpiX = 0;
    std::int32_t DpiY = 0;
};

// Reads the segments of `bytes` up to the first scan. Nothing when the data are no such JPEG:
// no SOI at the first byte, a frame other than SOF0, SOF1 or SOF2 (lossless, arithmetic or
// hierarchical coding), a precision other than 8 bits, 2 or 4 components (CMYK, YCCK), three
// components that a DCT decoder would read as YCbCr while the file means RGB (no Adobe segment,
// no JFIF segment and the component identifiers "R", "G", "B"), a height of 0 (given later by a
// DNL segment), or segments that run past the end.
std::optional<TImJpegFileInfo> InspectPassThroughJpeg(const std::vector<std::uint8_t>& bytes);

// True when an EXIF orientation value means the picture is stored upright: 1, and every value
// outside 2 to 8 (missing or invalid values are upright, never an error).
bool IsUprightOrientation(std::int32_t orientation);

} // namespace im
