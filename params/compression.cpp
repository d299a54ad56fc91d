// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/compression.h"

#include "bitmap/bitmap.h"

#include <array>

namespace im {

namespace {

// Indexed by TImCompression.
constexpr std::array<std::uint8_t, 9> kPdfValues{0, 1, 3, 2, 4, 5, 6, 7, 8};
// The PsCompression number for Automatic, shared by PsCompressionValue and PsCompressionOf so that
// the two convert it back and forth alike.
constexpr std::uint8_t kPsAutomatic = 7;

// Whether packed indices and their palette are fewer bytes than the direct pixels.
bool PalettePays(const TImColourCensus& census, std::int64_t width, std::int64_t height) {
    const auto colours = static_cast<std::int64_t>(census.Palette.size());
    // "<" and ">" around two hex digits a sample.
    const std::int64_t palette = 6 * colours + 2;
    // Each row of indices is padded to whole bytes before it is multiplied by the rows, so a
    // narrow picture pays for its padding in every row.
    const std::int64_t indices = (width * PaletteBits(census.Palette.size()) + 7) / 8 * height;
    const std::int64_t direct = width * height * (census.Gray ? 1 : 3);
    return palette + indices < direct;
}

} // namespace

std::uint8_t PdfCompressionValue(TImCompression compression) {
    // The enum's order differs from the documented numbers, so the table translates: FaxGroup3,
    // index 2, gives 3, and FaxGroup4, index 3, gives 2.
    return kPdfValues[static_cast<std::size_t>(compression)];
}

TImCompression PdfCompressionOf(std::uint8_t value) {
    // A linear search of the same table: 2 finds index 3, FaxGroup4. A value absent from it, such
    // as 9, falls through to None.
    for (std::size_t i = 0; i < kPdfValues.size(); ++i) {
        if (kPdfValues[i] == value) { return static_cast<TImCompression>(i); }
    }
    return TImCompression::None;
}

std::optional<std::uint8_t> PsCompressionValue(TImCompression compression) {
    switch (compression) {
    case TImCompression::RunLength:
        return 0;
    case TImCompression::FaxGroup4:
        return 1;
    case TImCompression::FaxGroup3:
        return 2;
    case TImCompression::Jpeg:
        return 3;
    case TImCompression::Automatic:
        return kPsAutomatic;
    // The compressions PostScript lacks reach the nullopt below.
    case TImCompression::None:
    case TImCompression::Lzw:
    case TImCompression::Flate:
    case TImCompression::Jbig2:
        break;
    }
    return std::nullopt;
}

TImCompression PsCompressionOf(std::uint8_t value) {
    switch (value) {
    case 0:
        return TImCompression::RunLength;
    case 1:
        return TImCompression::FaxGroup4;
    case 2:
        return TImCompression::FaxGroup3;
    case 3:
        return TImCompression::Jpeg;
    case kPsAutomatic:
        return TImCompression::Automatic;
    // Values 4 to 6 and above 7 read as None.
    default:
        return TImCompression::None;
    }
}

TImCompressionChoice ChooseCompression(TImBitmap& bitmap, TImCompression asked, bool exact_colours,
                                       TImDocumentKind kind) {
    TImCompressionChoice choice;
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    const bool automatic = asked == TImCompression::Automatic;
    const bool pdf = kind == TImDocumentKind::Pdf;
    // Automatic needs the census to tell drawings from photographs, so it always works in exact
    // colours.
    choice.ExactColours = exact_colours || automatic;
    // A 1-bit page takes no census: its Census stays as constructed.
    if (!one_bit && choice.ExactColours) {
        const bool palette = automatic || (pdf && asked == TImCompression::Flate);
        // Up to 256 colours only where a palette could be written or a drawing must be told; 0
        // asks for the gray test alone.
        choice.Census = TakeColourCensus(bitmap, palette ? 256 : 0);
    }
    choice.Compression = asked;
    if (automatic) {
        if (one_bit) {
            choice.Compression = TImCompression::FaxGroup4;
        } else if (IsDrawing(choice.Census)) {
            choice.Compression = pdf ? TImCompression::Flate : TImCompression::RunLength;
        } else {
            choice.Compression = TImCompression::Jpeg;
        }
    }
    // JPEG is not offered for 1-bit pages: they take Group 3.
    if (one_bit && choice.Compression == TImCompression::Jpeg) {
        choice.Compression = TImCompression::FaxGroup3;
    }
    // PostScript has no JBIG2 filter, so it falls back to the other lossless fax coding.
    if (!pdf && choice.Compression == TImCompression::Jbig2) {
        choice.Compression = TImCompression::FaxGroup4;
    }
    const TImColourCensus& census = choice.Census;
    // A gray palette of more than 16 colours stays gray rather than indexed, and an empty palette
    // keeps the page direct.
    choice.Indexed = pdf && choice.Compression == TImCompression::Flate &&
                     !census.Palette.empty() && (!census.Gray || census.Palette.size() <= 16) &&
                     PalettePays(census, bitmap.GetWidth(), bitmap.GetHeight());
    return choice;
}

} // namespace im
