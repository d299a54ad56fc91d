// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_write_settings.h"

#include "bitmap/global_settings.h"
#include "jpeg/jpeg_markers.h"

#include <algorithm>

namespace im {

namespace {

// Compared with each segment's Marker byte in WriteJpegSegmentList.
constexpr std::uint8_t kApp14 = 0xEE;

// A JFIF density field holds 16 bits.
UINT16 DensityField(std::int32_t dpi) {
    // A resolution of 0 takes the global default, and the result is clamped to 1..65,535, so a
    // negative value or a zero default becomes 1 and 100,000 becomes 65,535.
    const std::int32_t value = dpi == 0 ? GlobalSettings().DefaultDpi : dpi;
    return static_cast<UINT16>(std::clamp(value, 1, 65535));
}

// JpegColorSpace codes 1 to 4 map to their spaces; 0 and every code above 4 give RGB.
J_COLOR_SPACE FileSpace(std::uint8_t jpeg_color_space) {
    switch (jpeg_color_space) {
    case 1:
        return JCS_GRAYSCALE;
    case 2:
        return JCS_YCbCr;
    case 3:
        return JCS_CMYK;
    case 4:
        return JCS_YCCK;
    default:
        return JCS_RGB;
    }
}

} // namespace

J_DCT_METHOD JpegDctMethod(std::uint8_t value) {
    switch (value) {
    case 1:
        return JDCT_IFAST;
    case 2:
        return JDCT_FLOAT;
    default:
        return JDCT_ISLOW;
    }
}

TJpegWriteSettings JpegWriteSettings(const TImJpegSettings& jpeg, std::uint8_t color_space,
                                     std::int32_t dpi_x, std::int32_t dpi_y) {
    TJpegWriteSettings settings;
    settings.FileSpace = FileSpace(color_space);
    settings.XDensity = DensityField(dpi_x);
    settings.YDensity = DensityField(dpi_y);
    settings.DctMethod = JpegDctMethod(jpeg.DctMethod);
    settings.Optimize = jpeg.OptimalHuffman;
    // Smoothing is clamped to libjpeg's 0..100 range; quality is passed on as it stands.
    settings.Smoothing = std::clamp(jpeg.Smoothing, 0, 100);
    settings.Quality = jpeg.Quality;
    settings.ChromaSampling = jpeg.ChromaSampling;
    settings.Progressive = jpeg.Progressive;
    return settings;
}

TJpegWriteSettings JpegWriteSettings(const TIOParams& params) {
    return JpegWriteSettings(JpegSettingsOf(params), params.JpegColorSpace, params.DpiX(),
                             params.DpiY());
}

void ApplyJpegWriteSettings(jpeg_compress_struct& info, const TJpegWriteSettings& settings) {
    // Order matters: jpeg_set_defaults resets every field and jpeg_set_colorspace resets the
    // component list, so every setting below must come after both.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, settings.FileSpace);
    // Unit 1 makes the JFIF densities dots per inch.
    info.density_unit = 1;
    info.X_density = settings.XDensity;
    info.Y_density = settings.YDensity;
    info.dct_method = settings.DctMethod;
    info.optimize_coding = settings.Optimize ? TRUE : FALSE;
    info.smoothing_factor = settings.Smoothing;
    // force_baseline TRUE keeps every quantisation entry within 1..255.
    jpeg_set_quality(&info, settings.Quality, TRUE);
    if (settings.FileSpace == JCS_YCbCr) {
        const std::uint8_t chroma = settings.ChromaSampling;
        // Chroma 0 gives luma 2×1 (4:2:2), 1 gives 2×2 (4:2:0) and 2 gives 1×1 (4:4:4); any other
        // value falls to 2×1, as 0 does.
        info.comp_info[0].h_samp_factor = chroma == 2 ? 1 : 2;
        info.comp_info[0].v_samp_factor = chroma == 1 ? 2 : 1;
        for (int c = 1; c < 3; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    }
    // CMYK files carry a JFIF segment besides the library's Adobe segment.
    if (settings.FileSpace == JCS_CMYK) { info.write_JFIF_header = TRUE; }
    // Last, because the scan script it builds follows the components set by the colour space.
    if (settings.Progressive) { jpeg_simple_progression(&info); }
}

void PrepareJpegSegments(TIOParams& params) {
    // The ICC chunks are rebuilt only for a non-empty profile not already applied to the pixels;
    // the segments are sorted either way.
    if (params.InputProfile && !params.InputProfile->IsEmpty() && !params.InputProfileApplied) {
        RebuildIccMarkers(params.JpegMarkers, params.InputProfile->Bytes());
    }
    SortJpegMarkers(params.JpegMarkers);
}

bool WriteJpegSegmentList(TJpegCompressor& jpeg, const std::vector<TImJpegMarker>& segments) {
    for (const TImJpegMarker& entry : segments) {
        if (entry.Marker == kApp14) { continue; }
        const auto size = static_cast<unsigned int>(entry.Data.size());
        // Stops at the first library error, with the earlier segments already written.
        if (!jpeg.Run([&](jpeg_compress_struct& i) {
                jpeg_write_marker(&i, entry.Marker, entry.Data.data(), size);
            })) {
            return false;
        }
    }
    return true;
}

} // namespace im
