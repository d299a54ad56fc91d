// SPDX-License-Identifier: GPL-3.0-or-later
// Readers of the metadata segments a JPEG file carries: EXIF (APP1, through libexif), IPTC
// (the IPTC-NAA resource of a Photoshop APP13 segment), XMP (APP1) and our own annotation
// segment (APP1, "IMLAYERANNOT").
#pragma once

#include "params/io_params.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace im {

// The values the JPEG reader takes from an EXIF segment. A value the segment does not carry
// stays empty and leaves the parameter record as it was.
struct TImExifValues {
    std::optional<std::int32_t> Orientation;
    std::optional<double> XResolution;
    std::optional<double> YResolution;
    std::optional<std::int32_t> ResolutionUnit; // 2 inches, 3 centimetres
    std::optional<std::string> InteropIndex;    // "R98", "R03", "THM"
    std::vector<std::uint8_t> Thumbnail;        // the compressed thumbnail (a JPEG), if any
};

// True when `data` (an APP1 segment without marker and length) begins with "Exif" and its NUL.
bool IsExifSegment(const std::vector<std::uint8_t>& data);
// Parses an EXIF APP1 segment (TIFF structure 6 bytes in); nothing when libexif cannot read it.
std::optional<TImExifValues> ReadExifSegment(const std::vector<std::uint8_t>& data);
// Rewrites the orientation of an EXIF APP1 segment in place: the value of the first
// Orientation entry (tag 0x0112, one SHORT or LONG) of IFD0, in the segment's byte order.
// False, with the segment unchanged, when it holds no such entry or the entry lies outside it.
bool SetExifOrientation(std::vector<std::uint8_t>& data, std::uint16_t orientation);
// Stores the values that are present into the EXIF fields of `params`.
void ApplyExifValues(const TImExifValues& values, TIOParams& params);
// The picture `params` describes is upright now: ExifOrientation becomes 1, and so does the
// orientation in its EXIF segment (the first APP1 segment of JpegMarkers that is one), so that
// the segment written back with the picture does not turn it again. False, with nothing
// changed, when it has no EXIF segment.
bool MarkPictureUpright(TIOParams& params);

// The data sets of the first IPTC-NAA resource (0x0404) of a "Photoshop 3.0" APP13 segment;
// nothing when the segment is not one or holds no such resource.
std::optional<std::vector<TImIptcRecord>> ReadIptcSegment(const std::vector<std::uint8_t>& data);

// The XMP packet text of an APP1 segment: at least 30 bytes, opening with the first 24
// characters of the XMP namespace "http://ns.adobe.com/xap/1.0/"; the text follows the NUL
// that ends the namespace. Nothing for other segments.
std::optional<std::string> ReadXmpSegment(const std::vector<std::uint8_t>& data);

// The bytes after the "IMLAYERANNOT" signature of our annotation APP1 segment, or nothing.
std::optional<std::vector<std::uint8_t>>
ReadAnnotationSegment(const std::vector<std::uint8_t>& data);

} // namespace im
