// SPDX-License-Identifier: GPL-3.0-or-later
// How the pixels of a page are encoded: one name for every layer, from the option parsers to the
// PDF and PostScript encoders. The parameter record and the wizard's tables store the numbers the
// two writers document (PdfCompression, PsCompression); they are turned into this type here and
// nowhere else.
#pragma once

#include "bitmap/color_census.h"

#include <cstdint>
#include <optional>

namespace im {

enum class TImCompression : std::uint8_t {
    None,      // raw rows (PDF only)
    RunLength, // PDF: black-and-white pages; PostScript: every page
    FaxGroup3, // CCITT Group 3, two-dimensional (black-and-white pages)
    FaxGroup4, // CCITT Group 4 (black-and-white pages)
    Jpeg,      // DCT (pages that are not black and white)
    Lzw,       // PDF only
    Flate,     // PDF only, with PNG predictors or a palette
    Automatic, // chosen for each page by ChooseCompression
    Jbig2,     // PDF only: lossless JBIG2 (black-and-white pages)
};

// The two document kinds, where a rule differs between them.
enum class TImDocumentKind : std::uint8_t { Pdf, PostScript };

// PdfCompression: 0 none, 1 run-length, 2 Group 4, 3 Group 3, 4 JPEG, 5 LZW, 6 Flate, 7 chosen
// for each page, 8 JBIG2. Values above 8 are raw rows, as 0.
std::uint8_t PdfCompressionValue(TImCompression compression);
TImCompression PdfCompressionOf(std::uint8_t value);

// PsCompression: 0 run-length, 1 Group 4, 2 Group 3, 3 JPEG, 7 chosen for each page. A
// compression PostScript lacks (none, LZW, Flate, JBIG2) has no value; any other value encodes
// colour pages run-length and black-and-white ones Group 3, as None does.
std::optional<std::uint8_t> PsCompressionValue(TImCompression compression);
TImCompression PsCompressionOf(std::uint8_t value);

// What one page gets, chosen from its picture once for both writers.
struct TImCompressionChoice {
    // Never Automatic: for a 1-bit page Group 4 under Automatic (the PDF writer may still
    // write JBIG2 where it is smaller), Group 3 for JPEG, Group 4 for JBIG2 in PostScript,
    // which has no JBIG2 filter; otherwise
    // the compression asked for, or under Automatic lossless for drawings (IsDrawing: PDF Flate,
    // PostScript run-length) and JPEG for photographs.
    TImCompression Compression = TImCompression::None;
    // The page is written in its exact colours (asked for, or Automatic): gray when its pixels
    // are all gray, indexed when Indexed says so.
    bool ExactColours = false;
    // The census of a colour picture, taken when exact colours need it (up to 256 colours when
    // the page may be indexed or Automatic must tell a drawing, else gray only); empty otherwise.
    TImColourCensus Census;
    // A PDF Flate page in exact colours whose palette (at most 256 colours, at most 16 when they
    // are all gray) costs less than it saves: the palette as the page writes it (six hex digits
    // a colour) and the packed indices together are fewer bytes than the pixels in gray or RGB.
    // 16 × 16 pixels of 255 colours: 1,532 + 256 bytes against 768, so RGB.
    bool Indexed = false;
};

// The choice for `bitmap` (pf1g or pf24RGB) asked to be `asked`, in a document of `kind`. Takes
// the colour census at most once.
TImCompressionChoice ChooseCompression(TImBitmap& bitmap, TImCompression asked, bool exact_colours,
                                       TImDocumentKind kind);

} // namespace im
