// SPDX-License-Identifier: GPL-3.0-or-later
// The frames a SANE device delivers for one picture, and the bitmap they make.
#pragma once

#include <cstdint>
#include <vector>

namespace im {

class TImBitmap;

// How a frame's samples are laid out: gray, interleaved RGB, or one channel of a three-pass
// colour scan (the same meanings as SANE's frame formats).
enum class TScanFrameFormat { Gray, Rgb, Red, Green, Blue };

// One frame as read: `Lines` rows of `BytesPerLine` bytes, samples of `Depth` bits (1, 8 or
// 16; 16-bit samples in the host's byte order, 1-bit samples set for black).
struct TScanFrame {
    TScanFrameFormat Format = TScanFrameFormat::Gray;
    std::int32_t Depth = 8;
    std::int32_t Width = 0;
    std::int32_t BytesPerLine = 0;
    std::int32_t Lines = 0;
    std::vector<std::uint8_t> Data;
};

// A 16-bit sample to 8 bits, rounded to the nearest: 0x0081 → 1, 0xFF00 → 254.
constexpr std::uint8_t ReduceSample16(std::uint16_t sample) {
    return static_cast<std::uint8_t>((static_cast<std::uint32_t>(sample) * 255u + 32767u) / 65535u);
}

// Builds the picture of `frames` (one gray or RGB frame, or three single-channel frames in any
// order) into `bitmap`: 1-bit gray stays pf1g (white set), 8- and 16-bit gray become pf8g, colour
// pf24RGB. False, with `bitmap` untouched, when the frames do not make one picture or the pixels
// cannot be stored.
[[nodiscard]] bool FramesToBitmap(const std::vector<TScanFrame>& frames, TImBitmap& bitmap);

} // namespace im
