// SPDX-License-Identifier: GPL-3.0-or-later
// Test helpers around libtiff, the independent decoder (and reference encoder) for the LZW and
// CCITT fax data our encoders write: the data is stored as the one strip of a TIFF file and
// decoded by libtiff.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace im::test {

struct TStripImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bits_per_sample = 1;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t t4_options = 0;                       // Compression 3 only
    std::uint16_t fill_order = FILLORDER_MSB2LSB;       // 1; FILLORDER_LSB2MSB is 2
    std::uint16_t photometric = PHOTOMETRIC_MINISWHITE; // fax: 1 bits are black
};

struct TTiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TTiffHandle = std::unique_ptr<TIFF, TTiffCloser>;

inline void SetStripTags(TIFF* tiff, const TStripImage& image) {
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, image.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, image.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, image.bits_per_sample);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, image.height);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, image.photometric);
    TIFFSetField(tiff, TIFFTAG_FILLORDER, image.fill_order);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, image.compression);
    if (image.compression == COMPRESSION_CCITTFAX3) {
        TIFFSetField(tiff, TIFFTAG_GROUP3OPTIONS, image.t4_options);
    }
}

// Stores `strip` as the raw strip of a one-strip TIFF file at `path`, then decodes it with
// libtiff. Returns the decoded bytes (rows of ceiling(width * bits / 8) bytes), or nothing when
// libtiff reports an error.
inline std::optional<std::vector<std::uint8_t>>
DecodeStripWithLibtiff(const std::string& path, const TStripImage& image,
                       const std::vector<std::uint8_t>& strip) {
    {
        TTiffHandle tiff(TIFFOpen(path.c_str(), "w"));
        if (!tiff) { return std::nullopt; }
        SetStripTags(tiff.get(), image);
        std::vector<std::uint8_t> copy = strip;
        if (TIFFWriteRawStrip(tiff.get(), 0, copy.data(), static_cast<tmsize_t>(copy.size())) < 0) {
            return std::nullopt;
        }
    }
    TTiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) { return std::nullopt; }
    const std::size_t row_bytes = (image.width * image.bits_per_sample + 7) / 8;
    std::vector<std::uint8_t> decoded(row_bytes * image.height);
    const tmsize_t got =
        TIFFReadEncodedStrip(tiff.get(), 0, decoded.data(), static_cast<tmsize_t>(decoded.size()));
    if (got != static_cast<tmsize_t>(decoded.size())) { return std::nullopt; }
    return decoded;
}

// Encodes `rows` (each `row_bytes` long, ceiling(width / 8) bytes or more) with libtiff's own
// encoder for `image.compression` and returns the raw strip it wrote.
inline std::optional<std::vector<std::uint8_t>> EncodeStripWithLibtiff(const std::string& path,
                                                                       const TStripImage& image,
                                                                       const std::uint8_t* rows,
                                                                       std::size_t row_bytes) {
    {
        TTiffHandle tiff(TIFFOpen(path.c_str(), "w"));
        if (!tiff) { return std::nullopt; }
        SetStripTags(tiff.get(), image);
        const std::size_t packed = (image.width + 7) / 8;
        std::vector<std::uint8_t> data(packed * image.height);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            std::copy_n(rows + y * row_bytes, packed, data.begin() + std::ptrdiff_t(y * packed));
        }
        if (TIFFWriteEncodedStrip(tiff.get(), 0, data.data(), static_cast<tmsize_t>(data.size())) <
            0) {
            return std::nullopt;
        }
    }
    TTiffHandle tiff(TIFFOpen(path.c_str(), "r"));
    if (!tiff) { return std::nullopt; }
    std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(tiff.get(), 0)));
    if (TIFFReadRawStrip(tiff.get(), 0, raw.data(), static_cast<tmsize_t>(raw.size())) < 0) {
        return std::nullopt;
    }
    return raw;
}

} // namespace im::test
