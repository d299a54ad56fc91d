#include "pdf/pdf_image_data.h"

#include "bitmap/bitmap.h"
#include "io/io_params.h"
#include "io/io_progress.h"

#include <cassert>
#include <cstring>
#include <utility>

namespace im {

namespace {

std::int64_t RowBytes(TImBitmap& bitmap) {
    const std::int64_t width = bitmap.GetWidth();
    return bitmap.GetPixelFormat() == pf1g ? (width + 7) / 8 : 3 * width;
}

void AddColorEntries(TImPdfImageData& data, bool one_bit) {
    data.Entries.emplace_back(
        "ColorSpace", std::make_unique<TImPDFNameObject>(one_bit ? "DeviceGray" : "DeviceRGB"));
    data.Entries.emplace_back("BitsPerComponent",
                              std::make_unique<TImPDFNumericObject>(one_bit ? 1 : 8));
}

} // namespace

TImDataBlock RawPdfImageRows(TImBitmap& bitmap) {
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    const std::int64_t row_bytes = RowBytes(bitmap);
    const std::int32_t height = bitmap.GetHeight();
    TImDataBlock block(row_bytes * height);
    std::uint8_t* out = block.Data();
    for (std::int32_t row = 0; row < height; ++row, out += row_bytes) {
        std::memcpy(out, bitmap.GetRow(row), static_cast<std::size_t>(row_bytes));
        if (!one_bit) {
            // Stored blue, green, red; PDF's DeviceRGB reads red, green, blue.
            for (std::int64_t i = 0; i < row_bytes; i += 3) {
                std::swap(out[i], out[i + 2]);
            }
        }
    }
    return block;
}

TImPdfImageData EncodePdfImageData(TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    (void)progress; // the JPEG form reports progress through it
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    assert(one_bit || bitmap.GetPixelFormat() == pf24RGB);
    TImPdfImageData data;
    // A colour page is compressed only by JPEG (4) or LZW (5): run-length and fax codes (1 to
    // 3) leave its rows raw, and the parameter stays as it was.
    const bool raw_by_rule = params.PdfCompression == 0 ||
                             (!one_bit && params.PdfCompression >= 1 && params.PdfCompression <= 3);
    if (!raw_by_rule) {
        // No encoder for this form is linked in: the page goes out uncompressed and says so.
        params.PdfCompression = 0;
    }
    data.Bytes = RawPdfImageRows(bitmap);
    AddColorEntries(data, one_bit);
    return data;
}

} // namespace im
