// SPDX-License-Identifier: GPL-3.0-or-later
// The one process-wide settings object of the imaging layer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace im {

class TImStream;
struct TImLzwState;

// The LZW compressor contract: the first call (state empty) starts a compression, later calls
// continue it, a call with count 0 finishes it and empties the state. Returns false when the
// output stream took fewer bytes than it was given; the caller then stops and sets its abort flag.
using TImLzwCompressor = bool (*)(const std::uint8_t* data, std::int32_t count, TImStream& output,
                                  std::unique_ptr<TImLzwState>& state);

struct TImGlobalSettings {
    // Percent weights of the colour-to-gray rule.
    std::int32_t GrayWeightRed = 21;
    std::int32_t GrayWeightGreen = 71;
    std::int32_t GrayWeightBlue = 8;
    // Memory policy of new bitmaps; -1 means "derive the file threshold from physical memory".
    std::int64_t DefaultMinFileSize = -1;
    bool FileFallback = true;
    bool SegmentedMemory = true;
    // Folder of temporary files; empty means TMPDIR, or /tmp when that is unset.
    std::string TempFolder;
    bool ColorManagement = true;
    bool ApplyEmbeddedProfiles = false;
    std::int32_t AdobeRgbAssumption = 2;
    std::int32_t DefaultDpi = 300;
    // Every reader refuses a picture whose declared width × height exceeds this, before it
    // allocates anything: a few hundred hostile bytes must not claim gigabytes of storage.
    std::int64_t MaxImagePixels = 300'000'000;
    // Empty until the imaging layer is initialised (InitImagingLayer).
    TImLzwCompressor DefaultLzwCompressor = nullptr;
};

// Created on first use, never destroyed before exit.
TImGlobalSettings& GlobalSettings();

// Whether a picture of width × height pixels may be read: both sides at least 1 and at most
// 2^31 - 1, and the product within MaxImagePixels. A refusal for the pixel limit is remembered for
// the calling thread, so a caller can tell a picture that is too large from damaged data after a
// failed load.
bool PictureSizeAllowed(std::int64_t width, std::int64_t height);

// The width and height of the last picture refused for the pixel limit on this thread since
// ClearRefusedPictureSize, or 0 × 0.
struct TImPictureSize {
    std::int64_t Width = 0;
    std::int64_t Height = 0;
};
TImPictureSize RefusedPictureSize();
void ClearRefusedPictureSize();

// The folder where temporary files go, ending in '/': TempFolder, else TMPDIR, else /tmp.
std::string TemporaryFolder();

} // namespace im
