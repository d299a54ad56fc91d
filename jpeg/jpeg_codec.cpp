// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_codec.h"

#include "bitmap/bitmap.h"
#include "bitmap/bitmap_turn.h"
#include "bitmap/global_settings.h"
#include "jpeg/jpeg_adobe_rgb.h"
#include "jpeg/jpeg_color.h"
#include "jpeg/jpeg_library.h"
#include "jpeg/jpeg_markers.h"
#include "jpeg/jpeg_metadata.h"
#include "jpeg/jpeg_page_tables.h"
#include "jpeg/jpeg_write_settings.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <lcms2.h>

namespace im {

namespace {

// Marker codes of the APPn segments read or dropped here: APP0 is the JFIF header, APP1 carries
// EXIF, XMP and the annotation, APP2 the ICC profile chunks, and APP13 the IPTC data.
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp2 = 0xE2;
constexpr std::uint8_t kApp13 = 0xED;

// These deleters close lcms profile and transform handles on every return path, early failures
// included.
struct TProfileCloser {
    void operator()(void* profile) const { cmsCloseProfile(profile); }
};
struct TTransformDeleter {
    void operator()(void* transform) const { cmsDeleteTransform(transform); }
};

// Converts blue-green-red rows described by an RGB input profile to sRGB blue-green-red.
class TProfileTransform {
public:
    // False when the profile is unusable or not an RGB profile; nothing is applied then.
    bool Create(const std::vector<std::uint8_t>& profile) {
        // The profiles are needed only while the transform is built. Both close when Create
        // returns, and the transform keeps what it needs.
        const std::unique_ptr<void, TProfileCloser> input(
            cmsOpenProfileFromMem(profile.data(), static_cast<cmsUInt32Number>(profile.size())));
        // Only an RGB input profile fits three-byte rows. A CMYK or gray profile makes Create
        // return false, and the caller reads without a transform.
        if (!input || cmsGetColorSpace(input.get()) != cmsSigRgbData) { return false; }
        const std::unique_ptr<void, TProfileCloser> srgb(cmsCreate_sRGBProfile());
        if (!srgb) { return false; }
        // Both ends are 8-bit blue-green-red, so a decoded row converts straight into the bitmap's
        // row, using the perceptual intent.
        transform_.reset(cmsCreateTransform(input.get(), TYPE_BGR_8, srgb.get(), TYPE_BGR_8,
                                            INTENT_PERCEPTUAL, 0));
        return transform_ != nullptr;
    }
    // Reads `width` pixels of three bytes from source and writes them to target; Create must have
    // returned true first.
    void Convert(const std::uint8_t* source, std::uint8_t* target, std::int32_t width) const {
        cmsDoTransform(transform_.get(), source, target, static_cast<cmsUInt32Number>(width));
    }

private:
    std::unique_ptr<void, TTransformDeleter> transform_;
};

// Brings a private copy of the picture to blue-green-red rows; false when the conversion could
// not obtain storage (the copy is then empty).
bool ConvertToBgr(TImBitmap& bitmap) {
    // The format may not change when storage runs out, so the check after SetPixelFormat decides
    // the result; an empty copy also counts as a failure.
    if (bitmap.GetPixelFormat() != pf24RGB) { bitmap.SetPixelFormat(pf24RGB); }
    return bitmap.GetPixelFormat() == pf24RGB && !bitmap.IsEmpty();
}

// Decodes an EXIF thumbnail on its own, with a parameter record of its own.
std::unique_ptr<TImBitmap> DecodeThumbnail(const std::vector<std::uint8_t>& jpeg) {
    // No thumbnail bytes means no bitmap.
    if (jpeg.empty()) { return nullptr; }
    TImMemoryStream stream;
    // ReadJpegStream reads from the stream's current position, so the stream is rewound after the
    // bytes are written.
    if (!stream.WriteAll(jpeg.data(), static_cast<std::int64_t>(jpeg.size())) || !stream.Seek(0)) {
        return nullptr;
    }
    TIOParams params;
    IOProgress progress;
    TImJpegReadOptions options;
    // The thumbnail is read without its own profile or metadata, so no thumbnail inside it is
    // looked for. It uses a fresh record, so the main picture's params stay as they are.
    options.ReadProfile = false;
    options.ParseMetadata = false;
    auto thumbnail = std::make_unique<TImBitmap>();
    (void)ReadJpegStream(stream, *thumbnail, options, progress, params);
    // An aborted or zero-width decode gives no thumbnail, not an empty one.
    if (progress.Aborted() || thumbnail->GetWidth() < 1) { return nullptr; }
    return thumbnail;
}

// What the saved segments say: EXIF's resolution, orientation and colour, and when `other`
// the IPTC data sets, the XMP text and our annotation. The EXIF thumbnail is decoded only when
// `thumbnail`. True when the picture has an EXIF segment.
bool ParseMetadata(TIOParams& params, const std::optional<TJfifDpi>& jfif, bool other,
                   bool thumbnail) {
    // Each flag keeps the first segment of its kind that parses; later segments of that kind are
    // skipped.
    bool exif = false;
    bool iptc = false;
    bool xmp = false;
    bool annotation = false;
    for (const TImJpegMarker& entry : params.JpegMarkers) {
        // APP13 is tested here, before the APP1 filter below, which then skips it.
        if (entry.Marker == kApp13 && other && !iptc) {
            if (auto records = ReadIptcSegment(entry.Data)) {
                params.IptcRecords = std::move(*records);
                iptc = true;
            }
        }
        if (entry.Marker != kApp1) { continue; }
        // Only the first APP1 segment that is EXIF counts. A later EXIF segment falls through to
        // the XMP and annotation tests.
        if (!exif && IsExifSegment(entry.Data)) {
            exif = true;
            if (const auto values = ReadExifSegment(entry.Data)) {
                ApplyExifValues(*values, params);
                if (thumbnail) { params.ExifThumbnail = DecodeThumbnail(values->Thumbnail); }
            }
            // A resolution of 1 × 1 after the EXIF values are applied is replaced by EXIF's own.
            // Unit 3 (centimetres) scales by 2.54, so 118 per centimetre passes 299.72 to
            // TruncatedDpi. Otherwise the JFIF density, when there is one, is set again so that it
            // is what stays.
            if (params.DpiX() == 1 && params.DpiY() == 1) {
                const double factor = params.ExifResolutionUnit == 3 ? 2.54 : 1.0;
                const double x = params.ExifXResolution;
                const double y = params.ExifYResolution;
                params.SetDpiX(TruncatedDpi(x * factor));
                params.SetDpiY(TruncatedDpi(y * factor));
            } else if (jfif) {
                params.SetDpiX(jfif->X);
                params.SetDpiY(jfif->Y);
            }
            // An EXIF segment is not also tried as XMP or as the annotation.
            continue;
        }
        // Without `other`, only EXIF is of interest.
        if (!other) { continue; }
        if (!xmp) {
            if (auto text = ReadXmpSegment(entry.Data)) {
                params.XmpText = std::move(*text);
                xmp = true;
                // A segment taken as XMP is not also tried as the annotation.
                continue;
            }
        }
        if (!annotation) {
            if (auto bytes = ReadAnnotationSegment(entry.Data)) {
                params.AnnotationData = std::move(*bytes);
                annotation = true;
            }
        }
    }
    // True even when the EXIF segment's values could not be read.
    return exif;
}

// Reads lines into the bitmap: the part of a read that runs between jpeg_start_decompress and
// jpeg_finish_decompress.
struct TScanLoop {
    TJpegDecompressor& Jpeg;
    TImBitmap& Bitmap;
    IOProgress& Progress;
    const TImJpegReadOptions& Options;
    const TProfileTransform* Transform; // profile mode when set
    // The number of lines the caller wants; stopping short of it aborts the progress.
    std::int32_t MaxLines;

    std::int32_t Run() {
        jpeg_decompress_struct& info = Jpeg.Info();
        const auto width = static_cast<std::int32_t>(info.output_width);
        const TImPixelFormat format = Bitmap.GetPixelFormat();
        // The work line holds four bytes per pixel, enough for one CMYK line. A profile conversion
        // uses only its first 3 × width bytes.
        std::vector<std::uint8_t> work(static_cast<std::size_t>(width) * 4);
        // CMYK output for a pf24RGB bitmap, and any profile conversion, are decoded into work
        // first and then written to the row. Otherwise the library writes straight into the
        // bitmap.
        const bool cmyk_to_rgb = info.out_color_space == JCS_CMYK && format == pf24RGB;
        const bool through_work = cmyk_to_rgb || Transform != nullptr;
        std::int32_t y = 0;
        // The loop stops at an abort, the end of the picture, MaxLines or the bitmap's last row,
        // whichever comes first.
        while (!Progress.Aborted() && info.output_scanline < info.output_height && y < MaxLines &&
               y < Bitmap.GetHeight()) {
            std::uint8_t* row = Bitmap.GetRow(y);
            JSAMPROW target = through_work ? work.data() : row;
            JDIMENSION lines = 0;
            // Each library call goes through Jpeg.Run. False means the call did not complete; the
            // lines already stored stay.
            if (!Jpeg.Run([&](jpeg_decompress_struct& i) {
                    lines = jpeg_read_scanlines(&i, &target, 1);
                })) {
                Progress.Abort();
                break;
            }
            // A call that returns no line ends the loop, so it does not keep asking for the same
            // row.
            if (lines == 0) { break; }
            if (Transform != nullptr) {
                Transform->Convert(work.data(), row, width);
            } else if (cmyk_to_rgb) {
                // InvertCmyk flips all 4 × width bytes of the line (0 becomes 255) before the
                // conversion to blue-green-red.
                if (Options.InvertCmyk) {
                    for (std::uint8_t& byte : work) {
                        byte = static_cast<std::uint8_t>(255 - byte);
                    }
                }
                CmykRowToBgr(work.data(), row, width);
            }
            y += static_cast<std::int32_t>(lines);
            Progress.Advance(static_cast<std::int32_t>(lines));
        }
        // A read that ends before MaxLines, such as one of a truncated file, aborts the progress.
        // The lines decoded so far are still returned.
        if (y < MaxLines) { Progress.Abort(); }
        return y;
    }
};

// The pixel format a read allocates.
std::optional<TImPixelFormat> TargetFormat(J_COLOR_SPACE out, bool native) {
    // Without native formats, every read fills pf24RGB. A native read keeps gray as pf8g and CMYK
    // as pfCMYK, and sends colour to pf24RGB; any other space has no format, so DecodePixels
    // aborts.
    if (!native) { return pf24RGB; }
    switch (out) {
    case JCS_GRAYSCALE:
        return pf8g;
    case JCS_CMYK:
        return pfCMYK;
    case JCS_RGB:
    case JCS_EXT_BGR:
    case JCS_YCbCr:
    case JCS_YCCK:
        return pf24RGB;
    default:
        return std::nullopt;
    }
}

// The saved APPn and COM segments in file order, all but the first APP0 (the JFIF header,
// which a write makes anew).
void KeepSegments(const jpeg_decompress_struct& info, TIOParams& params) {
    // The previous picture's segments are dropped first, so the list describes only this file.
    params.JpegMarkers.clear();
    bool first_app0 = true;
    for (jpeg_saved_marker_ptr m = info.marker_list; m != nullptr; m = m->next) {
        // Only the first APP0 is skipped; any later APP0 segment is kept in its place.
        if (m->marker == kApp0 && first_app0) {
            first_app0 = false;
            continue;
        }
        // The bytes are copied because the library's saved markers go away with the decompressor.
        params.JpegMarkers.push_back(
            {static_cast<std::uint8_t>(m->marker),
             std::vector<std::uint8_t>(m->data, m->data + m->data_length)});
    }
}

// What the header says into `params` (colour space, samples, progressive mode, stored size
// and the scale the read takes), and the library's output colour space and DCT method set to
// match. Aborts for a layout that has no pixel format.
void DescribePicture(jpeg_decompress_struct& info, const TImJpegReadOptions& options,
                     TIOParams& params, IOProgress& progress) {
    params.ImageCount = 1;
    params.BitsPerSample = 8;
    // The output starts as the file's own colour space. RGB and YCbCr then become blue-green-red
    // unless RawColor is set, and YCCK becomes CMYK.
    info.out_color_space = info.jpeg_color_space;
    switch (info.jpeg_color_space) {
    case JCS_GRAYSCALE:
        params.JpegColorSpace = 1;
        params.SamplesPerPixel = 1;
        break;
    case JCS_RGB:
        params.JpegColorSpace = 0;
        params.SamplesPerPixel = 3;
        // The library turns the file's red-green-blue into our blue-green-red.
        if (!options.RawColor) { info.out_color_space = JCS_EXT_BGR; }
        break;
    case JCS_YCbCr:
        params.JpegColorSpace = 2;
        params.SamplesPerPixel = 3;
        if (!options.RawColor) { info.out_color_space = JCS_EXT_BGR; }
        break;
    case JCS_CMYK:
        params.JpegColorSpace = 3;
        params.SamplesPerPixel = 4;
        break;
    case JCS_YCCK:
        params.JpegColorSpace = 4;
        params.SamplesPerPixel = 4;
        info.out_color_space = JCS_CMYK;
        break;
    default:
        // Two-component and other unknown layouts have no pixel format.
        progress.Abort();
        break;
    }
    info.dct_method = JpegDctMethod(params.JpegDctMethod);
    params.JpegProgressive = info.progressive_mode ? 1 : 0;
    params.StoredWidth = static_cast<std::int32_t>(info.image_width);
    params.StoredHeight = static_cast<std::int32_t>(info.image_height);
    // The library decodes at scale_num / scale_denom, so a scale of 4 on a 4000 × 3000 picture
    // gives 1000 × 750 output.
    const std::int32_t scale =
        ChooseJpegScale(params.JpegScale, params.ImageWidth, params.ImageHeight, info.image_width,
                        info.image_height);
    info.scale_num = 1;
    info.scale_denom = static_cast<unsigned int>(scale);
    params.JpegScaleUsed = scale;
}

// The scan lines into `bitmap`, through the profile when `profile_mode` and the options allow
// it (`profile_applied` then true); returns the lines stored. Aborts when the library cannot
// start or the bitmap's storage cannot be obtained.
std::int32_t DecodePixels(TJpegDecompressor& jpeg, TImBitmap& bitmap,
                          const TImJpegReadOptions& options, TIOParams& params,
                          IOProgress& progress, bool profile_mode, bool& profile_applied) {
    jpeg_decompress_struct& info = jpeg.Info();
    std::int32_t lines = 0;
    TProfileTransform transform;
    // True for a gray file that is not read natively, so it goes into pf24RGB.
    const bool gray_to_rgb = info.jpeg_color_space == JCS_GRAYSCALE && !options.NativeFormat;
    bool use_transform = false;
    // The transform is tried only for three-sample output, in blue-green-red or unconverted RGB;
    // gray and CMYK output never get it. profile_mode implies that InputProfile is set. If Create
    // fails, use_transform stays false and the read goes on without it.
    if (profile_mode && options.ApplyProfile &&
        (info.out_color_space == JCS_EXT_BGR ||
         (info.out_color_space == JCS_RGB && !options.RawColor))) {
        use_transform = transform.Create(params.InputProfile->Bytes());
    }
    // Gray pictures going into pf24RGB are expanded by the library itself.
    if (gray_to_rgb) { info.out_color_space = JCS_EXT_BGR; }
    const std::optional<TImPixelFormat> format =
        TargetFormat(gray_to_rgb ? JCS_GRAYSCALE : info.out_color_space, options.NativeFormat);
    // jpeg_start_decompress fixes output_width and output_height from the scale. The bitmap is
    // allocated at that size, not at the stored one.
    if (jpeg.Run([](jpeg_decompress_struct& i) { jpeg_start_decompress(&i); })) {
        params.ImageWidth = static_cast<std::int32_t>(info.output_width);
        params.ImageHeight = static_cast<std::int32_t>(info.output_height);
        if (!format || !bitmap.Allocate(params.ImageWidth, params.ImageHeight, *format)) {
            progress.Abort();
        } else {
            const std::int32_t max_lines =
                options.MaxLines < 0 ? bitmap.GetHeight() : options.MaxLines;
            progress.Done = 0;
            // Percent per line: with 750 lines, each one advances the progress by about 0.133.
            progress.Scale = 100.0 / static_cast<double>(info.output_height);
            TScanLoop loop{
                jpeg, bitmap, progress, options, use_transform ? &transform : nullptr, max_lines};
            lines = loop.Run();
            // The profile counts as applied only when a transform was set up and used.
            profile_applied = use_transform;
        }
    } else {
        progress.Abort();
    }
    return lines;
}

// The tables stream when there is one, then the picture's header with its APPn and COM
// segments saved. False when the header cannot be read or declares a picture too large.
bool ReadHeader(TJpegDecompressor& jpeg, TImStream& stream, const TImJpegReadOptions& options,
                IOProgress& progress) {
    const jpeg_decompress_struct& info = jpeg.Info();
    // A separate tables stream is read first, with require_image FALSE, so its tables stay loaded
    // for the picture's header. This is skipped when it is the picture's own stream or only the
    // header is wanted, and its failure is ignored.
    if (options.TablesStream != nullptr && options.TablesStream != &stream && !options.HeaderOnly) {
        jpeg.AttachSource(*options.TablesStream);
        (void)jpeg.Run([](jpeg_decompress_struct& i) { jpeg_read_header(&i, FALSE); });
    }
    jpeg.AttachSource(stream);
    const bool header_read = jpeg.Run([](jpeg_decompress_struct& i) {
        // 0xFFFF bytes is more than any one segment holds, so every COM and APP0..APP15 segment is
        // kept whole for KeepSegments.
        jpeg_save_markers(&i, JPEG_COM, 0xFFFF);
        for (int n = 0; n < 16; ++n) {
            jpeg_save_markers(&i, JPEG_APP0 + n, 0xFFFF);
        }
        jpeg_read_header(&i, TRUE);
    });
    // A few hostile bytes may declare any size; refuse before anything is allocated.
    if (header_read && !PictureSizeAllowed(info.image_width, info.image_height)) {
        progress.Abort();
        return false;
    }
    return header_read;
}

// A read of the picture itself (or with HeaderOnly of its description); the EXIF thumbnail is
// decoded into ExifThumbnail only when `thumbnail`.
std::int32_t ReadPicture(TImStream& stream, TImBitmap& bitmap, const TImJpegReadOptions& options,
                         IOProgress& progress, TIOParams& params, bool thumbnail) {
    const TImGlobalSettings& settings = GlobalSettings();
    // The warning fields are reset so that they report this read only.
    params.JpegWarningCount = 0;
    params.JpegWarningCode = 0;

    const std::optional<std::int64_t> start = FindJpegStart(stream);
    // If no start of picture is found, or it cannot be reached, the read aborts before anything
    // else.
    if (!start || !stream.Seek(*start)) {
        progress.Abort();
        return 0;
    }
    bool file_profile = false;
    if (options.ReadProfile) {
        // The record describes this file: a profile left by an earlier picture goes.
        std::vector<std::uint8_t> profile = ScanIccProfile(stream);
        file_profile = !profile.empty();
        params.InputProfile = file_profile ? std::make_unique<TImICC>(std::move(profile)) : nullptr;
        params.InputProfileApplied = false;
    }

    // The decompressor is handed the progress's abort flag, which is taken away again before
    // jpeg_finish_decompress.
    TJpegDecompressor jpeg(&progress.AbortFlag);
    if (!jpeg.Created()) {
        progress.Abort();
        return 0;
    }
    jpeg_decompress_struct& info = jpeg.Info();
    const bool header_read = ReadHeader(jpeg, stream, options, progress);

    std::int32_t lines = 0;
    bool orient = false;
    bool profile_applied = false;
    if (header_read) {
        const std::optional<TJfifDpi> jfif =
            JfifDensityToDpi(info.density_unit, info.X_density, info.Y_density);
        if (jfif) {
            params.SetDpiX(jfif->X);
            params.SetDpiY(jfif->Y);
        }

        KeepSegments(info, params);
        if (options.ParseMetadata) {
            // Turning the bitmap needs both an EXIF segment and AutoAdjustOrientation.
            orient = ParseMetadata(params, jfif, options.ParseOtherMetadata, thumbnail) &&
                     params.AutoAdjustOrientation != 0;
            // With interoperability index R03 and no embedded profile, AdobeRgbAssumption 1 or 2
            // gives the picture the built Adobe RGB profile, as if the file had carried it.
            if (params.ExifInteropIndex == "R03" && !file_profile &&
                (settings.AdobeRgbAssumption == 1 || settings.AdobeRgbAssumption == 2)) {
                params.InputProfile = std::make_unique<TImICC>(AdobeRgbProfile());
                params.InputProfileApplied = false;
            }
        }
        // Profiles are converted only when the settings ask for it and there are profile bytes.
        const bool profile_mode = settings.ApplyEmbeddedProfiles && params.InputProfile &&
                                  !params.InputProfile->IsEmpty();

        // Skipped when the progress is already aborted.
        if (!progress.Aborted()) { DescribePicture(info, options, params, progress); }

        // A header-only read reports the stored size, without any scale, and allocates nothing.
        if (options.HeaderOnly) {
            params.ImageWidth = static_cast<std::int32_t>(info.image_width);
            params.ImageHeight = static_cast<std::int32_t>(info.image_height);
        } else if (!progress.Aborted()) {
            lines = DecodePixels(jpeg, bitmap, options, params, progress, profile_mode,
                                 profile_applied);
        }
    }

    // Pixels converted to sRGB no longer follow the file's profile, so its APP2 segments are
    // dropped from the kept list. With AdobeRgbAssumption 2 the R03 index is cleared too.
    if (profile_applied) {
        std::erase_if(params.JpegMarkers, [](const TImJpegMarker& m) { return m.Marker == kApp2; });
        params.InputProfileApplied = true;
        if (settings.AdobeRgbAssumption == 2) { params.ExifInteropIndex.clear(); }
    } else if (params.InputProfile && !options.HeaderOnly) {
        bitmap.InputProfile = std::make_unique<TImICC>(*params.InputProfile);
    }
    if (header_read && !progress.Aborted() && !options.HeaderOnly) {
        // The abort flag is taken from the library so that jpeg_finish_decompress runs to its end.
        jpeg.Errors().AbortFlag = nullptr;
        if (!jpeg.Run([](jpeg_decompress_struct& i) { jpeg_finish_decompress(&i); })) {
            progress.Abort();
        }
    }
    // Only a read with warnings changes the warning fields; msg_code is the last message the
    // library recorded.
    if (jpeg.Errors().WarningCount != 0) {
        params.JpegWarningCount = jpeg.Errors().WarningCount;
        params.JpegWarningCode = jpeg.Errors().Manager.msg_code;
    }
    // Turning runs only after a complete read. MarkPictureUpright runs even when OrientBitmap
    // fails.
    if (orient && !options.HeaderOnly && !progress.Aborted()) {
        if (!OrientBitmap(bitmap, params.ExifOrientation)) { progress.Abort(); }
        (void)MarkPictureUpright(params);
    }
    return lines;
}

} // namespace

std::int32_t ReadJpegStream(TImStream& stream, TImBitmap& bitmap, const TImJpegReadOptions& options,
                            IOProgress& progress, TIOParams& params) {
    // The position is kept so that the full read starts where the header read did.
    const std::int64_t origin = stream.Position();
    // Thumbnail mode: a header-only read with metadata decodes the EXIF thumbnail. When there is
    // one, it becomes the bitmap and no lines are counted.
    if (params.GetExifThumbnail != 0) {
        params.ExifThumbnail.reset();
        // The header read overwrites ImageWidth and ImageHeight, so the asked-for size is kept
        // here to be restored.
        const std::int32_t wanted_width = params.ImageWidth;
        const std::int32_t wanted_height = params.ImageHeight;
        TImJpegReadOptions header = options;
        header.HeaderOnly = true;
        header.ParseMetadata = true;
        header.ReadProfile = false;
        header.NativeFormat = params.JpegNativePixelFormat != 0;
        (void)ReadPicture(stream, bitmap, header, progress, params, true);
        (void)stream.Seek(origin);
        if (params.ExifThumbnail && !params.ExifThumbnail->IsEmpty()) {
            if (!bitmap.Assign(*params.ExifThumbnail)) { progress.Abort(); }
            return 0;
        }
        // No thumbnail: the asked-for size goes back, into the stored size too, before the full
        // read.
        params.ImageWidth = wanted_width;
        params.ImageHeight = wanted_height;
        params.StoredWidth = wanted_width;
        params.StoredHeight = wanted_height;
    }
    return ReadPicture(stream, bitmap, options, progress, params, false);
}

void WriteJpegStream(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                     IOProgress& progress) {
    // The segments are prepared in params before the writer settings and the segment list are
    // taken from it.
    PrepareJpegSegments(params);
    WriteJpegPixels(stream, bitmap, JpegWriteSettings(params), params.JpegMarkers, progress);
}

void WriteJpegPixels(TImStream& stream, TImBitmap& bitmap, const TJpegWriteSettings& settings,
                     const std::vector<TImJpegMarker>& segments, IOProgress& progress) {
    // An empty bitmap writes nothing.
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1) {
        progress.Abort();
        return;
    }
    TImBitmap* source = &bitmap;
    std::unique_ptr<TImBitmap> copy;
    // Other formats are converted on a copy, so the caller's bitmap stays unchanged.
    if (bitmap.GetPixelFormat() != pf24RGB) {
        copy = std::make_unique<TImBitmap>();
        if (!copy->Assign(bitmap) || !ConvertToBgr(*copy) || copy->GetPixelFormat() != pf24RGB) {
            progress.Abort();
            return;
        }
        source = copy.get();
    }
    const std::int32_t width = source->GetWidth();
    const std::int32_t height = source->GetHeight();

    TJpegCompressor jpeg(&progress.AbortFlag);
    if (!jpeg.Created()) {
        progress.Abort();
        return;
    }
    jpeg.AttachDestination(stream, &progress.AbortFlag);
    // AttachDestination can abort the progress; nothing is written then.
    if (progress.Aborted()) { return; }
    jpeg_compress_struct& info = jpeg.Info();

    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    // CMYK and YCCK files take CMYK rows made from each blue-green-red row.
    const bool cmyk = settings.FileSpace == JCS_CMYK || settings.FileSpace == JCS_YCCK;
    // Blue-green-red rows go in as they are; the library orders them for an RGB file.
    info.in_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGR;
    info.input_components = cmyk ? 4 : 3;
    // Optimised tables from counts of our own, which take a fraction of the library's pass.
    TImJpegStatisticsPass statistics;
    // ApplyJpegWriteSettings and jpeg_start_compress run in one guarded call, and statistics.Take
    // follows them inside it.
    const bool ok = jpeg.Run([&](jpeg_compress_struct& i) {
        ApplyJpegWriteSettings(i, settings);
        jpeg_start_compress(&i, TRUE);
        (void)statistics.Take(i);
    });
    // Segments are written after jpeg_start_compress and before the first scan line, where the
    // library accepts markers.
    if (!ok || !WriteJpegSegmentList(jpeg, segments)) {
        progress.Abort();
        return;
    }

    std::vector<std::uint8_t> work(cmyk ? static_cast<std::size_t>(width) * 4 : 0);
    progress.Done = 0;
    progress.Scale = 100.0 / static_cast<double>(height);
    // next_scanline grows by one with every line written, so it is both the loop counter and the
    // row index.
    while (info.next_scanline < info.image_height && !progress.Aborted()) {
        const auto y = static_cast<std::int32_t>(info.next_scanline);
        JSAMPROW row = source->GetRow(y);
        if (cmyk) {
            BgrRowToCmyk(row, work.data(), width);
            row = work.data();
        }
        if (!jpeg.Run([&](jpeg_compress_struct& i) { jpeg_write_scanlines(&i, &row, 1); })) {
            progress.Abort();
            break;
        }
        progress.Advance(1);
    }
    // An aborted write is not finished, so the stream then holds an incomplete file.
    if (!progress.Aborted()) {
        if (!jpeg.Run([](jpeg_compress_struct& i) { jpeg_finish_compress(&i); })) {
            progress.Abort();
        }
    }
}

} // namespace im
