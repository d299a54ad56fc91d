// SPDX-License-Identifier: GPL-3.0-or-later
// JPEG 2000 through OpenJPEG: JP2 files and raw code streams, told apart by their signature.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace im {

namespace {

using readers::Fail;

// The fixed opening bytes of a JP2 file; a match selects the JP2 codec below.
constexpr std::uint8_t kJp2Signature[12] = {0,   0,   0,    0x0C, 'j',  'P',
                                            ' ', ' ', 0x0D, 0x0A, 0x87, 0x0A};
// The first bytes of a raw code stream; a match selects the J2K codec instead.
constexpr std::uint8_t kCodeStreamStart[4] = {0xFF, 0x4F, 0xFF, 0x51};

// The bytes OpenJPEG reads, from memory.
struct TMemorySource {
    // Borrowed pointer into the caller's byte vector, which must outlive every read through this
    // source.
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    // Offset of the next byte OpenJPEG will get; kept between 0 and size by all three callbacks.
    std::size_t position = 0;
};

// Copies as many of the requested bytes as remain, so a short read returns fewer than asked; at
// the end it returns (OPJ_SIZE_T)-1, OpenJPEG's end-of-stream value.
OPJ_SIZE_T SourceRead(void* buffer, OPJ_SIZE_T count, void* user) {
    auto* source = static_cast<TMemorySource*>(user);
    const std::size_t left = source->size - source->position;
    if (left == 0) { return static_cast<OPJ_SIZE_T>(-1); }
    const std::size_t take = std::min<std::size_t>(count, left);
    std::memcpy(buffer, source->data + source->position, take);
    source->position += take;
    return take;
}
// Only forward skips are allowed; a skip past the end is cut to the bytes left and the count
// actually skipped is returned.
OPJ_OFF_T SourceSkip(OPJ_OFF_T count, void* user) {
    auto* source = static_cast<TMemorySource*>(user);
    if (count < 0) { return -1; }
    const auto take =
        std::min<std::size_t>(static_cast<std::size_t>(count), source->size - source->position);
    source->position += take;
    return static_cast<OPJ_OFF_T>(take);
}
OPJ_BOOL SourceSeek(OPJ_OFF_T position, void* user) {
    auto* source = static_cast<TMemorySource*>(user);
    // Seeking exactly to the end (position == size) is accepted; anything beyond or negative
    // fails.
    if (position < 0 || static_cast<std::uint64_t>(position) > source->size) { return OPJ_FALSE; }
    source->position = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}
// Info, warning and error messages from OpenJPEG are discarded; failures are seen only through
// return values.
void Quiet(const char*, void*) {}

// Deleters that let unique_ptr release OpenJPEG objects on every early return.
struct TStreamFree {
    void operator()(opj_stream_t* stream) const { opj_stream_destroy(stream); }
};
struct TCodecFree {
    void operator()(opj_codec_t* codec) const { opj_destroy_codec(codec); }
};
struct TImageFree {
    void operator()(opj_image_t* image) const { opj_image_destroy(image); }
};

// One component's sample at picture position (x, y), unsigned and scaled to `target_max`.
class TComponent {
public:
    // Precision is clamped to 1..31 so the shifts fit in int64. Example: a signed 12-bit component
    // gives max_ 4095 and offset_ 2048, mapping -2048..2047 onto 0..4095.
    explicit TComponent(const opj_image_comp_t& component) : c_(component) {
        precision_ = std::clamp<int>(static_cast<int>(c_.prec), 1, 31);
        max_ = (std::int64_t{1} << precision_) - 1;
        offset_ = c_.sgnd != 0 ? std::int64_t{1} << (precision_ - 1) : 0;
    }
    // Finds the stored sample by dividing by the subsampling step (a zero step counts as 1), then
    // scales with rounding. Example: value 2048 of max 4095 to target 255 gives (2048*255 + 2047)
    // / 4095 = 128.
    std::int64_t Sample(std::int32_t x, std::int32_t y, std::int64_t target_max) const {
        // Subsampled components are stretched by repeating samples.
        const std::uint32_t cx =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(x) / std::max(c_.dx, 1u), c_.w - 1);
        const std::uint32_t cy =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(y) / std::max(c_.dy, 1u), c_.h - 1);
        // The index is built in size_t so cy * w cannot overflow 32 bits.
        std::int64_t value = c_.data[std::size_t{cy} * c_.w + cx] + offset_;
        value = std::clamp<std::int64_t>(value, 0, max_);
        // When the ranges already match, the value is returned unscaled.
        return max_ == target_max ? value : (value * target_max + max_ / 2) / max_;
    }
    bool Usable() const { return c_.data != nullptr && c_.w > 0 && c_.h > 0; }
    int Precision() const { return precision_; }

private:
    // A reference into image->comps: the decoded image must stay alive as long as this object is
    // used.
    const opj_image_comp_t& c_;
    int precision_ = 8;
    std::int64_t max_ = 255;
    std::int64_t offset_ = 0;
};

// Adds 0.5 and clamps before the cast, so results round to nearest and stay within 0..255.
std::uint8_t Clamp8(double value) {
    return static_cast<std::uint8_t>(std::clamp(value + 0.5, 0.0, 255.0));
}

} // namespace

// Loads the whole input into memory, picks JP2 or J2K by signature, decodes through OpenJPEG, and
// converts up to four components into the bitmap, with an alpha plane where one is found.
bool ReadJpeg2000(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes)) { return Fail(progress); }
    OPJ_CODEC_FORMAT kind = OPJ_CODEC_UNKNOWN;
    if (bytes.size() >= sizeof kJp2Signature &&
        std::equal(std::begin(kJp2Signature), std::end(kJp2Signature), bytes.begin())) {
        kind = OPJ_CODEC_JP2;
    } else if (bytes.size() >= sizeof kCodeStreamStart &&
               std::equal(std::begin(kCodeStreamStart), std::end(kCodeStreamStart),
                          bytes.begin())) {
        kind = OPJ_CODEC_J2K;
    } else {
        return Fail(progress);
    }

    // Declared before the stream, so it is destroyed after it; no free function is given because
    // nothing here is heap-owned.
    TMemorySource source{bytes.data(), bytes.size(), 0};
    // A 64 KiB buffer; OPJ_TRUE makes this an input stream.
    const std::unique_ptr<opj_stream_t, TStreamFree> stream(opj_stream_create(1 << 16, OPJ_TRUE));
    const std::unique_ptr<opj_codec_t, TCodecFree> codec(opj_create_decompress(kind));
    if (!stream || !codec) { return Fail(progress); }
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    // Gives OpenJPEG the total length, which it uses for seeking and end checks.
    opj_stream_set_user_data_length(stream.get(), bytes.size());
    opj_stream_set_read_function(stream.get(), SourceRead);
    opj_stream_set_skip_function(stream.get(), SourceSkip);
    opj_stream_set_seek_function(stream.get(), SourceSeek);
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (opj_setup_decoder(codec.get(), &parameters) == OPJ_FALSE) { return Fail(progress); }

    opj_image_t* header = nullptr;
    const bool have_header = opj_read_header(stream.get(), codec.get(), &header) != OPJ_FALSE;
    // Takes ownership even when reading the header failed, so any partly built image is freed.
    const std::unique_ptr<opj_image_t, TImageFree> image(header);
    if (!have_header || !image || image->numcomps < 1 || image->x1 <= image->x0 ||
        image->y1 <= image->y0) {
        return Fail(progress);
    }
    // Widened to int64 before subtracting, so the unsigned bounds cannot wrap.
    const std::int64_t width = std::int64_t{image->x1} - image->x0;
    const std::int64_t height = std::int64_t{image->y1} - image->y0;
    // The decoder keeps every component as 32-bit samples: check before it allocates them.
    if (!readers::SizeAllowed(width, height)) { return Fail(progress); }
    if (opj_decode(codec.get(), stream.get(), image.get()) == OPJ_FALSE ||
        opj_end_decompress(codec.get(), stream.get()) == OPJ_FALSE) {
        return Fail(progress);
    }
    // Components beyond the fourth are ignored, though SetImageInfo still reports the full count.
    const std::uint32_t count = std::min<std::uint32_t>(image->numcomps, 4);
    std::vector<TComponent> components;
    for (std::uint32_t c = 0; c < count; ++c) {
        components.emplace_back(image->comps[c]);
        if (!components.back().Usable()) { return Fail(progress); }
    }
    // Bit depth is judged from the first component alone.
    const bool wide = components[0].Precision() > 8;
    const bool cmyk = count == 4 && image->color_space == OPJ_CLRSPC_CMYK;
    const bool colour = count >= 3;
    const bool ycc = colour && image->color_space == OPJ_CLRSPC_SYCC;
    // Two components are read as gray plus alpha, and four non-CMYK ones as RGB plus alpha; the
    // last component used is the alpha.
    const bool has_alpha = !cmyk && (count == 2 || count == 4);
    // CMYK and sYCC always end up 8 bits per sample; only wide gray or RGB get the 16-bit formats.
    const TImPixelFormat format = cmyk     ? pfCMYK
                                  : colour ? (wide && !ycc ? pfRGB48 : pf24RGB)
                                           : (wide ? pf16g : pf8g);
    if (!readers::AllocateImage(bitmap, width, height, format)) { return Fail(progress); }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    readers::SetImageInfo(params, w, h, components[0].Precision(),
                          static_cast<std::int32_t>(image->numcomps));
    readers::TAlphaWriter alpha;
    if (has_alpha && !alpha.Create(bitmap)) { return Fail(progress); }
    readers::StartRows(progress, h);
    // Scaling target: 65535 only for the 16-bit gray and RGB outputs.
    const std::int64_t target = wide && !cmyk && !ycc ? 65535 : 255;
    for (std::int32_t y = 0; y < h; ++y) {
        std::uint8_t* out = bitmap.GetRow(y);
        std::uint8_t* alpha_row = has_alpha ? alpha.Row(y) : nullptr;
        for (std::int32_t x = 0; x < w; ++x) {
            if (cmyk) {
                for (int c = 0; c < 4; ++c) {
                    // CMYK samples are stored inverted, so 0 in the file becomes 255.
                    out[4 * x + c] =
                        static_cast<std::uint8_t>(255 - components[c].Sample(x, y, 255));
                }
            } else if (ycc) {
                // sYCC (full-range BT.601) to RGB.
                const double luma = static_cast<double>(components[0].Sample(x, y, 255));
                const double cb = static_cast<double>(components[1].Sample(x, y, 255)) - 128.0;
                const double cr = static_cast<double>(components[2].Sample(x, y, 255)) - 128.0;
                // Writes blue, green, red in that order, matching the 8-bit RGB layout used below.
                out[3 * x] = Clamp8(luma + 1.772 * cb);
                out[3 * x + 1] = Clamp8(luma - 0.344136 * cb - 0.714136 * cr);
                out[3 * x + 2] = Clamp8(luma + 1.402 * cr);
            } else if (colour && wide) {
                for (int c = 0; c < 3; ++c) {
                    // The 16-bit RGB rows keep red-green-blue order with little-endian samples,
                    // unlike the 8-bit rows.
                    readers::StoreU16LE(
                        out + 6 * x + 2 * c,
                        static_cast<std::uint16_t>(components[c].Sample(x, y, target)));
                }
            } else if (colour) {
                for (int c = 0; c < 3; ++c) {
                    // Reverses component order so that the 8-bit rows are blue-green-red.
                    out[3 * x + 2 - c] = static_cast<std::uint8_t>(components[c].Sample(x, y, 255));
                }
            } else if (wide) {
                readers::StoreU16LE(out + 2 * x,
                                    static_cast<std::uint16_t>(components[0].Sample(x, y, target)));
            } else {
                out[x] = static_cast<std::uint8_t>(components[0].Sample(x, y, 255));
            }
            if (alpha_row != nullptr) {
                // The alpha sample is the last component used: the second of two or the fourth of
                // four.
                alpha_row[x] = static_cast<std::uint8_t>(components[count - 1].Sample(x, y, 255));
            }
        }
        if (alpha_row != nullptr) { alpha.Written(alpha_row, w); }
        progress.Advance();
        // Returns without Fail because the progress object already reports the abort.
        if (progress.Aborted()) { return false; }
    }
    // Called only after every row has been written through the alpha writer.
    alpha.Finish();
    return true;
}

} // namespace im
