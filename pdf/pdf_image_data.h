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
};

// Encodes the rows of a pf1g or pf24RGB bitmap (at least 1 × 1) as PdfCompression asks.
// Colour pixels are written red, green, blue. Rewrites PdfCompression in `params` when the page
// is written in another form than the one asked for: to 0 when the data go out uncompressed
// because no encoder for that form is available, so that no page ever carries a filter its
// data do not match.
TImPdfImageData EncodePdfImageData(TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

// Uncompressed rows, top row first: ceil(width / 8) bytes per row for pf1g (bits beyond the
// width as stored), 3 × width bytes per row for pf24RGB with each pixel turned to red, green,
// blue.
TImDataBlock RawPdfImageRows(TImBitmap& bitmap);

} // namespace im
