// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_file_info.h"

#include "bitmap/global_settings.h"
#include "jpeg/jpeg_markers.h"
#include "jpeg/jpeg_metadata.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace im {

namespace {

constexpr std::uint8_t kSof0 = 0xC0; // baseline
constexpr std::uint8_t kSof1 = 0xC1; // extended sequential, Huffman
constexpr std::uint8_t kSof2 = 0xC2; // progressive, Huffman
constexpr std::uint8_t kDht = 0xC4;
constexpr std::uint8_t kJpg = 0xC8;
constexpr std::uint8_t kDac = 0xCC;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp14 = 0xEE;
constexpr std::uint8_t kTem = 0x01;

// Every SOFn other than DHT, JPG and DAC, which share the range.
bool IsFrameMarker(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != kDht && marker != kJpg && marker != kDac;
}

// Markers without a length: TEM, RST0 to RST7 (SOI and EOI never reach here).
bool IsStandalone(std::uint8_t marker) {
    return marker == kTem || (marker >= 0xD0 && marker <= 0xD7);
}

std::int32_t Word(const std::uint8_t* at) { return (at[0] << 8) | at[1]; }

std::int64_t CeilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// The fewest blocks the components of a w × h frame hold: each component's own size in blocks,
// as a scan of it alone codes it (a scan of several components codes whole MCUs, never fewer).
// `sampling` holds each component's horizontal and vertical factor; nothing when one is
// outside 1 to 4.
std::optional<std::int64_t> FrameBlocks(std::int32_t w, std::int32_t h,
                                        std::span<const std::uint8_t> sampling) {
    std::int32_t h_max = 1;
    std::int32_t v_max = 1;
    for (const std::uint8_t factors : sampling) {
        const std::int32_t hf = factors >> 4;
        const std::int32_t vf = factors & 15;
        if (hf < 1 || hf > 4 || vf < 1 || vf > 4) { return std::nullopt; }
        h_max = std::max(h_max, hf);
        v_max = std::max(v_max, vf);
    }
    std::int64_t blocks = 0;
    for (const std::uint8_t factors : sampling) {
        const std::int64_t width = CeilDiv(std::int64_t{w} * (factors >> 4), h_max);
        const std::int64_t height = CeilDiv(std::int64_t{h} * (factors & 15), v_max);
        blocks += CeilDiv(width, 8) * CeilDiv(height, 8);
    }
    return blocks;
}

} // namespace

std::optional<TImJpegFileInfo> InspectPassThroughJpeg(std::span<const std::uint8_t> bytes) {
    const std::size_t size = bytes.size();
    if (size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) { return std::nullopt; }
    TImJpegFileInfo info;
    bool frame = false;
    bool jfif = false;
    std::optional<std::uint8_t> adobe_transform;
    bool rgb_ids = false;
    std::optional<TJfifDpi> jfif_dpi;
    std::optional<TJfifDpi> exif_dpi;
    std::uint8_t sampling[3] = {};
    std::size_t at = 2;
    while (true) {
        // A marker is FF and a code; FF bytes before the code are fill.
        if (at >= size || bytes[at] != 0xFF) { return std::nullopt; }
        while (at < size && bytes[at] == 0xFF) {
            ++at;
        }
        if (at >= size) { return std::nullopt; }
        const std::uint8_t marker = bytes[at++];
        if (IsStandalone(marker)) { continue; }
        if (at + 2 > size) { return std::nullopt; }
        const auto length = static_cast<std::size_t>(Word(&bytes[at]));
        if (length < 2 || at + length > size) { return std::nullopt; }
        const std::uint8_t* payload = &bytes[at + 2];
        const std::size_t payload_size = length - 2;
        at += length;

        if (marker == kSos) {
            info.ScanOffset = static_cast<std::int64_t>(at);
            break;
        }
        if (IsFrameMarker(marker)) {
            if (frame || (marker != kSof0 && marker != kSof1 && marker != kSof2)) {
                return std::nullopt;
            }
            if (payload_size < 6) { return std::nullopt; }
            const std::int32_t components = payload[5];
            if (payload[0] != 8 || (components != 1 && components != 3) ||
                payload_size < 6 + 3 * static_cast<std::size_t>(components)) {
                return std::nullopt;
            }
            info.Height = Word(payload + 1);
            info.Width = Word(payload + 3);
            info.Components = components;
            info.Progressive = marker == kSof2;
            for (std::int32_t c = 0; c < components; ++c) {
                sampling[c] = payload[7 + 3 * c];
            }
            rgb_ids =
                components == 3 && payload[6] == 'R' && payload[9] == 'G' && payload[12] == 'B';
            frame = true;
        } else if (marker == kApp0 && payload_size >= 5 &&
                   std::string_view(reinterpret_cast<const char*>(payload), 5) ==
                       std::string_view("JFIF\0", 5)) {
            jfif = true;
            if (payload_size >= 12 && !jfif_dpi) {
                jfif_dpi =
                    JfifDensityToDpi(payload[7], static_cast<std::uint16_t>(Word(payload + 8)),
                                     static_cast<std::uint16_t>(Word(payload + 10)));
            }
        } else if (marker == kApp14 && payload_size >= 12 &&
                   std::string_view(reinterpret_cast<const char*>(payload), 5) == "Adobe") {
            adobe_transform = payload[11];
        } else if (marker == kApp1 && info.ExifOrientation == 0) {
            const std::vector<std::uint8_t> data(payload, payload + payload_size);
            if (IsExifSegment(data)) {
                const auto values = ReadExifSegment(data);
                if (values && values->Orientation) { info.ExifOrientation = *values->Orientation; }
                if (values && values->XResolution && values->YResolution) {
                    const double factor = values->ResolutionUnit == 3 ? 2.54 : 1.0;
                    exif_dpi = TJfifDpi{TruncatedDpi(*values->XResolution * factor),
                                        TruncatedDpi(*values->YResolution * factor)};
                }
            }
        }
    }
    if (!frame || info.Width < 1 || info.Height < 1) { return std::nullopt; }
    const std::optional<std::int64_t> blocks = FrameBlocks(
        info.Width, info.Height,
        std::span<const std::uint8_t>(sampling, static_cast<std::size_t>(info.Components)));
    if (!blocks) { return std::nullopt; }
    if (!info.Progressive) { info.MinimumScanBytes = CeilDiv(*blocks * 2, 8); }
    // DCT decoders take three components as YCbCr unless an Adobe segment says otherwise;
    // libjpeg also takes identifiers "RGB" without JFIF or Adobe segments as RGB.
    if (info.Components == 3 && !adobe_transform && !jfif && rgb_ids) { return std::nullopt; }
    if (info.Components == 3 && adobe_transform && *adobe_transform > 1) { return std::nullopt; }
    // The resolution as the JPEG reader takes it: the JFIF density, or the EXIF resolution
    // when the density only gives the aspect 1:1.
    if (jfif_dpi) {
        const bool aspect_only = jfif_dpi->X == 1 && jfif_dpi->Y == 1;
        const TJfifDpi dpi = aspect_only && exif_dpi ? *exif_dpi : *jfif_dpi;
        if (dpi.X >= 2 && dpi.Y >= 2) {
            info.DpiX = dpi.X;
            info.DpiY = dpi.Y;
        }
    }
    return info;
}

bool IsCompleteKeptJpeg(const TImJpegFileInfo& info, std::int64_t file_size,
                        std::span<const std::uint8_t> tail) {
    if (std::int64_t{info.Width} * info.Height > GlobalSettings().MaxImagePixels) { return false; }
    if (tail.size() < 2 || tail[tail.size() - 2] != 0xFF || tail[tail.size() - 1] != 0xD9) {
        return false;
    }
    return file_size - 2 - info.ScanOffset >= info.MinimumScanBytes;
}

std::optional<TImJpegFileInfo> InspectKeptJpeg(std::span<const std::uint8_t> bytes) {
    std::optional<TImJpegFileInfo> info = InspectPassThroughJpeg(bytes);
    if (!info || !IsCompleteKeptJpeg(*info, static_cast<std::int64_t>(bytes.size()), bytes)) {
        return std::nullopt;
    }
    return info;
}

bool IsUprightOrientation(std::int32_t orientation) { return orientation < 2 || orientation > 8; }

} // namespace im
