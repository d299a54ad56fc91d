// SPDX-License-Identifier: GPL-3.0-or-later
// The pixel data of one page's image XObject: which bytes go into the stream and which entries
// describe them, chosen by the page's pixel format and its encoding.
#pragma once

#include "params/page_encoding.h"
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
    // The compression chosen for the page (ChooseCompression), and the one its data are in:
    // None for raw rows (a colour page asked to be run-length or fax, LZW without a compressor).
    TImCompression Chosen = TImCompression::None;
    TImCompression Written = TImCompression::None;
};

// Encodes the rows of a pf1g or pf24RGB bitmap (at least 1 × 1) as the encoding asks, after
// ChooseCompression:
//   1-bit page: run-length over the whole block ("Filter" [/RunLengthDecode ]), Group 4,
//     Group 3 (CCITTFaxDecode with K -1 or 1, BlackIs1 true and the other decode parameters),
//     JPEG as Group 3, LZW, Flate as Group 4, which is smaller than Flate for such pages, JBIG2
//     (JBIG2Decode, lossless generic region), and under Automatic the smaller of Group 4 and
//     JBIG2;
//   colour page: JPEG (DCTDecode; DeviceGray when the picture's JpegColorSpace is 1, the stream
//     then having one component), LZW, Flate with PNG predictors (FlateDecode, Predictor 15);
//     run-length and fax as raw rows;
//   None: raw rows.
// Colour pixels are written red, green, blue. In exact colours, a picture whose pixels are all
// gray is written as one gray byte a pixel (DeviceGray) in every compression (JPEG: a
// one-component stream), and under Flate an indexed picture (TImCompressionChoice::Indexed) as
// packed indices ([/Indexed /DeviceRGB n <palette>], 1, 2, 4 or 8 bits a pixel, the palette in
// ascending colour order). A picture in an RGB profile (the bitmap's InputProfile, else the
// encoding's Profile) stays RGB when its pixels are all gray: DeviceGray would show them in
// other tones than the profile's grays. An indexed picture of grays in a gray profile has a
// palette of one gray byte a colour over DeviceGray, which that profile can then describe.
// Without an LZW compressor an LZW page goes out raw, so no page carries a filter its data do
// not match.
// Encoders that meet trouble set the abort flag; the data produced so far are still returned.
TImPdfImageData EncodePdfImageData(TImBitmap& bitmap, const TImPageEncoding& encoding,
                                   IOProgress& progress);

// The same for the encoding of the record (PageEncodingOf; PdfCompression 7 chooses), which then
// keeps what was chosen as the writer's record documents it: PdfCompression becomes the choice
// (a 1-bit page asked for JPEG keeps 3, an LZW page without a compressor 0) and, under 7,
// PdfExactColours becomes 1.
TImPdfImageData EncodePdfImageData(TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

// What the record-taking forms keep in the record after a page asked to be `asked` was chosen
// `chosen` and written `written` (see above).
void KeepPdfChoice(TIOParams& params, TImCompression asked, TImCompression chosen,
                   TImCompression written);

// The number of colour components an ICC profile must describe to be the colour space of the
// complete image dictionary `image`: 3 for an 8-bit DeviceRGB image and for an indexed image over
// DeviceRGB (whatever its bits an index), 1 for an 8-bit DeviceGray image and for an indexed one
// over DeviceGray, 0 for any other (1-bit pages).
std::int32_t DeclaredComponents(const TImPDFDictionaryObject& image);

// Puts `image`'s colours in the ICC profile stream object `profile`: its device colour space, or
// the base of its indexed one, becomes [/ICCBased profile 0 R]. Only for an image whose
// DeclaredComponents are the profile's.
void DeclareProfile(TImPDFDictionaryObject& image, std::int32_t profile);

// Uncompressed rows, top row first: ceil(width / 8) bytes per row for pf1g (bits beyond the
// width as stored), 3 × width bytes per row for pf24RGB with each pixel turned to red, green,
// blue.
TImDataBlock RawPdfImageRows(TImBitmap& bitmap);

} // namespace im
