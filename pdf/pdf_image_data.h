// The pixel data of one page's image XObject: which bytes go into the stream and which entries
// describe them, chosen by the page's pixel format and the PdfCompression parameter.
#pragma once

#include "pdf/pdf_objects.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace im {

class TImBitmap;
class TIOParams;
class IOProgress;

struct TImPdfImageData {
    TImDataBlock Bytes;
    // The entries that follow "Length" in the image dictionary, in order: "Filter" and
    // "DecodeParms" when the data are encoded, then "ColorSpace" and "BitsPerComponent".
    std::vector<std::pair<std::string, std::unique_ptr<TImPDFObject>>> Entries;
    // What the image got, for people: "Group 4, black and white", "Flate, 12 colours",
    // "JPEG, gray", "JPEG, colour".
    std::string Description;
};

// Encodes the rows of a pf1g or pf24RGB bitmap (at least 1 × 1) as PdfCompression asks:
//   1-bit page: 1 run-length over the whole block ("Filter" [/RunLengthDecode ]), 2 Group 4,
//     3 Group 3 (CCITTFaxDecode with K -1 or 1, BlackIs1 true and the other decode parameters),
//     4 Group 3 as well (PdfCompression becomes 3), 5 LZW, 6 Group 4, which is smaller than
//     Flate for such pages;
//   colour page: 4 JPEG (DCTDecode; DeviceGray when JpegColorSpace is 1, the stream then having
//     one component), 5 LZW, 6 Flate with PNG predictors (FlateDecode, Predictor 15); 1, 2 and
//     3 raw rows;
//   7: chosen for the page, and PdfCompression becomes the choice: Group 4 for a 1-bit page,
//     Flate for a drawing (at most 256 colours, or at most 64 levels of gray), JPEG otherwise;
//     PdfExactColours becomes 1;
//   0 and anything above 7: raw rows.
// Colour pixels are written red, green, blue. With PdfExactColours 1, a picture whose pixels are
// all gray is written as one gray byte a pixel (DeviceGray) in every compression (JPEG: a
// one-component stream, JpegColorSpace becomes 1), and under Flate a picture of at most 256
// colours (at most 16 when they are all gray) as packed indices ([/Indexed /DeviceRGB n
// <palette>], 1, 2, 4 or 8 bits a pixel, the palette in ascending colour order).
// Without an LZW compressor in `params`, an LZW page goes out raw and PdfCompression becomes 0,
// so no page carries a filter its data do not match.
// Encoders that meet trouble set the abort flag; the data produced so far are still returned.
TImPdfImageData EncodePdfImageData(TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

// Uncompressed rows, top row first: ceil(width / 8) bytes per row for pf1g (bits beyond the
// width as stored), 3 × width bytes per row for pf24RGB with each pixel turned to red, green,
// blue.
TImDataBlock RawPdfImageRows(TImBitmap& bitmap);

} // namespace im
