// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/page_encoding.h"

namespace im {

TImJpegSettings JpegSettingsOf(const TIOParams& params) {
    TImJpegSettings jpeg;
    jpeg.Quality = params.JpegQuality;
    jpeg.DctMethod = params.JpegDctMethod;
    jpeg.ChromaSampling = params.JpegChromaSampling;
    // Any nonzero byte option becomes true.
    jpeg.OptimalHuffman = params.JpegOptimalHuffman != 0;
    jpeg.Smoothing = params.JpegSmoothing;
    jpeg.Progressive = params.JpegProgressive != 0;
    return jpeg;
}

TImPageEncoding PageEncodingOf(const TIOParams& params, TImDocumentKind kind) {
    TImPageEncoding encoding;
    const bool pdf = kind == TImDocumentKind::Pdf;
    // A PDF page reads the Pdf fields; any other kind reads the Ps fields.
    encoding.Compression =
        pdf ? PdfCompressionOf(params.PdfCompression) : PsCompressionOf(params.PsCompression);
    encoding.ExactColours = (pdf ? params.PdfExactColours : params.PsExactColours) != 0;
    encoding.Jpeg = JpegSettingsOf(params);
    encoding.Lzw = params.LzwCompressor;
    encoding.JpegColorSpace = params.JpegColorSpace;
    encoding.DpiX = params.DpiX();
    encoding.DpiY = params.DpiY();
    // Markers is a span over params.JpegMarkers, so growing or clearing that vector while the
    // encoding is in use leaves the span dangling.
    encoding.Markers = params.JpegMarkers;
    // The profile stays null when it is missing, empty or already applied, so a page never embeds
    // a profile its pixels were already converted through.
    if (params.InputProfile && !params.InputProfile->IsEmpty() && !params.InputProfileApplied) {
        encoding.Profile = params.InputProfile.get();
    }
    return encoding;
}

} // namespace im
