// SPDX-License-Identifier: GPL-3.0-or-later
// What a JPEG file must be for a document page to carry its bytes unchanged behind a DCTDecode
// filter: baseline, extended or progressive Huffman coding of 8-bit samples, with one gray
// component or three components whose colour coding every DCT decoder agrees on.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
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
    // Where the entropy-coded data of the first scan start: the byte after its header.
    std::int64_t ScanOffset = 0;
    // The fewest bytes of entropy-coded data the picture's blocks can take: every 8 × 8 block of
    // every component costs at least two bits in a sequential Huffman picture (a DC difference
    // and an end of block, each at least one bit). 0 for a progressive one, whose end-of-band
    // runs may cover thousands of blocks in a few bits.
    std::int64_t MinimumScanBytes = 0;
};

// Reads the segments of `bytes` up to the first scan. Nothing when the data are no such JPEG:
// no SOI at the first byte, a frame other than SOF0, SOF1 or SOF2 (lossless, arithmetic or
// hierarchical coding), a precision other than 8 bits, 2 or 4 components (CMYK, YCCK), three
// components that a DCT decoder would read as YCbCr while the file means RGB (no Adobe segment,
// no JFIF segment and the component identifiers "R", "G", "B"), a height of 0 (given later by a
// DNL segment), or segments that run past the end.
std::optional<TImJpegFileInfo> InspectPassThroughJpeg(std::span<const std::uint8_t> bytes);

// Whether a JPEG file of `file_size` bytes that InspectPassThroughJpeg described as `info` may
// go into a document as it is, beyond what its segments say: its picture within the readers'
// pixel limit (GlobalSettings' MaxImagePixels), its last bytes `tail` the end-of-image marker,
// and at least MinimumScanBytes between the scan header and that marker. A file of a few hundred
// bytes that declares 65,500 × 65,500 pixels, or one cut short, fails and is decoded instead.
bool IsCompleteKeptJpeg(const TImJpegFileInfo& info, std::int64_t file_size,
                        std::span<const std::uint8_t> tail);

// The description of the whole JPEG file `bytes` when a document page can carry it unchanged
// (InspectPassThroughJpeg and IsCompleteKeptJpeg), else nothing.
std::optional<TImJpegFileInfo> InspectKeptJpeg(std::span<const std::uint8_t> bytes);

// True when an EXIF orientation value means the picture is stored upright: 1, and every value
// outside 2 to 8 (missing or invalid values are upright, never an error).
bool IsUprightOrientation(std::int32_t orientation);

} // namespace im
