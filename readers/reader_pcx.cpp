// SPDX-License-Identifier: GPL-3.0-or-later
// ZSoft PCX pictures and DCX files, which hold up to 1023 PCX pages behind a table of offsets.
#include "readers/image_readers.h"
#include "readers/reader_support.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace im {

namespace {

using readers::Fail;
using readers::TBytes;

// Every PCX file starts with a fixed 128-byte header; pixel data follows it.
constexpr std::size_t kHeaderSize = 128;
// First little-endian 32-bit word of a DCX file.
constexpr std::uint32_t kDcxMagic = 987654321;
// Largest number of offsets read from the DCX page table.
constexpr std::size_t kDcxMaxPages = 1023;

// The run-length byte stream of a PCX file. Runs may cross plane and line boundaries, so the
// state lives across lines.
class TPcxUnpacker {
public:
    // Reading starts right after the header; when compressed is false every byte is a literal.
    TPcxUnpacker(TBytes data, bool compressed) : data_(data), compressed_(compressed) {}
    // Fills exactly count bytes. A byte with both top bits set is a count in its low six bits,
    // followed by the value: C3 07 yields three 7s. A run that does not fit carries over to the
    // next call; false means the data ended first.
    bool Line(std::uint8_t* out, std::size_t count) {
        std::size_t filled = 0;
        while (filled < count) {
            if (run_ == 0) {
                if (position_ >= data_.size()) { return false; }
                const std::uint8_t b = data_[position_++];
                if (compressed_ && (b & 0xC0) == 0xC0) {
                    if (position_ >= data_.size()) { return false; }
                    run_ = b & 0x3Fu;
                    value_ = data_[position_++];
                } else {
                    run_ = 1;
                    value_ = b;
                }
                continue; // a run of 0 (0xC0) is legal and yields nothing
            }
            // Writes as much of the current run as the line still needs.
            const std::size_t take = std::min<std::size_t>(run_, count - filled);
            std::memset(out + filled, value_, take);
            filled += take;
            run_ -= static_cast<unsigned>(take);
        }
        return true;
    }

private:
    TBytes data_;
    bool compressed_;
    std::size_t position_ = kHeaderSize;
    unsigned run_ = 0;
    std::uint8_t value_ = 0;
};

} // namespace

namespace readers {

// Checks the header, picks a pixel format, then unpacks one scanline of all planes at a time into
// bitmap rows. Pages of DCX files come through here as well.
bool DecodePcx(TBytes data, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    // Byte 0 must be 0x0A and the encoding byte 0 (raw) or 1 (run-length).
    if (data.size() < kHeaderSize || data[0] != 0x0A || data[2] > 1) { return Fail(progress); }
    const std::uint8_t* header = data.data();
    const int bits = header[3];
    // The header holds inclusive bounds, hence the + 1: xmin 0 and xmax 639 give width 640.
    const std::int64_t width = std::int64_t{LoadU16LE(header + 8)} - LoadU16LE(header + 4) + 1;
    const std::int64_t height = std::int64_t{LoadU16LE(header + 10)} - LoadU16LE(header + 6) + 1;
    const int planes = header[65];
    // Bytes per plane per scanline, which may include padding beyond the width.
    const std::size_t bytes_per_line = LoadU16LE(header + 66);
    if (!SizeAllowed(width, height)) { return Fail(progress); }

    TImPixelFormat format = pfNoFormat;
    if (bits == 1 && planes == 1) {
        format = pf1g;
    } else if ((bits == 1 && planes >= 2 && planes <= 4) ||
               ((bits == 2 || bits == 4 || bits == 8) && planes == 1)) {
        format = pf8p;
    } else if (bits == 8 && (planes == 3 || planes == 4)) {
        format = pf24RGB;
    } else {
        return Fail(progress);
    }
    // Each plane's line must hold width * bits bits: 640 pixels at 1 bit need at least 80 bytes.
    if (static_cast<std::int64_t>(bytes_per_line) * 8 < width * bits) { return Fail(progress); }
    // A run of 63 bytes takes 2 bytes of data, so a file shorter than 1/32 of its decoded size
    // cannot be whole: refuse it before allocating.
    const std::size_t line_bytes = bytes_per_line * static_cast<std::size_t>(planes);
    const std::int64_t decoded = static_cast<std::int64_t>(line_bytes) * height;
    const std::int64_t stored = static_cast<std::int64_t>(data.size() - kHeaderSize);
    // Example: 4 planes of 80 bytes and 480 lines decode to 153600 bytes, so a compressed file
    // needs at least 4800 data bytes and a raw one all 153600.
    if ((header[2] == 1 ? stored * 32 : stored) < decoded) { return Fail(progress); }

    // Palettes: 16 entries in the header; 256 entries behind a 0x0C byte at the end of 8-bit
    // files (without it, a gray ramp).
    std::array<std::uint8_t, kPaletteEntries * 3> palette{};
    std::int32_t palette_count = 0;
    // Palette data is stored red-green-blue; it is swapped here to blue-green-red.
    const auto take_rgb = [&](const std::uint8_t* rgb, std::int32_t count) {
        for (std::int32_t i = 0; i < count; ++i) {
            palette[i * 3] = rgb[i * 3 + 2];
            palette[i * 3 + 1] = rgb[i * 3 + 1];
            palette[i * 3 + 2] = rgb[i * 3];
        }
        palette_count = count;
    };
    if (format == pf8p && bits == 8) {
        // 769 bytes: the 0x0C marker plus 256 three-byte entries, which must be the very end of
        // the file.
        if (data.size() >= kHeaderSize + 769 && data[data.size() - 769] == 0x0C) {
            take_rgb(data.data() + data.size() - 768, 256);
        } else {
            for (int i = 0; i < 256; ++i) {
                palette[i * 3] = palette[i * 3 + 1] = palette[i * 3 + 2] =
                    static_cast<std::uint8_t>(i);
            }
            palette_count = 256;
        }
    } else if (format == pf8p) {
        // The 16-entry header palette at offset 16 serves 2-bit, 4-bit and multi-plane 1-bit
        // files.
        take_rgb(header + 16, 16);
    }
    // Monochrome pictures are 1 = white unless the header palette says white-then-black.
    const bool invert = format == pf1g && header[16] == 255 && header[17] == 255 &&
                        header[18] == 255 && header[19] == 0 && header[20] == 0 && header[21] == 0;

    if (!AllocateImage(bitmap, width, height, format)) { return Fail(progress); }
    if (format == pf8p) { SetPalette(bitmap, palette.data(), palette_count); }
    const auto w = static_cast<std::int32_t>(width);
    const auto h = static_cast<std::int32_t>(height);
    SetImageInfo(params, w, h, bits, planes);
    const std::uint16_t dpi_x = LoadU16LE(header + 12);
    const std::uint16_t dpi_y = LoadU16LE(header + 14);
    // The resolution is set only when both axes are non-zero.
    if (dpi_x > 0 && dpi_y > 0) { SetDpi(params, dpi_x, dpi_y); }
    StartRows(progress, h);

    TAlphaWriter alpha;
    // A fourth 8-bit plane is read as alpha.
    if (format == pf24RGB && planes == 4 && !alpha.Create(bitmap)) { return Fail(progress); }
    TPcxUnpacker unpacker(data, header[2] == 1);
    // Holds all planes of one scanline, each plane bytes_per_line long, back to back.
    std::vector<std::uint8_t> line(line_bytes);
    for (std::int32_t y = 0; y < h; ++y) {
        if (!unpacker.Line(line.data(), line_bytes)) { return Fail(progress); }
        std::uint8_t* out = bitmap.GetRow(y);
        const std::uint8_t* plane0 = line.data();
        if (format == pf1g) {
            // Copies only the bytes the width needs, dropping line padding.
            std::memcpy(out, plane0, static_cast<std::size_t>((w + 7) / 8));
            if (invert) { InvertBits(out, w); }
        } else if (format == pf8p && bits == 1) {
            for (std::int32_t x = 0; x < w; ++x) {
                int index = 0;
                for (int p = 0; p < planes; ++p) {
                    // Bit x of plane p becomes bit p of the index: with four planes, bits 1,0,1,1
                    // give 1 + 4 + 8 = 13.
                    index |= (GetBit(plane0 + p * bytes_per_line, x) ? 1 : 0) << p;
                }
                out[x] = static_cast<std::uint8_t>(index);
            }
        } else if (format == pf8p) {
            UnpackSamples(plane0, bits, w, out);
        } else {
            const std::uint8_t* red = plane0;
            const std::uint8_t* green = plane0 + bytes_per_line;
            const std::uint8_t* blue = plane0 + 2 * bytes_per_line;
            for (std::int32_t x = 0; x < w; ++x) {
                // Separate red, green and blue planes are interleaved into blue-green-red pixels.
                out[3 * x] = blue[x];
                out[3 * x + 1] = green[x];
                out[3 * x + 2] = red[x];
            }
            if (alpha.Active()) {
                std::uint8_t* alpha_row = alpha.Row(y);
                std::memcpy(alpha_row, plane0 + 3 * bytes_per_line, static_cast<std::size_t>(w));
                alpha.Written(alpha_row, w);
            }
        }
        progress.Advance();
        // Returns without Fail because the abort is already recorded.
        if (progress.Aborted()) { return false; }
    }
    alpha.Finish();
    return true;
}

} // namespace readers

bool ReadPcx(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes)) { return Fail(progress); }
    return readers::DecodePcx(TBytes(bytes), bitmap, params, progress);
}

// Loads the whole file, reads the page table, and decodes the requested page as a PCX image.
bool ReadDcx(TImStream& input, TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    std::vector<std::uint8_t> bytes;
    if (!readers::ReadAllBytes(input, bytes)) { return Fail(progress); }
    readers::TByteReader reader{TBytes(bytes)};
    std::uint32_t magic = 0;
    if (!reader.U32LE(magic) || magic != kDcxMagic) { return Fail(progress); }
    std::vector<std::uint32_t> offsets;
    for (std::size_t i = 0; i < kDcxMaxPages; ++i) {
        std::uint32_t offset = 0;
        // The table ends at the first zero offset, at the end of the data, or after 1023 entries.
        if (!reader.U32LE(offset) || offset == 0) { break; }
        offsets.push_back(offset);
    }
    const std::size_t index =
        params.ImageIndex > 0 ? static_cast<std::size_t>(params.ImageIndex) : 0;
    // The requested page must exist and start inside the file.
    if (index >= offsets.size() || offsets[index] >= bytes.size()) { return Fail(progress); }
    const std::size_t start = offsets[index];
    // A page ends where the next one starts (when that lies behind it), else at the file end.
    std::size_t end = bytes.size();
    if (index + 1 < offsets.size() && offsets[index + 1] > start && offsets[index + 1] < end) {
        end = offsets[index + 1];
    }
    // Every check in DecodePcx also runs on the page's own byte range.
    if (!readers::DecodePcx(TBytes(bytes).subspan(start, end - start), bitmap, params, progress)) {
        return false;
    }
    // The page count is stored only after a page has been decoded.
    params.ImageCount = static_cast<std::int32_t>(offsets.size());
    return true;
}

} // namespace im
