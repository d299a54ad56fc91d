#include "pdf/pdf_image_data.h"

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "codecs/fax_picture.h"
#include "codecs/flate.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length.h"
#include "jpeg/jpeg_page.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

namespace im {

namespace {

constexpr std::uint8_t kPdfRaw = 0;
constexpr std::uint8_t kPdfRunLength = 1;
constexpr std::uint8_t kPdfFaxGroup4 = 2;
constexpr std::uint8_t kPdfFaxGroup3 = 3;
constexpr std::uint8_t kPdfJpeg = 4;
constexpr std::uint8_t kPdfLzw = 5;
constexpr std::uint8_t kPdfFlate = 6;

// Zlib's level for Flate pages.
constexpr int kFlateLevel = 6;

std::int64_t RowBytes(TImBitmap& bitmap) {
    const std::int64_t width = bitmap.GetWidth();
    return bitmap.GetPixelFormat() == pf1g ? (width + 7) / 8 : 3 * width;
}

void AddName(TImPdfImageData& data, std::string key, std::string name) {
    data.Entries.emplace_back(std::move(key), std::make_unique<TImPDFNameObject>(std::move(name)));
}

void AddColorEntries(TImPdfImageData& data, bool one_bit, bool gray) {
    AddName(data, "ColorSpace", one_bit || gray ? "DeviceGray" : "DeviceRGB");
    data.Entries.emplace_back("BitsPerComponent",
                              std::make_unique<TImPDFNumericObject>(one_bit ? 1 : 8));
}

TImDataBlock CopyOf(const TImMemoryStream& stream) {
    return {stream.Bytes().data(), stream.Size()};
}

// The whole 1-bit block in one run, so runs may cross row ends; filter "[/RunLengthDecode ]".
void EncodeRunLength(TImPdfImageData& data, TImBitmap& bitmap) {
    const TImDataBlock rows = RawPdfImageRows(bitmap);
    const auto count = static_cast<std::int32_t>(rows.Size());
    std::vector<std::uint8_t> packed(static_cast<std::size_t>(RunLengthBound(count)));
    const std::int32_t n = RunLengthEncode(rows.Data(), count, packed.data());
    data.Bytes = TImDataBlock(packed.data(), n);
    auto filters = std::make_unique<TImPDFArrayObject>();
    filters->Add(std::make_unique<TImPDFNameObject>("RunLengthDecode"));
    data.Entries.emplace_back("Filter", std::move(filters));
}

// Group 4 (K -1) or Group 3 two-dimensional (K 1) data of the stored bits; BlackIs1 true gives
// a reader back exactly those bits, 1 = white.
void EncodeFax(TImPdfImageData& data, TImBitmap& bitmap, bool group4, IOProgress& progress) {
    const std::int32_t width = bitmap.GetWidth();
    const std::int32_t height = bitmap.GetHeight();
    TImMemoryStream fax;
    FaxEncodeBitmap(bitmap, group4, fax, progress.AbortFlag);
    data.Bytes = CopyOf(fax);
    AddName(data, "Filter", "CCITTFaxDecode");
    auto parms = std::make_unique<TImPDFDictionaryObject>();
    parms->Add("K", std::make_unique<TImPDFNumericObject>(group4 ? -1 : 1));
    parms->Add("BlackIs1", std::make_unique<TImPDFBooleanObject>(true));
    parms->Add("Columns", std::make_unique<TImPDFNumericObject>(width));
    parms->Add("Rows", std::make_unique<TImPDFNumericObject>(height));
    parms->Add("EndOfLine", std::make_unique<TImPDFBooleanObject>(false));
    parms->Add("Uncompressed", std::make_unique<TImPDFBooleanObject>(true));
    parms->Add("EncodedByteAlign", std::make_unique<TImPDFBooleanObject>(false));
    parms->Add("EndOfBlock", std::make_unique<TImPDFBooleanObject>(false));
    data.Entries.emplace_back("DecodeParms", std::move(parms));
}

// The rows as one continuous LZW input (colour pixels turned to red, green, blue first).
void EncodeLzw(TImPdfImageData& data, TImBitmap& bitmap, TImLzwCompressor compressor,
               IOProgress& progress) {
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    const std::int64_t row_bytes = RowBytes(bitmap);
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(row_bytes));
    TImMemoryStream lzw;
    std::unique_ptr<TImLzwState> state;
    bool written = true;
    for (std::int32_t row = 0; row < bitmap.GetHeight() && written; ++row) {
        const std::uint8_t* pixels = bitmap.GetRow(row);
        if (one_bit) {
            written = compressor(pixels, static_cast<std::int32_t>(row_bytes), lzw, state);
            continue;
        }
        std::memcpy(buffer.data(), pixels, buffer.size());
        for (std::size_t i = 0; i < buffer.size(); i += 3) {
            std::swap(buffer[i], buffer[i + 2]);
        }
        written = compressor(buffer.data(), static_cast<std::int32_t>(row_bytes), lzw, state);
    }
    written = compressor(nullptr, 0, lzw, state) && written;
    if (!written) { progress.Abort(); }
    data.Bytes = CopyOf(lzw);
    AddName(data, "Filter", "LZWDecode");
}

// Colour rows through PNG predictors and zlib ("FlateDecode", Predictor 15).
void EncodeFlate(TImPdfImageData& data, TImBitmap& bitmap, IOProgress& progress) {
    const std::int32_t width = bitmap.GetWidth();
    TFlateRowEncoder encoder(3, width, kFlateLevel);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(RowBytes(bitmap)));
    bool written = true;
    for (std::int32_t y = 0; y < bitmap.GetHeight() && written; ++y) {
        std::memcpy(row.data(), bitmap.GetRow(y), row.size());
        for (std::size_t i = 0; i < row.size(); i += 3) {
            std::swap(row[i], row[i + 2]);
        }
        written = encoder.AddRow(row.data());
    }
    std::vector<std::uint8_t> bytes;
    if (!written || !encoder.Finish(bytes)) { progress.Abort(); }
    data.Bytes = TImDataBlock(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    AddName(data, "Filter", "FlateDecode");
    auto parms = std::make_unique<TImPDFDictionaryObject>();
    parms->Add("Predictor", std::make_unique<TImPDFNumericObject>(15));
    parms->Add("Colors", std::make_unique<TImPDFNumericObject>(3));
    parms->Add("BitsPerComponent", std::make_unique<TImPDFNumericObject>(8));
    parms->Add("Columns", std::make_unique<TImPDFNumericObject>(width));
    data.Entries.emplace_back("DecodeParms", std::move(parms));
}

// Returns the number of components of the JPEG stream: 1 (gray) or 3.
std::int32_t EncodeJpeg(TImPdfImageData& data, TImBitmap& bitmap, TIOParams& params,
                        IOProgress& progress) {
    TImMemoryStream jpeg;
    WriteJpegPageStream(jpeg, bitmap, params, progress);
    data.Bytes = CopyOf(jpeg);
    AddName(data, "Filter", "DCTDecode");
    return JpegPageComponents(params.JpegColorSpace);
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
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    assert(one_bit || bitmap.GetPixelFormat() == pf24RGB);
    // JPEG is not offered for 1-bit pages: they take Group 3, and the record keeps the 3.
    if (one_bit && params.PdfCompression == kPdfJpeg) { params.PdfCompression = kPdfFaxGroup3; }
    const std::uint8_t compression = params.PdfCompression;
    TImLzwCompressor lzw = params.LzwCompressor;
    if (compression == kPdfLzw && lzw == nullptr) {
        // No LZW encoder installed: the page goes out uncompressed and the record says so.
        params.PdfCompression = kPdfRaw;
    }
    TImPdfImageData data;
    bool gray = one_bit;
    if (one_bit && compression == kPdfRunLength) {
        EncodeRunLength(data, bitmap);
    } else if (one_bit && (compression == kPdfFaxGroup4 || compression == kPdfFaxGroup3 ||
                           compression == kPdfFlate)) {
        // Group 4 is smaller than Flate for black-and-white pages.
        EncodeFax(data, bitmap, compression != kPdfFaxGroup3, progress);
    } else if (!one_bit && compression == kPdfFlate) {
        EncodeFlate(data, bitmap, progress);
    } else if (!one_bit && compression == kPdfJpeg) {
        gray = EncodeJpeg(data, bitmap, params, progress) == 1;
    } else if (compression == kPdfLzw && lzw != nullptr) {
        EncodeLzw(data, bitmap, lzw, progress);
    } else {
        // 0, values above 5, and a colour page with a run-length or fax code: raw rows.
        data.Bytes = RawPdfImageRows(bitmap);
    }
    AddColorEntries(data, one_bit, gray);
    return data;
}

} // namespace im
