// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_page.h"

#include "jpeg/jpeg_codec.h"
#include "jpeg/jpeg_markers.h"
#include "jpeg/jpeg_write_settings.h"

#include <algorithm>
#include <iterator>

namespace im {

namespace {

constexpr std::uint8_t kJpegGray = 1;
constexpr std::uint8_t kJpegYCbCr = 2;
constexpr std::uint8_t kJpegCmyk = 3;
constexpr std::uint8_t kJpegYcck = 4;
constexpr std::uint8_t kApp2 = 0xE2;

// An ICC profile is carried as APP2 segments whose data begins with "ICC_PROFILE". Any such chunk
// is treated as a piece of the picture's profile.
bool IsIccChunk(const TImJpegMarker& marker) {
    return marker.Marker == kApp2 && StartsWith(marker.Data, "ICC_PROFILE");
}

} // namespace

std::int32_t JpegPageComponents(std::uint8_t color_space) {
    // Only gray (1) gives one component. Every other value, whether YCbCr (2), RGB or anything
    // else, gives 3.
    return color_space == kJpegGray ? 1 : 3;
}

std::uint8_t JpegPageColorSpace(const TImPageEncoding& encoding, bool gray) {
    if (gray) { return kJpegGray; }
    const std::uint8_t asked = encoding.JpegColorSpace;
    // `gray` wins over the picture's own space. CMYK (3) and YCCK (4) are mapped to YCbCr (2), and
    // any other value, for example 2, passes through unchanged.
    return asked == kJpegCmyk || asked == kJpegYcck ? kJpegYCbCr : asked;
}

const TImICC* JpegPageProfile(const TImPageEncoding& encoding, bool gray) {
    const TImICC* profile = encoding.Profile;
    if (profile == nullptr || profile->IsEmpty()) { return nullptr; }
    // The wanted profile follows the page's component count, not the picture's. A CMYK picture
    // gets a YCbCr page, so it wants an RGB profile, and its CMYK profile fails the comparison
    // below.
    const std::uint32_t wanted =
        JpegPageComponents(JpegPageColorSpace(encoding, gray)) == 1 ? kIccGrayData : kIccRgbData;
    return profile->DataColourSpace() == wanted ? profile : nullptr;
}

std::vector<TImJpegMarker> JpegPageSegments(const TImPageEncoding& encoding, bool gray) {
    std::vector<TImJpegMarker> segments;
    segments.reserve(encoding.Markers.size());
    // Every ICC chunk is dropped, even when the profile is kept. RebuildIccMarkers then adds
    // chunks built from the profile's bytes, so the old chunks and the new ones never appear
    // together.
    std::copy_if(encoding.Markers.begin(), encoding.Markers.end(), std::back_inserter(segments),
                 [](const TImJpegMarker& marker) { return !IsIccChunk(marker); });
    if (const TImICC* profile = JpegPageProfile(encoding, gray)) {
        RebuildIccMarkers(segments, profile->Bytes());
    }
    // Sorting comes after the rebuild, so the appended ICC chunks also land in writing order.
    SortJpegMarkers(segments);
    return segments;
}

std::int32_t WriteJpegPage(TImStream& stream, TImBitmap& bitmap, const TImPageEncoding& encoding,
                           bool gray, IOProgress& progress) {
    // The colour space is computed once. It feeds both the write settings and the returned
    // component count, so the count always describes the data actually written.
    const std::uint8_t color_space = JpegPageColorSpace(encoding, gray);
    WriteJpegPixels(stream, bitmap,
                    JpegWriteSettings(encoding.Jpeg, color_space, encoding.DpiX, encoding.DpiY),
                    JpegPageSegments(encoding, gray), progress);
    return JpegPageComponents(color_space);
}

const TImICC* JpegPageProfile(const TIOParams& params) {
    // This overload passes no `gray` argument, so the default false applies: the page keeps the
    // picture's colour space, or YCbCr for CMYK and YCCK.
    return JpegPageProfile(PageEncodingOf(params, TImDocumentKind::Pdf));
}

void WriteJpegPageStream(TImStream& stream, TImBitmap& bitmap, const TIOParams& params,
                         IOProgress& progress) {
    (void)WriteJpegPage(stream, bitmap, PageEncodingOf(params, TImDocumentKind::Pdf), false,
                        progress);
}

} // namespace im
