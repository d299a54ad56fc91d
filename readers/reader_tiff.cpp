// SPDX-License-Identifier: GPL-3.0-or-later
// TIFF through libtiff, reading from our stream. Common layouts are read line by line in their
// own depth (bilevel pf1g, gray, palette, RGB, CMYK); everything else goes through libtiff's
// RGBA conversion.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace im {

namespace {

using readers::Fail;

// Images whose strips claim more memory than this in one block are refused by libtiff.
constexpr tmsize_t kMaxSingleAllocation = tmsize_t{1} << 30;

// The file in memory. libtiff reads it through these procedures and, for strips and tiles,
// through the mapping, which also sidesteps its unmapped tile path (it rejects valid tiles of
// uncompressed RGBA reads).
struct TTiffSource {
    // The whole file, read before libtiff opens it.
    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// Reads stop at the end: asking for 100 bytes with 40 left copies 40 and returns 40, and at the
// end the result is 0.
tmsize_t SourceRead(thandle_t handle, void* data, tmsize_t size) {
    auto* source = static_cast<TTiffSource*>(handle);
    if (size <= 0) { return 0; }
    const std::size_t take =
        std::min(static_cast<std::size_t>(size), source->bytes.size() - source->position);
    if (take == 0) { return 0; }
    std::memcpy(data, source->bytes.data() + source->position, take);
    source->position += take;
    return static_cast<tmsize_t>(take);
}
// Writing always reports 0 bytes, since the file is opened for reading only.
tmsize_t SourceWrite(thandle_t, void*, tmsize_t) { return 0; }
// SEEK_SET measures from 0. A target that wraps below its base or lies past the end returns -1 and
// leaves the position unchanged.
toff_t SourceSeek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TTiffSource*>(handle);
    std::uint64_t base = 0;
    if (whence == SEEK_CUR) {
        base = source->position;
    } else if (whence == SEEK_END) {
        base = source->bytes.size();
    }
    const std::uint64_t target = base + offset;
    if (target < base || target > source->bytes.size()) { return static_cast<toff_t>(-1); }
    source->position = static_cast<std::size_t>(target);
    return target;
}
int SourceClose(thandle_t) { return 0; }
toff_t SourceSize(thandle_t handle) { return static_cast<TTiffSource*>(handle)->bytes.size(); }
// The mapping hands out the vector's own buffer. It stays valid only while `source` outlives the
// handle and `bytes` is not resized.
int SourceMap(thandle_t handle, void** base, toff_t* size) {
    auto* source = static_cast<TTiffSource*>(handle);
    *base = source->bytes.data();
    *size = source->bytes.size();
    return 1;
}
// There is nothing to release; the memory belongs to the vector.
void SourceUnmap(thandle_t, void*, toff_t) {}
// Messages are swallowed: a damaged file is reported through the abort flag.
int Quiet(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TTiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
struct TOptionsFreer {
    void operator()(TIFFOpenOptions* options) const { TIFFOpenOptionsFree(options); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

// Allocations are capped and libtiff's messages are silenced. A null handle comes back if the
// options cannot be allocated or the open fails.
TTiffHandle OpenTiff(TTiffSource& source) {
    const std::unique_ptr<TIFFOpenOptions, TOptionsFreer> options(TIFFOpenOptionsAlloc());
    if (!options) { return nullptr; }
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), kMaxSingleAllocation);
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), Quiet, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), Quiet, nullptr);
    return TTiffHandle(TIFFClientOpenExt("stream", "r", &source, SourceRead, SourceWrite,
                                         SourceSeek, SourceClose, SourceSize, SourceMap,
                                         SourceUnmap, options.get()));
}

// Colour models for the direct path. Anything else keeps Gray with `direct` false.
enum class TKind { Gray, Palette, Rgb, Cmyk };

struct TTiffLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits = 1;
    std::uint16_t samples = 1;
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE;
    TKind kind = TKind::Gray;
    bool direct = false;     // line by line in its own depth
    bool alpha = false;      // the first extra sample is alpha
    bool associated = false; // ... and premultiplied
    TImPixelFormat format = pfNoFormat;
};

// This reads the tags of the current directory and decides whether the line-by-line path can take
// the image and in which pixel format. Every layout it leaves with `direct` false is decoded
// through libtiff's RGBA path.
TTiffLayout Inspect(TIFF* tiff) {
    TTiffLayout layout;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &layout.width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &layout.height);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &layout.bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &layout.samples);
    // When photometric is missing, three or more samples are taken as RGB and anything else as
    // min-is-white.
    if (TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &layout.photometric) == 0) {
        layout.photometric = layout.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISWHITE;
    }
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t sample_format = SAMPLEFORMAT_UINT;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint16_t ink_set = INKSET_CMYK;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLEFORMAT, &sample_format);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_INKSET, &ink_set);
    std::uint16_t extra_count = 0;
    std::uint16_t* extra = nullptr;
    // Only the first extra sample is looked at for alpha.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    if (extra_count > 0 && extra != nullptr &&
        (extra[0] == EXTRASAMPLE_ASSOCALPHA || extra[0] == EXTRASAMPLE_UNASSALPHA)) {
        layout.alpha = true;
        layout.associated = extra[0] == EXTRASAMPLE_ASSOCALPHA;
    }

    if (layout.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_OJPEG) {
        return layout; // old-style JPEG: libtiff's RGBA path only
    }
    // With JPEGCOLORMODE_RGB set, libtiff's JPEG codec hands out RGB scanlines, so the image is
    // treated as plain RGB from here on.
    if (layout.photometric == PHOTOMETRIC_YCBCR && compression == COMPRESSION_JPEG &&
        layout.bits == 8) {
        // libjpeg does the colour conversion and the upsampling.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        layout.photometric = PHOTOMETRIC_RGB;
    }
    // Tiled, planar multi-sample, signed and floating-point images are not plain. They keep
    // `direct` false and go through the RGBA path.
    const bool plain = TIFFIsTiled(tiff) == 0 &&
                       (planar == PLANARCONFIG_CONTIG || layout.samples == 1) &&
                       (sample_format == SAMPLEFORMAT_UINT || sample_format == SAMPLEFORMAT_VOID);
    if (!plain) { return layout; }
    const std::uint16_t b = layout.bits;
    const std::uint16_t s = layout.samples;
    switch (layout.photometric) {
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_MINISBLACK:
        layout.kind = TKind::Gray;
        // Gray needs either one sample, or two samples where the second is alpha. The 2-, 4- and
        // 8-bit cases all become pf8g and are scaled to 8 bits per pixel later.
        if ((s == 1 && (b == 1 || b == 2 || b == 4 || b == 8 || b == 16)) ||
            (s == 2 && layout.alpha && (b == 8 || b == 16))) {
            layout.direct = true;
            layout.format = b == 1 ? pf1g : b == 16 ? pf16g : pf8g;
        }
        break;
    case PHOTOMETRIC_PALETTE:
        layout.kind = TKind::Palette;
        // Palette indices of 1 to 8 bits are unpacked to one byte each.
        if (s == 1 && (b == 1 || b == 2 || b == 4 || b == 8)) {
            layout.direct = true;
            layout.format = pf8p;
        }
        break;
    case PHOTOMETRIC_RGB:
        layout.kind = TKind::Rgb;
        if (s >= 3 && (b == 8 || b == 16)) {
            layout.direct = true;
            layout.format = b == 16 ? pfRGB48 : pf24RGB;
            // Alpha stays only when a fourth sample exists. Any further samples are skipped
            // through the stride `s`.
            layout.alpha = layout.alpha && s >= 4;
        }
        break;
    case PHOTOMETRIC_SEPARATED:
        layout.kind = TKind::Cmyk;
        // CMYK is taken only with 8 bits and the CMYK ink set, and any alpha is dropped.
        if (ink_set == INKSET_CMYK && s >= 4 && b == 8) {
            layout.direct = true;
            layout.format = pfCMYK;
            layout.alpha = false;
        }
        break;
    default:
        break;
    }
    // Alpha handling exists only on the direct path; the RGBA path finds alpha on its own.
    if (!layout.direct) { layout.alpha = false; }
    return layout;
}

// This sets the palette if needed, checks the scanline size, then converts rows 0 to h - 1 in
// increasing order into the bitmap's format, splitting alpha off into its own rows.
bool ReadDirect(TIFF* tiff, const TTiffLayout& layout, TImBitmap& bitmap, IOProgress& progress) {
    const auto w = static_cast<std::int32_t>(layout.width);
    const auto h = static_cast<std::int32_t>(layout.height);
    if (layout.format == pf8p) {
        std::uint16_t* red = nullptr;
        std::uint16_t* green = nullptr;
        std::uint16_t* blue = nullptr;
        if (TIFFGetField(tiff, TIFFTAG_COLORMAP, &red, &green, &blue) == 0) { return false; }
        // The colour map is expected to hold 2^bits entries per channel, e.g. 16 for 4-bit
        // indices.
        const int count = 1 << layout.bits;
        // Some writers store 8-bit values in the 16-bit colour map.
        bool eight_bit = true;
        for (int i = 0; i < count; ++i) {
            if (red[i] > 255 || green[i] > 255 || blue[i] > 255) { eight_bit = false; }
        }
        const auto narrow = [eight_bit](std::uint16_t value) {
            // 16-bit values are rounded to 8 bits: 65535 gives 255 and 32768 gives 128. A map with
            // every value at most 255 is used as stored.
            return static_cast<std::uint8_t>(eight_bit ? value : (value * 255u + 32767) / 65535);
        };
        std::uint8_t bgr[kPaletteEntries * 3] = {};
        for (int i = 0; i < count; ++i) {
            bgr[i * 3] = narrow(blue[i]);
            bgr[i * 3 + 1] = narrow(green[i]);
            bgr[i * 3 + 2] = narrow(red[i]);
        }
        readers::SetPalette(bitmap, bgr, count);
    }
    const tmsize_t line_size = TIFFScanlineSize(tiff);
    // The bytes a line needs: 10 pixels of 4-bit single samples need (40 + 7) / 8 = 5. A shorter
    // libtiff line size would let the pixel loops read past the buffer.
    const std::int64_t needed = (std::int64_t{w} * layout.bits * layout.samples + 7) / 8;
    if (line_size < needed) { return false; }
    std::vector<std::uint8_t> line(static_cast<std::size_t>(line_size));
    readers::TAlphaWriter alpha;
    if (layout.alpha && !alpha.Create(bitmap)) { return false; }
    // Min-is-white gray is inverted so that the largest value is white.
    const bool inverted =
        layout.kind == TKind::Gray && layout.photometric == PHOTOMETRIC_MINISWHITE;
    const int s = layout.samples;
    // For example, 4 bits give 15.
    const std::uint32_t gray_max = (1u << layout.bits) - 1;
    readers::StartRows(progress, h);
    for (std::int32_t y = 0; y < h; ++y) {
        // Rows are requested one after another from 0, in the same order they are written.
        if (TIFFReadScanline(tiff, line.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            return false;
        }
        std::uint8_t* out = bitmap.GetRow(y);
        std::uint8_t* alpha_row = layout.alpha ? alpha.Row(y) : nullptr;
        const std::uint8_t* in = line.data();
        const auto sample16 = [&](std::int32_t index) {
            std::uint16_t value = 0;
            // memcpy reads the two bytes without assuming the line is aligned for 16-bit access.
            std::memcpy(&value, in + 2 * index, 2); // libtiff hands out host order
            return value;
        };
        if (layout.format == pf1g) {
            std::memcpy(out, in, static_cast<std::size_t>((w + 7) / 8));
            if (inverted) { readers::InvertBits(out, w); }
        } else if (layout.format == pf8p) {
            readers::UnpackSamples(in, layout.bits, w, out);
        } else if (layout.kind == TKind::Gray) {
            for (std::int32_t x = 0; x < w; ++x) {
                std::uint32_t value = 0;
                std::uint32_t a = 0;
                if (layout.bits == 16) {
                    value = sample16(x * s);
                    a = s == 2 ? sample16(x * s + 1) : 65535;
                } else if (layout.bits == 8) {
                    value = in[x * s];
                    a = s == 2 ? in[x * s + 1] : 255;
                } else {
                    // 2- and 4-bit samples, most significant first.
                    const std::int32_t bit = x * layout.bits;
                    // Example: for 4-bit samples at x = 3, bit 12 lies in byte 1 with shift 8 - 4
                    // - 4 = 0, giving the low nibble. For 2-bit samples at x = 1 the shift is 4.
                    value = (in[bit / 8] >> (8 - layout.bits - bit % 8)) & gray_max;
                }
                const std::uint32_t max = layout.bits == 16 ? 65535 : 255;
                // Sub-byte values are scaled to 8 bits: a 4-bit 15 gives 255 and 7 gives 119.
                if (layout.bits < 8) { value = value * 255 / gray_max; }
                if (layout.alpha && layout.associated) {
                    // Premultiplied values are divided back by alpha before the min-is-white
                    // inversion.
                    value = readers::Unpremultiply(value, a, max);
                }
                if (inverted) { value = max - value; }
                if (layout.bits == 16) {
                    readers::StoreU16LE(out + 2 * x, static_cast<std::uint16_t>(value));
                } else {
                    out[x] = static_cast<std::uint8_t>(value);
                }
                if (alpha_row != nullptr) {
                    // Alpha rows hold 8 bits, so 16-bit alpha keeps its high byte: 0xABCD gives
                    // 0xAB.
                    alpha_row[x] = static_cast<std::uint8_t>(layout.bits == 16 ? a >> 8 : a);
                }
            }
        } else if (layout.kind == TKind::Rgb) {
            for (std::int32_t x = 0; x < w; ++x) {
                std::uint32_t rgb[3];
                std::uint32_t a = 0;
                const std::uint32_t max = layout.bits == 16 ? 65535 : 255;
                for (int c = 0; c < 3; ++c) {
                    rgb[c] = layout.bits == 16 ? sample16(x * s + c) : in[x * s + c];
                }
                if (layout.alpha) {
                    a = layout.bits == 16 ? sample16(x * s + 3) : in[x * s + 3];
                    if (layout.associated) {
                        for (std::uint32_t& value : rgb) {
                            value = readers::Unpremultiply(value, a, max);
                        }
                    }
                    // `alpha_row` is set whenever `layout.alpha` is, because the writer was
                    // created above.
                    alpha_row[x] = static_cast<std::uint8_t>(layout.bits == 16 ? a >> 8 : a);
                }
                // 16-bit output keeps red, green, blue order in little-endian words. 8-bit output
                // is written blue, green, red.
                if (layout.bits == 16) {
                    for (int c = 0; c < 3; ++c) {
                        readers::StoreU16LE(out + 6 * x + 2 * c,
                                            static_cast<std::uint16_t>(rgb[c]));
                    }
                } else {
                    out[3 * x] = static_cast<std::uint8_t>(rgb[2]);
                    out[3 * x + 1] = static_cast<std::uint8_t>(rgb[1]);
                    out[3 * x + 2] = static_cast<std::uint8_t>(rgb[0]);
                }
            }
        } else { // CMYK: ink amounts in the file, 255 minus ink in pfCMYK
            for (std::int32_t x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    // For example, no ink (0) becomes 255 and full ink becomes 0.
                    out[4 * x + c] = static_cast<std::uint8_t>(255 - in[x * s + c]);
                }
            }
        }
        if (alpha_row != nullptr) { alpha.Written(alpha_row, w); }
        progress.Advance();
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    return true;
}

// The whole image is decoded into one 32-bit raster with the top-left origin. An alpha channel is
// created only if some pixel is not fully opaque.
bool ReadThroughRgba(TIFF* tiff, const TTiffLayout& layout, TImBitmap& bitmap,
                     IOProgress& progress) {
    const auto w = static_cast<std::int32_t>(layout.width);
    const auto h = static_cast<std::int32_t>(layout.height);
    const std::size_t pixels = std::size_t{layout.width} * layout.height;
    const std::unique_ptr<std::uint32_t[]> raster(new (std::nothrow) std::uint32_t[pixels]);
    if (!raster || TIFFReadRGBAImageOriented(tiff, layout.width, layout.height, raster.get(),
                                             ORIENTATION_TOPLEFT, 0) == 0) {
        return false;
    }
    bool opaque = true;
    // The scan stops at the first pixel whose alpha is below 255.
    for (std::size_t i = 0; i < pixels && opaque; ++i) {
        opaque = TIFFGetA(raster[i]) == 255;
    }
    readers::TAlphaWriter alpha;
    if (!opaque && !alpha.Create(bitmap)) { return false; }
    readers::StartRows(progress, h);
    for (std::int32_t y = 0; y < h; ++y) {
        const std::uint32_t* in =
            raster.get() + std::size_t{layout.width} * static_cast<std::size_t>(y);
        std::uint8_t* out = bitmap.GetRow(y);
        for (std::int32_t x = 0; x < w; ++x) {
            // libtiff hands out associated alpha (colour multiplied by alpha, whichever kind
            // the file stores); the alpha channel goes with unassociated colour.
            const std::uint32_t a = alpha.Active() ? TIFFGetA(in[x]) : 255;
            out[3 * x] = static_cast<std::uint8_t>(readers::Unpremultiply(TIFFGetB(in[x]), a, 255));
            out[3 * x + 1] =
                static_cast<std::uint8_t>(readers::Unpremultiply(TIFFGetG(in[x]), a, 255));
            out[3 * x + 2] =
                static_cast<std::uint8_t>(readers::Unpremultiply(TIFFGetR(in[x]), a, 255));
        }
        if (alpha.Active()) {
            std::uint8_t* alpha_row = alpha.Row(y);
            for (std::int32_t x = 0; x < w; ++x) {
                alpha_row[x] = static_cast<std::uint8_t>(TIFFGetA(in[x]));
            }
            alpha.Written(alpha_row, w);
        }
        progress.Advance();
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    return true;
}

} // namespace

// This opens the requested directory, inspects it, allocates the bitmap, records info and
// resolution, decodes, and attaches any ICC profile.
bool ReadTiff(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    TTiffSource source;
    if (!readers::ReadAllBytes(input, source.bytes)) { return Fail(progress); }
    const TTiffHandle tiff = OpenTiff(source);
    if (!tiff) { return Fail(progress); }
    const auto count = static_cast<std::int64_t>(TIFFNumberOfDirectories(tiff.get()));
    // A negative image index selects the first directory.
    const std::int64_t index = std::max(0, params.ImageIndex);
    if (count < 1 || index >= count ||
        TIFFSetDirectory(tiff.get(), static_cast<tdir_t>(index)) == 0) {
        return Fail(progress);
    }
    const TTiffLayout layout = Inspect(tiff.get());
    if (!readers::SizeAllowed(layout.width, layout.height)) { return Fail(progress); }
    if (!layout.direct) {
        // libtiff writes its reason into this buffer; it is discarded.
        char message[1024] = {};
        if (TIFFRGBAImageOK(tiff.get(), message) == 0) { return Fail(progress); }
    }
    const TImPixelFormat format = layout.direct ? layout.format : pf24RGB;
    if (!readers::AllocateImage(bitmap, layout.width, layout.height, format)) {
        return Fail(progress);
    }
    // The number of directories is reported along with size and sample layout.
    readers::SetImageInfo(params, static_cast<std::int32_t>(layout.width),
                          static_cast<std::int32_t>(layout.height), layout.bits, layout.samples,
                          static_cast<std::int32_t>(count));
    float dpi_x = 0;
    float dpi_y = 0;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &dpi_x) != 0 &&
        TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &dpi_y) != 0 && unit != RESUNIT_NONE) {
        // Per-centimetre values are turned into dots per inch: 118.11 per cm gives 300. A unit of
        // none sets no resolution.
        const double factor = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        readers::SetDpi(params, dpi_x * factor, dpi_y * factor);
    }
    const bool read = layout.direct ? ReadDirect(tiff.get(), layout, bitmap, progress)
                                    : ReadThroughRgba(tiff.get(), layout, bitmap, progress);
    if (!read) { return Fail(progress); }
    std::uint32_t profile_length = 0;
    const std::uint8_t* profile_bytes = nullptr;
    std::vector<std::uint8_t> profile;
    if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &profile_length, &profile_bytes) != 0 &&
        profile_bytes != nullptr) {
        // The profile is copied because its bytes belong to the directory, which goes away when
        // the handle closes.
        profile.assign(profile_bytes, profile_bytes + profile_length);
    }
    readers::SetPictureProfile(bitmap, params, std::move(profile));
    // Even after a successful read, an abort flag set by then makes the result false.
    return !progress.Aborted();
}

} // namespace im
