// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_markers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>

namespace im {

namespace {

constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp2 = 0xE2;
constexpr std::string_view kIccSignature = "ICC_PROFILE";
// The 11 signature bytes, a NUL, the sequence number and the count make 14 bytes. So the sequence
// number sits at index 12 and profile data starts at index 14.
constexpr std::size_t kIccHeaderSize = 14; // signature, NUL, sequence number, chunk count

// Forward reading through an 8,192-byte buffer; -1 at the end of the stream.
class TBufferedReader {
public:
    explicit TBufferedReader(TImStream& stream) : stream_(stream) {}

    // Refills only when every buffered byte has been handed out. A read returning 0 or less gives
    // -1 and leaves the buffer empty, so the next call tries to read again.
    int Next() {
        if (position_ == filled_) {
            const std::int64_t got =
                stream_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
            if (got <= 0) { return -1; }
            filled_ = static_cast<std::size_t>(got);
            position_ = 0;
        }
        return buffer_[position_++];
    }

    // The 16-bit big-endian length of a segment, or -1 at the end.
    int Length() {
        const int high = Next();
        const int low = Next();
        // Both bytes are read before the check, so a stream ending after one byte still gives -1.
        // For example, bytes 01 10 give 272.
        return low < 0 || high < 0 ? -1 : high * 256 + low;
    }

    // False when the stream ends first.
    bool Read(std::uint8_t* data, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const int byte = Next();
            if (byte < 0) { return false; }
            data[i] = static_cast<std::uint8_t>(byte);
        }
        return true;
    }

    bool Skip(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (Next() < 0) { return false; }
        }
        return true;
    }

private:
    TImStream& stream_;
    std::array<std::uint8_t, 8192> buffer_{};
    std::size_t filled_ = 0;
    std::size_t position_ = 0;
};

// Markers whose segment the pre-scan steps over: DHT, DAC, JPG, SOS, DQT and the rest of the
// D? and E? range, every APPn but APP2, and COM. Everything else not listed as standalone (a
// frame header, end of image) ends the scan.
bool IsSkippedSegment(int marker) {
    return marker == 0xC4 || marker == 0xC8 || marker == 0xCC ||
           (marker >= 0xDA && marker <= 0xE1) || (marker >= 0xE3 && marker <= 0xFE);
}

// Codes up to BF and D0 to D8 carry no length field, so the pre-scan reads no length for them.
bool IsStandalone(int marker) { return marker <= 0xBF || (marker >= 0xD0 && marker <= 0xD8); }

bool IsIccChunk(const TImJpegMarker& entry) {
    // More than 13 bytes guarantees that index 12, the sequence number CompareMarkers reads,
    // exists.
    return entry.Marker == kApp2 && entry.Data.size() > 13 && StartsWith(entry.Data, kIccSignature);
}

// Orders by marker code. Two ICC chunks with the same code compare by sequence number. Any other
// pair with equal codes counts as equal, so their order is whatever the partitioning leaves.
int CompareMarkers(const TImJpegMarker& a, const TImJpegMarker& b) {
    if (a.Marker != b.Marker) { return a.Marker < b.Marker ? -1 : 1; }
    if (IsIccChunk(a) && IsIccChunk(b) && a.Data[12] != b.Data[12]) {
        return a.Data[12] < b.Data[12] ? -1 : 1;
    }
    return 0;
}

// Hoare-style partitioning around the middle entry, recursing on the left part and looping on the
// right. The pivot is held by index, not copied, so the index must follow its entry through each
// swap.
void QuickSort(std::vector<TImJpegMarker>& list, std::ptrdiff_t low, std::ptrdiff_t high) {
    std::ptrdiff_t i = 0;
    do {
        i = low;
        std::ptrdiff_t j = high;
        std::ptrdiff_t pivot = (low + high) / 2;
        do {
            while (CompareMarkers(list[static_cast<std::size_t>(i)],
                                  list[static_cast<std::size_t>(pivot)]) < 0) {
                ++i;
            }
            while (CompareMarkers(list[static_cast<std::size_t>(j)],
                                  list[static_cast<std::size_t>(pivot)]) > 0) {
                --j;
            }
            if (i <= j) {
                if (i != j) {
                    std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(j)]);
                }
                // The pivot index follows the entry it pointed at.
                if (pivot == i) {
                    pivot = j;
                } else if (pivot == j) {
                    pivot = i;
                }
                ++i;
                --j;
            }
        } while (i <= j);
        // Only the left part recurses; the right part is taken by the outer loop, which sets low
        // to i and repeats while i < high.
        if (low < j) { QuickSort(list, low, j); }
        low = i;
    } while (i < high);
}

} // namespace

bool StartsWith(const std::vector<std::uint8_t>& data, std::string_view signature) {
    return data.size() >= signature.size() &&
           std::memcmp(data.data(), signature.data(), signature.size()) == 0;
}

// Reads up to 152 bytes, looping because Read may return fewer than asked. The two extra bytes let
// a signature starting at offset 149 be checked whole.
std::optional<std::int64_t> FindJpegStart(TImStream& stream) {
    const std::int64_t start = stream.Position();
    std::array<std::uint8_t, kJpegStartSearch + 2> window{};
    std::int64_t got = 0;
    while (got < static_cast<std::int64_t>(window.size())) {
        const std::int64_t n =
            stream.Read(window.data() + got, static_cast<std::int64_t>(window.size()) - got);
        if (n <= 0) { break; }
        got += n;
    }
    // i + 2 < got keeps all three bytes within what was read: a 10-byte stream tests offsets 0 to
    // 7. The result is the absolute position start + i.
    for (std::int64_t i = 0; i + 2 < got && i < kJpegStartSearch; ++i) {
        const auto at = static_cast<std::size_t>(i);
        if (window[at] == 0xFF && window[at + 1] == 0xD8 && window[at + 2] == 0xFF) {
            return start + i;
        }
    }
    return std::nullopt;
}

std::vector<std::uint8_t> ScanIccProfile(TImStream& stream) {
    const std::int64_t start = stream.Position();
    TBufferedReader reader(stream);
    std::vector<std::vector<std::uint8_t>> chunks;
    std::vector<bool> present;
    std::size_t found = 0;
    bool consistent = true;
    int byte = reader.Next();
    while (byte >= 0 && consistent) {
        // Bytes outside a marker are passed over one at a time until an FF turns up.
        if (byte != 0xFF) {
            byte = reader.Next();
            continue;
        }
        const int marker = reader.Next();
        if (marker < 0) { break; }
        if (marker == 0xFF) {
            // Fill bytes: the second FF may start the marker.
            byte = marker;
            continue;
        }
        // Setting byte to 0 makes the next pass read a fresh byte instead of taking the marker
        // code for an FF.
        byte = 0;
        if (IsStandalone(marker)) { continue; }
        if (IsSkippedSegment(marker)) {
            const int length = reader.Length();
            // A length below 2 cannot count its own two bytes. Either that or a stream too short
            // to skip ends the walk, and what was collected so far is judged below.
            if (length < 2 || !reader.Skip(static_cast<std::size_t>(length - 2))) { break; }
            continue;
        }
        // Any other marker with a segment ends the walk, so APP2 chunks after it are not looked
        // at.
        if (marker != kApp2) { break; }
        const int length = reader.Length();
        if (length < 2) { break; }
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(length - 2));
        if (!reader.Read(payload.data(), payload.size())) { break; }
        // An APP2 that is too short, has another signature or has no NUL at index 11 is stepped
        // over without touching the chunk bookkeeping.
        if (payload.size() < kIccHeaderSize || !StartsWith(payload, kIccSignature) ||
            payload[11] != 0) {
            continue;
        }
        const std::size_t sequence = payload[12];
        const std::size_t count = payload[13];
        // The first valid chunk fixes the count, and a count of 0 ends the walk. A later chunk
        // announcing a different count makes the result empty.
        if (chunks.empty()) {
            if (count == 0) { break; }
            chunks.resize(count);
            present.assign(count, false);
        } else if (count != chunks.size()) {
            consistent = false;
            break;
        }
        // Sequence 0, a number above the count or a repeat is ignored, so the first copy of each
        // number wins. With count 3 and chunks arriving as 2, 1, 2, 3, the walk stops after the 3.
        if (sequence == 0 || sequence > count || present[sequence - 1]) { continue; }
        chunks[sequence - 1].assign(payload.begin() + kIccHeaderSize, payload.end());
        present[sequence - 1] = true;
        if (++found == count) { break; }
    }
    std::vector<std::uint8_t> profile;
    // Chunks are joined in sequence-number order, whatever their order in the file.
    if (consistent && found > 0 && found == chunks.size()) {
        for (const auto& chunk : chunks) {
            profile.insert(profile.end(), chunk.begin(), chunk.end());
        }
    }
    (void)stream.Seek(start);
    return profile;
}

void RebuildIccMarkers(std::vector<TImJpegMarker>& markers,
                       const std::vector<std::uint8_t>& profile) {
    std::erase_if(markers, [](const TImJpegMarker& entry) { return entry.Marker == kApp2; });
    // Rounds up: a 70,000-byte profile gives 3 chunks of 32,000, 32,000 and 6,000 bytes. An empty
    // profile gives 0, so no APP2 remains.
    const std::size_t count = (profile.size() + kIccChunkSize - 1) / kIccChunkSize;
    if (count == 0 || count > 255) { return; }
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = i * kIccChunkSize;
        // Only the last chunk can be shorter than kIccChunkSize.
        const std::size_t size = std::min(kIccChunkSize, profile.size() - offset);
        TImJpegMarker chunk{kApp2, {}};
        chunk.Data.reserve(kIccHeaderSize + size);
        chunk.Data.assign(kIccSignature.begin(), kIccSignature.end());
        chunk.Data.push_back(0);
        chunk.Data.push_back(static_cast<std::uint8_t>(i + 1));
        chunk.Data.push_back(static_cast<std::uint8_t>(count));
        const auto first = profile.begin() + static_cast<std::ptrdiff_t>(offset);
        chunk.Data.insert(chunk.Data.end(), first, first + static_cast<std::ptrdiff_t>(size));
        markers.push_back(std::move(chunk));
    }
}

// Sorting first puts all APP1 entries next to each other. The EXIF search starts one past the
// first APP1 entry, so a later EXIF APP1 trades places with it rather than shifting the group.
void SortJpegMarkers(std::vector<TImJpegMarker>& markers) {
    if (markers.size() > 1) {
        QuickSort(markers, 0, static_cast<std::ptrdiff_t>(markers.size()) - 1);
    }
    const auto first_app1 = std::find_if(markers.begin(), markers.end(),
                                         [](const TImJpegMarker& m) { return m.Marker == kApp1; });
    if (first_app1 == markers.end()) { return; }
    const auto exif = std::find_if(first_app1 + 1, markers.end(), [](const TImJpegMarker& m) {
        return m.Marker == kApp1 && StartsWith(m.Data, "Exif");
    });
    if (exif != markers.end()) { std::iter_swap(first_app1, exif); }
}

std::int32_t ChooseJpegScale(std::uint8_t jpeg_scale, std::int32_t wanted_width,
                             std::int32_t wanted_height, std::uint32_t image_width,
                             std::uint32_t image_height) {
    // Values 1 to 4 map directly to 1, 2, 4 and 8; any value above 4 gives 1.
    switch (jpeg_scale) {
    case 1:
        return 1;
    case 2:
        return 2;
    case 3:
        return 4;
    case 4:
        return 8;
    case 0:
        if (wanted_width <= 0 || wanted_height <= 0) { return 1; }
        // The largest divisor is tried first, with truncating division. For 4000×3000 and a wanted
        // 900×700, 8 gives 500×375 (too small) and 4 gives 1000×750, so the result is 4.
        for (const std::uint32_t d : {8U, 4U, 2U}) {
            if (image_width / d >= static_cast<std::uint32_t>(wanted_width) &&
                image_height / d >= static_cast<std::uint32_t>(wanted_height)) {
                return static_cast<std::int32_t>(d);
            }
        }
        return 1;
    default:
        return 1;
    }
}

std::int32_t TruncatedDpi(double value) {
    // NaN, infinity and values not above 0 give 0. Values at or above the int32 maximum are
    // clamped, and the rest are truncated toward zero (299.9 gives 299).
    if (!std::isfinite(value) || value <= 0.0) { return 0; }
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    return static_cast<std::int32_t>(value);
}

std::optional<TJfifDpi> JfifDensityToDpi(std::uint8_t unit, std::uint16_t x_density,
                                         std::uint16_t y_density) {
    switch (unit) {
    case 0:
    case 1:
        return TJfifDpi{x_density, y_density};
    case 2:
        // Multiplied in double and then truncated. Even 65,535 × 2.54 = 166,458.9 fits an int32.
        return TJfifDpi{static_cast<std::int32_t>(x_density * 2.54),
                        static_cast<std::int32_t>(y_density * 2.54)};
    default:
        return std::nullopt;
    }
}

} // namespace im
