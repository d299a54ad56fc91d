// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_metadata.h"

#include "jpeg/jpeg_markers.h"

#include <cstring>
#include <memory>
#include <string_view>

#include <libexif/exif-data.h>

namespace im {

namespace {

// Deleter for unique_ptr, so the ExifData reference is released on every return path of
// ReadExifSegment.
struct TExifDataFreer {
    void operator()(ExifData* data) const { exif_data_unref(data); }
};

constexpr std::string_view kXmpNamespace = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kAnnotationSignature = "IMLAYERANNOT";
constexpr std::string_view kPhotoshopSignature = "Photoshop 3.0";
constexpr std::uint16_t kIptcResource = 0x0404;
constexpr std::uint8_t kApp1 = 0xE1;

// Reads the first component of a SHORT or LONG entry in the block's own byte order; a LONG is cast
// to int32. Any other format, or data too small for one value, gives nothing.
std::optional<std::int32_t> ReadShort(ExifData* exif, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
    if (entry == nullptr || entry->data == nullptr || entry->components < 1) { return {}; }
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    if (entry->format == EXIF_FORMAT_SHORT && entry->size >= 2) {
        return exif_get_short(entry->data, order);
    }
    if (entry->format == EXIF_FORMAT_LONG && entry->size >= 4) {
        return static_cast<std::int32_t>(exif_get_long(entry->data, order));
    }
    return {};
}

// Only RATIONAL entries are read, and a zero denominator gives nothing; 72/1 gives 72.0.
std::optional<double> ReadRational(ExifData* exif, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
    if (entry == nullptr || entry->data == nullptr || entry->components < 1 || entry->size < 8 ||
        entry->format != EXIF_FORMAT_RATIONAL) {
        return {};
    }
    const ExifRational value = exif_get_rational(entry->data, exif_data_get_byte_order(exif));
    if (value.denominator == 0) { return {}; }
    return static_cast<double>(value.numerator) / static_cast<double>(value.denominator);
}

// strnlen stops at the first NUL or at the entry size, so text with no terminator is still bounded
// by the entry.
std::optional<std::string> ReadText(ExifData* exif, ExifIfd ifd, ExifTag tag) {
    ExifEntry* entry = exif_content_get_entry(exif->ifd[ifd], tag);
    if (entry == nullptr || entry->data == nullptr || entry->format != EXIF_FORMAT_ASCII) {
        return {};
    }
    const auto* text = reinterpret_cast<const char*>(entry->data);
    return std::string(text, ::strnlen(text, entry->size));
}

// Builds a value from count bytes, most significant first. With more than 4 bytes the earlier ones
// shift out of the 32-bit result; a count of 0 gives 0.
std::uint32_t BigEndian(const std::uint8_t* p, std::size_t count) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        value = (value << 8) | p[i];
    }
    return value;
}

// IPTC-IIM data sets: 0x1C, record, data set, a 16-bit length (or, with the top bit set, the
// number of bytes that hold the length), the value. Padding after the last one is allowed.
bool ParseIptcRecords(const std::uint8_t* data, std::size_t size,
                      std::vector<TImIptcRecord>& records) {
    std::size_t at = 0;
    // Stops at the first byte other than 0x1C, or when fewer than 5 bytes remain. The rest counts
    // as padding and the result is true.
    while (at + 5 <= size && data[at] == 0x1C) {
        TImIptcRecord record;
        record.Record = data[at + 1];
        record.DataSet = data[at + 2];
        std::size_t length = BigEndian(data + at + 3, 2);
        at += 5;
        // Extended length: a field of 0x8004 means the next 4 bytes hold the length. The count is
        // limited to 4, so the length fits 32 bits.
        if ((length & 0x8000U) != 0) {
            const std::size_t count = length & 0x7FFFU;
            if (count > 4 || at + count > size) { return false; }
            length = BigEndian(data + at, count);
            at += count;
        }
        // Comparing with size - at, rather than adding length to at, avoids overflowing the sum.
        if (length > size - at) { return false; }
        record.Data.assign(data + at, data + at + length);
        at += length;
        records.push_back(std::move(record));
    }
    return true;
}

} // namespace

// memcmp over 5 bytes also compares the NUL after "Exif", so "Exif" followed by any other byte is
// rejected.
bool IsExifSegment(const std::vector<std::uint8_t>& data) {
    return data.size() >= 5 && std::memcmp(data.data(), "Exif", 5) == 0;
}

std::optional<TImExifValues> ReadExifSegment(const std::vector<std::uint8_t>& data) {
    // At least 14 bytes: 6 header bytes plus an 8-byte TIFF header.
    if (!IsExifSegment(data) || data.size() < 6 + 8) { return {}; }
    const std::unique_ptr<ExifData, TExifDataFreer> exif(exif_data_new());
    if (!exif) { return {}; }
    // Read what the file says; do not let libexif add the tags it thinks are mandatory.
    exif_data_unset_option(exif.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_load_data(exif.get(), data.data(), static_cast<unsigned int>(data.size()));
    TImExifValues values;
    values.Orientation = ReadShort(exif.get(), EXIF_IFD_0, EXIF_TAG_ORIENTATION);
    values.XResolution = ReadRational(exif.get(), EXIF_IFD_0, EXIF_TAG_X_RESOLUTION);
    values.YResolution = ReadRational(exif.get(), EXIF_IFD_0, EXIF_TAG_Y_RESOLUTION);
    values.ResolutionUnit = ReadShort(exif.get(), EXIF_IFD_0, EXIF_TAG_RESOLUTION_UNIT);
    values.InteropIndex =
        ReadText(exif.get(), EXIF_IFD_INTEROPERABILITY, EXIF_TAG_INTEROPERABILITY_INDEX);
    // libexif keeps the embedded thumbnail in the data and size fields of ExifData; they are
    // copied when present.
    if (exif->data != nullptr && exif->size > 0) {
        values.Thumbnail.assign(exif->data, exif->data + exif->size);
    }
    return values;
}

// Edits the first IFD in place without changing the segment's length. It returns false when the
// tag is absent, when its count is not 1, or when its type is neither SHORT nor LONG.
bool SetExifOrientation(std::vector<std::uint8_t>& data, std::uint16_t orientation) {
    constexpr std::size_t kTiffStart = 6; // after "Exif", NUL and a pad byte
    if (!IsExifSegment(data) || data.size() < kTiffStart + 8) { return false; }
    std::uint8_t* tiff = data.data() + kTiffStart;
    const std::size_t size = data.size() - kTiffStart;
    const bool big_endian = tiff[0] == 'M' && tiff[1] == 'M';
    if (!big_endian && !(tiff[0] == 'I' && tiff[1] == 'I')) { return false; }
    // Reads in the block's byte order: in II order, bytes 2A 00 at offset 2 give 42.
    const auto read = [&](std::size_t at, std::size_t count) {
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t byte = big_endian ? i : count - 1 - i;
            value = (value << 8) | tiff[at + byte];
        }
        return value;
    };
    // Writes in the block's byte order: orientation 1 as a SHORT becomes 00 01 in MM order and 01
    // 00 in II order.
    const auto write = [&](std::size_t at, std::size_t count, std::uint32_t value) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t byte = big_endian ? count - 1 - i : i;
            tiff[at + byte] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    if (read(2, 2) != 42) { return false; }
    const std::size_t ifd = read(4, 4);
    // IFD offsets count from the TIFF header, not the segment. The two count bytes must lie inside
    // it.
    if (ifd + 2 > size) { return false; }
    const std::size_t entries = read(ifd, 2);
    for (std::size_t i = 0; i < entries; ++i) {
        // Each entry is 12 bytes: tag, type, count and four value bytes.
        const std::size_t entry = ifd + 2 + 12 * i;
        if (entry + 12 > size) { return false; }
        if (read(entry, 2) != EXIF_TAG_ORIENTATION) { continue; }
        const std::uint32_t type = read(entry + 2, 2);
        // A single value sits in the entry's own four value bytes; more would be elsewhere.
        if (read(entry + 4, 4) != 1) { return false; }
        if (type == EXIF_FORMAT_SHORT) {
            write(entry + 8, 2, orientation);
        } else if (type == EXIF_FORMAT_LONG) {
            write(entry + 8, 4, orientation);
        } else {
            return false;
        }
        return true;
    }
    return false;
}

// Only values that are present overwrite params; absent ones leave the earlier values as they
// were.
void ApplyExifValues(const TImExifValues& values, TIOParams& params) {
    if (values.Orientation) { params.ExifOrientation = *values.Orientation; }
    if (values.XResolution) { params.ExifXResolution = *values.XResolution; }
    if (values.YResolution) { params.ExifYResolution = *values.YResolution; }
    if (values.ResolutionUnit) { params.ExifResolutionUnit = *values.ResolutionUnit; }
    if (values.InteropIndex) { params.ExifInteropIndex = *values.InteropIndex; }
}

// Only the first EXIF APP1 is edited. ExifOrientation becomes 1 even when that segment has no
// orientation tag to rewrite. Without an EXIF APP1, params stay unchanged and the result is false.
bool MarkPictureUpright(TIOParams& params) {
    for (TImJpegMarker& entry : params.JpegMarkers) {
        if (entry.Marker == kApp1 && IsExifSegment(entry.Data)) {
            (void)SetExifOrientation(entry.Data, 1);
            params.ExifOrientation = 1;
            return true;
        }
    }
    return false;
}

std::optional<std::vector<TImIptcRecord>> ReadIptcSegment(const std::vector<std::uint8_t>& data) {
    // "Photoshop 3.0" plus a NUL makes a 14-byte header.
    const std::size_t header = kPhotoshopSignature.size() + 1;
    if (!StartsWith(data, kPhotoshopSignature) || data.size() < header || data[header - 1] != 0) {
        return {};
    }
    // Image resource blocks: "8BIM", 16-bit id, Pascal name padded to an even size, 32-bit
    // data size, data padded to an even size.
    std::size_t at = header;
    const std::size_t size = data.size();
    while (at + 12 <= size && std::memcmp(data.data() + at, "8BIM", 4) == 0) {
        const auto id = static_cast<std::uint16_t>(BigEndian(data.data() + at + 4, 2));
        // The Pascal name's length byte plus its text, rounded up to even: an empty name takes 2
        // bytes, a 2-letter name 4.
        std::size_t name = 1 + data[at + 6];
        name += name & 1U;
        at += 6 + name;
        if (at + 4 > size) { return {}; }
        const std::size_t length = BigEndian(data.data() + at, 4);
        at += 4;
        if (length > size - at) { return {}; }
        // The first IPTC resource decides the result: if its data sets are malformed, nothing is
        // returned and no later block is tried.
        if (id == kIptcResource) {
            std::vector<TImIptcRecord> records;
            if (!ParseIptcRecords(data.data() + at, length, records)) { return {}; }
            return records;
        }
        // Data is padded to an even size, so a 5-byte block advances 6.
        at += length + (length & 1U);
    }
    return {};
}

std::optional<std::string> ReadXmpSegment(const std::vector<std::uint8_t>& data) {
    // Needs at least 30 bytes and the first 24 characters of the namespace. The text after the
    // first NUL is returned, which may be empty.
    if (data.size() < 30 || !StartsWith(data, kXmpNamespace.substr(0, 24))) { return {}; }
    const auto* begin = data.data();
    const auto* nul = static_cast<const std::uint8_t*>(std::memchr(begin, 0, data.size()));
    if (nul == nullptr) { return {}; }
    return std::string(reinterpret_cast<const char*>(nul + 1),
                       static_cast<std::size_t>(data.data() + data.size() - (nul + 1)));
}

std::optional<std::vector<std::uint8_t>>
ReadAnnotationSegment(const std::vector<std::uint8_t>& data) {
    // Returns the bytes after the signature as they are; a segment holding only the signature
    // gives an empty vector.
    if (!StartsWith(data, kAnnotationSignature)) { return {}; }
    return std::vector<std::uint8_t>(data.begin() + kAnnotationSignature.size(), data.end());
}

} // namespace im
