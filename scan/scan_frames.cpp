// SPDX-License-Identifier: GPL-3.0-or-later
#include "scan/scan_frames.h"

#include "bitmap/bitmap.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace im {

namespace {

// Sample `index` of a row as 8 bits; 1-bit samples are SANE's (set = black).
std::uint8_t Sample(const std::uint8_t* row, std::int32_t index, std::int32_t depth) {
    switch (depth) {
    case 1:
        // Bits are packed most significant first. Index 10 reads mask 0x20 of byte 1. A set bit
        // gives 0 (black) and a clear bit gives 255.
        return (row[index / 8] & (0x80 >> (index % 8))) != 0 ? 0 : 255;
    case 16: {
        std::uint16_t word = 0;
        // memcpy reads the two bytes without an aligned 16-bit load. The word keeps the host byte
        // order in which the frame was stored.
        std::memcpy(&word, row + 2 * static_cast<std::ptrdiff_t>(index), 2); // host order
        return ReduceSample16(word);
    }
    default:
        // Every depth other than 1 and 16 is read as one byte per sample.
        return row[index];
    }
}

bool FillGray(const TScanFrame& frame, TImBitmap& bitmap) {
    const bool bilevel = frame.Depth == 1;
    // Only 1-bit frames keep one bit per pixel. Every other depth is stored as one gray byte per
    // pixel.
    if (!bitmap.Allocate(frame.Width, frame.Lines, bilevel ? pf1g : pf8g)) { return false; }
    for (std::int32_t y = 0; y < frame.Lines; ++y) {
        const std::uint8_t* source =
            frame.Data.data() + static_cast<std::ptrdiff_t>(y) * frame.BytesPerLine;
        std::uint8_t* target = bitmap.GetRow(y);
        if (bilevel) {
            // Whole bytes are copied: a width of 10 gives 2 bytes. Any padding bits of the last
            // byte are copied as well.
            const std::int32_t bytes = (frame.Width + 7) / 8;
            for (std::int32_t x = 0; x < bytes; ++x) {
                // Inverted because SANE sets a bit for black and pf1g sets it for white.
                target[x] = static_cast<std::uint8_t>(~source[x]);
            }
        } else {
            for (std::int32_t x = 0; x < frame.Width; ++x) {
                target[x] = Sample(source, x, frame.Depth);
            }
        }
    }
    return true;
}

// `frames` holds red, green and blue (one interleaved frame, or three single-channel frames).
bool FillColour(const std::vector<TScanFrame>& frames, TImBitmap& bitmap) {
    const TScanFrame& first = frames.front();
    // The picture takes the height of the shortest frame, so three-pass frames of unequal length
    // are cut to the common height.
    std::int32_t lines = first.Lines;
    for (const TScanFrame& frame : frames) {
        lines = std::min(lines, frame.Lines);
    }
    const auto source = [&](TScanFrameFormat wanted) -> const TScanFrame* {
        // A single frame is interleaved RGB, and all three channels read from it.
        if (frames.size() == 1) { return &first; }
        for (const TScanFrame& frame : frames) {
            if (frame.Format == wanted) { return &frame; }
        }
        return nullptr;
    };
    const std::array<const TScanFrame*, 3> channels{source(TScanFrameFormat::Red),
                                                    source(TScanFrameFormat::Green),
                                                    source(TScanFrameFormat::Blue)};
    for (const TScanFrame* channel : channels) {
        // Three frames that lack a channel, for example two Red frames and one Blue, make no
        // picture.
        if (channel == nullptr) { return false; }
    }
    if (!bitmap.Allocate(first.Width, lines, pf24RGB)) { return false; }
    for (std::int32_t y = 0; y < lines; ++y) {
        std::uint8_t* target = bitmap.GetRow(y);
        for (std::int32_t channel = 0; channel < 3; ++channel) {
            const TScanFrame& frame = *channels[static_cast<std::size_t>(channel)];
            const std::uint8_t* row =
                frame.Data.data() + static_cast<std::ptrdiff_t>(y) * frame.BytesPerLine;
            // Whether a frame is interleaved is decided per channel frame. In three-frame sets
            // every frame holds one sample per pixel.
            const bool interleaved = frame.Format == TScanFrameFormat::Rgb;
            for (std::int32_t x = 0; x < first.Width; ++x) {
                // In an interleaved frame, channel c of pixel x is sample 3x+c: green of pixel 2
                // is sample 7.
                const std::int32_t index = interleaved ? 3 * x + channel : x;
                // memory order is blue, green, red
                target[3 * x + (2 - channel)] = Sample(row, index, frame.Depth);
            }
        }
    }
    return true;
}

} // namespace

bool FramesToBitmap(const std::vector<TScanFrame>& frames, TImBitmap& bitmap) {
    if (frames.empty()) { return false; }
    const TScanFrame& first = frames.front();
    for (const TScanFrame& frame : frames) {
        // Every frame must share the first frame's width and depth and hold at least one line.
        // Height may differ and is reconciled in FillColour.
        if (frame.Width != first.Width || frame.Lines <= 0 || frame.Depth != first.Depth) {
            return false;
        }
    }
    const bool colour = first.Format != TScanFrameFormat::Gray;
    // Gray and interleaved RGB take exactly one frame. The single-channel formats take exactly
    // three.
    if (!colour && frames.size() != 1) { return false; }
    if (colour && first.Format == TScanFrameFormat::Rgb && frames.size() != 1) { return false; }
    if (colour && first.Format != TScanFrameFormat::Rgb && frames.size() != 3) { return false; }
    // Built into a scratch bitmap so a failure leaves the caller's picture as it was.
    TImBitmap scanned;
    // The first frame's format chooses the path, so a three-frame set is recognised by a Red,
    // Green or Blue first frame.
    if (!(colour ? FillColour(frames, scanned) : FillGray(first, scanned))) { return false; }
    return bitmap.Assign(scanned);
}

} // namespace im
