// SPDX-License-Identifier: GPL-3.0-or-later
// The byte-level rules of the JPEG adapter that need no decoder: where the data starts, the ICC
// profile spread over APP2 chunks, the order in which metadata segments are written back, and
// the reduced-size decoding choice.
#pragma once

#include "bitmap/streams.h"
#include "params/io_params.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace im {

// How far after the stream position a JPEG may start: positions p to p + 149 are tried.
inline constexpr std::int64_t kJpegStartSearch = 150;
// Profile bytes per APP2 chunk when a profile is written back.
inline constexpr std::size_t kIccChunkSize = 32000;

// The position of the first FF D8 FF within kJpegStartSearch bytes of the current position, or
// nothing. The stream position is left wherever the search stopped.
std::optional<std::int64_t> FindJpegStart(TImStream& stream);

// Collects the "ICC_PROFILE" APP2 chunks from the current position up to the first frame, and
// puts the stream back where it was. Empty when there is none, or when a chunk of the announced
// count is missing or the chunks disagree about the count (a partial profile is no profile).
std::vector<std::uint8_t> ScanIccProfile(TImStream& stream);

// Replaces every APP2 entry by the chunks of `profile`: "ICC_PROFILE", NUL, sequence number
// (1-based), chunk count, then at most 32,000 profile bytes. A profile that would need more
// than 255 chunks cannot be numbered and is not written (the APP2 entries are still removed).
void RebuildIccMarkers(std::vector<TImJpegMarker>& markers,
                       const std::vector<std::uint8_t>& profile);

// Orders the segments for writing: by marker code (ICC chunks by sequence number), with the
// unstable quicksort whose order of equal codes readers have always seen, then the first EXIF
// APP1 segment moved to the front of the APP1 group.
void SortJpegMarkers(std::vector<TImJpegMarker>& markers);

// The scale denominator (1, 2, 4 or 8) for JpegScale: 1 full, 2 half, 3 quarter, 4 eighth, 0 the
// smallest decoding still at least as large as the wanted size.
std::int32_t ChooseJpegScale(std::uint8_t jpeg_scale, std::int32_t wanted_width,
                             std::int32_t wanted_height, std::uint32_t image_width,
                             std::uint32_t image_height);

// The resolution a JFIF header gives: units 0 and 1 as they are, 2 (per centimetre) times 2.54
// truncated (118 → 299); nothing for other units.
struct TJfifDpi {
    std::int32_t X = 0;
    std::int32_t Y = 0;
};
// A resolution in dots per inch cut to a whole number: 0 for no value or one not above 0, the
// largest int32 for one beyond it.
std::int32_t TruncatedDpi(double value);

std::optional<TJfifDpi> JfifDensityToDpi(std::uint8_t unit, std::uint16_t x_density,
                                         std::uint16_t y_density);

// True when `data` begins with `signature` (the bytes of the text, without its NUL).
bool StartsWith(const std::vector<std::uint8_t>& data, std::string_view signature);

} // namespace im
