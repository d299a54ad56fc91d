// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_image_data.h"

#include "bitmap/bitmap.h"
#include "bitmap/color_census.h"
#include "bitmap/global_settings.h"
#include "bitmap/icc_profile.h"
#include "bitmap/streams.h"
#include "codecs/fax_picture.h"
#include "codecs/flate.h"
#include "codecs/jbig2_encoder.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length.h"
#include "jpeg/jpeg_page.h"
#include "params/compression.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <cassert>
#include <cstring>
#include <utility>
#include <vector>

namespace im {

namespace {

// Zlib's level for Flate pages: 9 takes longer for no gain on photographs and scans. Indexed
// pages take 8: on a 1280 x 800 screenshot of 50 colours, 6 gives 26.2 KB in 12 ms, 8 gives
// 21.2 KB in 30 ms and 9 gives 20.9 KB in 70 ms.
constexpr int kFlateLevel = 6;
constexpr int kIndexedFlateLevel = 8;

void AddName(TImPdfImageData& data, std::string key, std::string name) {
    data.Entries.emplace_back(std::move(key), std::make_unique<TImPDFNameObject>(std::move(name)));
}

TImDataBlock TakeBytes(TImMemoryStream& stream) { return TImDataBlock(stream.TakeBytes()); }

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
    TImMemoryStream fax(TakeSpareBytes());
    FaxEncodeBitmap(bitmap, group4, fax, progress.AbortFlag);
    data.Bytes = TakeBytes(fax);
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

// Lossless JBIG2 of the stored bits ("JBIG2Decode", no globals, so no DecodeParms): a reader
// gets back exactly those bits, 1 = white.
void EncodeJbig2(TImPdfImageData& data, TImBitmap& bitmap, IOProgress& progress) {
    TImMemoryStream jbig2(TakeSpareBytes());
    Jbig2EncodeBitmap(bitmap, jbig2, progress.AbortFlag);
    data.Bytes = TakeBytes(jbig2);
    AddName(data, "Filter", "JBIG2Decode");
}

// How the pixels of a page are stored in the image: the bits of a 1-bit picture, red, green and
// blue bytes, one gray byte, or packed indices into a palette.
struct TPixelForm {
    enum class TKind { Bits, Rgb, Gray, Indexed } Kind = TKind::Rgb;
    std::vector<std::uint32_t> Palette; // Indexed: the colours, 0xRRGGBB
    int IndexBits = 8;                  // Indexed: 1, 2, 4 or 8
    bool GrayPalette = false;           // Indexed: grays, one byte each over DeviceGray

    std::int32_t Colors() const { return Kind == TKind::Rgb ? 3 : 1; }
    int BitsPerComponent() const {
        return Kind == TKind::Bits ? 1 : Kind == TKind::Indexed ? IndexBits : 8;
    }
    std::int64_t RowBytes(std::int64_t width) const {
        return (width * Colors() * BitsPerComponent() + 7) / 8;
    }
};

// Fills `out` (form.RowBytes(width) bytes) with row `y` of `bitmap` in `form`.
class TRowMaker {
public:
    TRowMaker(TImBitmap& bitmap, const TPixelForm& form)
        : bitmap_(bitmap), form_(form), width_(bitmap.GetWidth()),
          indexer_(form.Kind == TPixelForm::TKind::Indexed ? form.Palette
                                                           : std::vector<std::uint32_t>{}) {}

    void MakeRow(std::int32_t y, std::uint8_t* out) const {
        const std::uint8_t* row = bitmap_.GetRow(y);
        switch (form_.Kind) {
        case TPixelForm::TKind::Bits:
            std::memcpy(out, row, static_cast<std::size_t>(form_.RowBytes(width_)));
            break;
        case TPixelForm::TKind::Rgb:
            // Stored blue, green, red; PDF's DeviceRGB reads red, green, blue.
            for (std::int32_t x = 0; x < width_; ++x, row += 3, out += 3) {
                out[0] = row[2];
                out[1] = row[1];
                out[2] = row[0];
            }
            break;
        case TPixelForm::TKind::Gray:
            for (std::int32_t x = 0; x < width_; ++x, row += 3) {
                out[x] = row[0];
            }
            break;
        case TPixelForm::TKind::Indexed:
            indexer_.IndexRow(row, width_, form_.IndexBits, out);
            break;
        }
    }

private:
    TImBitmap& bitmap_;
    const TPixelForm& form_;
    std::int32_t width_;
    TImPaletteIndexer indexer_;
};

// The rows in `form` as one block, top row first.
TImDataBlock FormRows(TImBitmap& bitmap, const TPixelForm& form) {
    const std::int64_t row_bytes = form.RowBytes(bitmap.GetWidth());
    const std::int32_t height = bitmap.GetHeight();
    TImDataBlock block(row_bytes * height);
    const TRowMaker maker(bitmap, form);
    std::uint8_t* out = block.Data();
    for (std::int32_t row = 0; row < height; ++row, out += row_bytes) {
        maker.MakeRow(row, out);
    }
    return block;
}

void AddColorEntries(TImPdfImageData& data, const TPixelForm& form) {
    switch (form.Kind) {
    case TPixelForm::TKind::Bits:
    case TPixelForm::TKind::Gray:
        AddName(data, "ColorSpace", "DeviceGray");
        break;
    case TPixelForm::TKind::Rgb:
        AddName(data, "ColorSpace", "DeviceRGB");
        break;
    case TPixelForm::TKind::Indexed: {
        // [/Indexed /DeviceRGB hival <palette>], or over /DeviceGray one byte a colour.
        std::string palette;
        palette.reserve(3 * form.Palette.size());
        for (const std::uint32_t colour : form.Palette) {
            palette += static_cast<char>(colour >> 16);
            if (form.GrayPalette) { continue; }
            palette += static_cast<char>(colour >> 8 & 0xFF);
            palette += static_cast<char>(colour & 0xFF);
        }
        auto space = std::make_unique<TImPDFArrayObject>();
        space->Add(std::make_unique<TImPDFNameObject>("Indexed"));
        space->Add(
            std::make_unique<TImPDFNameObject>(form.GrayPalette ? "DeviceGray" : "DeviceRGB"));
        space->Add(
            std::make_unique<TImPDFNumericObject>(static_cast<double>(form.Palette.size() - 1)));
        space->Add(std::make_unique<TImPDFHexStringObject>(std::move(palette)));
        data.Entries.emplace_back("ColorSpace", std::move(space));
        break;
    }
    }
    data.Entries.emplace_back("BitsPerComponent",
                              std::make_unique<TImPDFNumericObject>(form.BitsPerComponent()));
}

// The rows as one continuous LZW input.
void EncodeLzw(TImPdfImageData& data, TImBitmap& bitmap, const TPixelForm& form,
               TImLzwCompressor compressor, IOProgress& progress) {
    const std::int64_t row_bytes = form.RowBytes(bitmap.GetWidth());
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(row_bytes));
    const TRowMaker maker(bitmap, form);
    TImMemoryStream lzw(TakeSpareBytes());
    std::unique_ptr<TImLzwState> state;
    bool written = true;
    for (std::int32_t row = 0; row < bitmap.GetHeight() && written; ++row) {
        maker.MakeRow(row, buffer.data());
        written = compressor(buffer.data(), static_cast<std::int32_t>(row_bytes), lzw, state);
    }
    written = compressor(nullptr, 0, lzw, state) && written;
    if (!written) { progress.Abort(); }
    data.Bytes = TakeBytes(lzw);
    AddName(data, "Filter", "LZWDecode");
}

// Gray and colour rows through PNG predictors and zlib ("FlateDecode", Predictor 15); palette
// indices as they are, at zlib's best compression (they are a third of the colour bytes or
// less, and predicting one index from another gains nothing).
void EncodeFlate(TImPdfImageData& data, TImBitmap& bitmap, const TPixelForm& form,
                 IOProgress& progress) {
    const std::int32_t width = bitmap.GetWidth();
    const std::int64_t row_bytes = form.RowBytes(width);
    const bool indexed = form.Kind == TPixelForm::TKind::Indexed;
    TFlateRowEncoder encoder(indexed ? 1 : form.Colors(),
                             static_cast<std::int32_t>(indexed ? row_bytes : width),
                             indexed ? kIndexedFlateLevel : kFlateLevel, !indexed);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(row_bytes));
    const TRowMaker maker(bitmap, form);
    bool written = true;
    for (std::int32_t y = 0; y < bitmap.GetHeight() && written; ++y) {
        maker.MakeRow(y, row.data());
        written = encoder.AddRow(row.data());
    }
    std::vector<std::uint8_t> bytes;
    if (!written || !encoder.Finish(bytes)) { progress.Abort(); }
    data.Bytes = TImDataBlock(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    AddName(data, "Filter", "FlateDecode");
    if (indexed) { return; }
    auto parms = std::make_unique<TImPDFDictionaryObject>();
    parms->Add("Predictor", std::make_unique<TImPDFNumericObject>(15));
    parms->Add("Colors", std::make_unique<TImPDFNumericObject>(form.Colors()));
    parms->Add("BitsPerComponent", std::make_unique<TImPDFNumericObject>(form.BitsPerComponent()));
    parms->Add("Columns", std::make_unique<TImPDFNumericObject>(width));
    data.Entries.emplace_back("DecodeParms", std::move(parms));
}

// Returns the number of components of the JPEG stream: 1 (gray) or 3.
std::int32_t EncodeJpeg(TImPdfImageData& data, TImBitmap& bitmap, const TImPageEncoding& encoding,
                        bool gray, IOProgress& progress) {
    TImMemoryStream jpeg(TakeSpareBytes());
    const std::int32_t components = WriteJpegPage(jpeg, bitmap, encoding, gray, progress);
    data.Bytes = TakeBytes(jpeg);
    AddName(data, "Filter", "DCTDecode");
    return components;
}

// The colour space of the data the page's profile describes (kIccRgbData, kIccGrayData, ...):
// the picture's, which the PDF writer declares as the image's colours, else the encoding's,
// which a JPEG stream carries; 0 without either.
std::uint32_t ProfileData(const TImBitmap& bitmap, const TImPageEncoding& encoding) {
    if (bitmap.InputProfile != nullptr && !bitmap.InputProfile->IsEmpty()) {
        return bitmap.InputProfile->DataColourSpace();
    }
    return encoding.Profile != nullptr ? encoding.Profile->DataColourSpace() : 0;
}

// The form of a page that is not black and white in exact colours: indexed when the choice
// says the palette pays, gray for gray pictures, otherwise RGB. The grays of an RGB profile are
// not DeviceGray's (ProPhoto RGB's 128, 128, 128 is sRGB 146, 146, 146), so such a picture keeps
// its three channels; the grays of a gray profile index a gray palette that profile describes.
TPixelForm ColourForm(TImCompressionChoice choice, std::uint32_t profile_data) {
    TPixelForm form;
    if (choice.Indexed) {
        form.Kind = TPixelForm::TKind::Indexed;
        form.IndexBits = PaletteBits(choice.Census.Palette.size());
        form.Palette = std::move(choice.Census.Palette);
        form.GrayPalette = choice.Census.Gray && profile_data == kIccGrayData;
    } else if (choice.Census.Gray && profile_data != kIccRgbData) {
        form.Kind = TPixelForm::TKind::Gray;
    }
    return form;
}

// The colour space array of an indexed image ([/Indexed base hival palette]), or null.
TImPDFArrayObject* IndexedSpace(TImPDFObject& space) {
    auto* array = dynamic_cast<TImPDFArrayObject*>(&space);
    if (array == nullptr || array->Count() < 2) { return nullptr; }
    const auto* family = dynamic_cast<const TImPDFNameObject*>(&array->Item(0));
    return family != nullptr && family->Value == "Indexed" ? array : nullptr;
}

// "Group 4, black and white", "Flate, 12 colours", "JPEG, gray": what the page's image got.
std::string DescribeImage(std::string_view method, const TPixelForm& form) {
    std::string text(method);
    switch (form.Kind) {
    case TPixelForm::TKind::Bits:
        return text + ", black and white";
    case TPixelForm::TKind::Rgb:
        return text + ", colour";
    case TPixelForm::TKind::Gray:
        return text + ", gray";
    case TPixelForm::TKind::Indexed:
        return text + ", " + std::to_string(form.Palette.size()) + " colours";
    }
    return text;
}

} // namespace

TImDataBlock RawPdfImageRows(TImBitmap& bitmap) {
    TPixelForm form;
    if (bitmap.GetPixelFormat() == pf1g) { form.Kind = TPixelForm::TKind::Bits; }
    return FormRows(bitmap, form);
}

TImPdfImageData EncodePdfImageData(TImBitmap& bitmap, const TImPageEncoding& encoding,
                                   IOProgress& progress) {
    const bool one_bit = bitmap.GetPixelFormat() == pf1g;
    assert(one_bit || bitmap.GetPixelFormat() == pf24RGB);
    TImCompressionChoice choice = ChooseCompression(bitmap, encoding.Compression,
                                                    encoding.ExactColours, TImDocumentKind::Pdf);
    const TImCompression compression = choice.Compression;
    TPixelForm form;
    if (one_bit) {
        form.Kind = TPixelForm::TKind::Bits;
    } else if (choice.ExactColours) {
        form = ColourForm(std::move(choice), ProfileData(bitmap, encoding));
    }
    TImPdfImageData data;
    data.Chosen = compression;
    data.Written = compression;
    std::string_view method = "uncompressed";
    if (one_bit && compression == TImCompression::RunLength) {
        EncodeRunLength(data, bitmap);
        method = "run-length";
    } else if (one_bit && compression == TImCompression::Jbig2) {
        EncodeJbig2(data, bitmap, progress);
        method = "JBIG2";
    } else if (one_bit &&
               (compression == TImCompression::FaxGroup4 ||
                compression == TImCompression::FaxGroup3 || compression == TImCompression::Flate)) {
        // Group 4 is smaller than Flate for black-and-white pages.
        const bool group4 = compression != TImCompression::FaxGroup3;
        EncodeFax(data, bitmap, group4, progress);
        method = group4 ? "Group 4" : "Group 3";
        data.Written = group4 ? TImCompression::FaxGroup4 : TImCompression::FaxGroup3;
        // Automatic: JBIG2 where it is the smaller of the two (a text page is about two thirds
        // of its Group 4 size; a few pages, such as a blank one, are not smaller).
        if (encoding.Compression == TImCompression::Automatic && group4) {
            TImPdfImageData jbig2;
            EncodeJbig2(jbig2, bitmap, progress);
            if (jbig2.Bytes.Size() < data.Bytes.Size()) {
                data.Bytes = std::move(jbig2.Bytes);
                data.Entries = std::move(jbig2.Entries);
                data.Written = TImCompression::Jbig2;
                method = "JBIG2";
            }
        }
    } else if (!one_bit && compression == TImCompression::Flate) {
        EncodeFlate(data, bitmap, form, progress);
        method = "Flate";
    } else if (!one_bit && compression == TImCompression::Jpeg) {
        // A gray picture makes a one-component JPEG stream.
        const bool gray = form.Kind == TPixelForm::TKind::Gray;
        if (EncodeJpeg(data, bitmap, encoding, gray, progress) == 1) {
            form.Kind = TPixelForm::TKind::Gray;
        }
        method = "JPEG";
    } else if (compression == TImCompression::Lzw && encoding.Lzw != nullptr) {
        EncodeLzw(data, bitmap, form, encoding.Lzw, progress);
        method = "LZW";
    } else {
        // None, a colour page with a run-length or fax code, LZW without a compressor: raw
        // rows.
        data.Bytes = FormRows(bitmap, form);
        data.Written = TImCompression::None;
    }
    data.Description = DescribeImage(method, form);
    AddColorEntries(data, form);
    return data;
}

std::int32_t DeclaredComponents(const TImPDFDictionaryObject& image) {
    const int bits_at = image.IndexOf("BitsPerComponent");
    const int space_at = image.IndexOf("ColorSpace");
    if (bits_at < 0 || space_at < 0) { return 0; }
    const auto* bits =
        dynamic_cast<const TImPDFNumericObject*>(&image.Value(static_cast<std::size_t>(bits_at)));
    TImPDFObject& space = image.Value(static_cast<std::size_t>(space_at));
    const TImPDFArrayObject* indexed = IndexedSpace(space);
    // Indices of any size pick colours of the base's 8-bit components.
    const auto* device =
        dynamic_cast<const TImPDFNameObject*>(indexed != nullptr ? &indexed->Item(1) : &space);
    if (device == nullptr || (indexed == nullptr && (bits == nullptr || bits->Value != 8))) {
        return 0;
    }
    return device->Value == "DeviceRGB" ? 3 : device->Value == "DeviceGray" ? 1 : 0;
}

void DeclareProfile(TImPDFDictionaryObject& image, std::int32_t profile) {
    auto space = std::make_unique<TImPDFArrayObject>();
    space->Add(std::make_unique<TImPDFNameObject>("ICCBased"));
    space->Add(std::make_unique<TImPDFRefObject>(profile, 0));
    const auto space_at = static_cast<std::size_t>(image.IndexOf("ColorSpace"));
    if (TImPDFArrayObject* indexed = IndexedSpace(image.Value(space_at))) {
        indexed->Replace(1, std::move(space));
    } else {
        image.Replace(space_at, std::move(space));
    }
}

TImPdfImageData EncodePdfImageData(TImBitmap& bitmap, TIOParams& params, IOProgress& progress) {
    const TImPageEncoding encoding = PageEncodingOf(params, TImDocumentKind::Pdf);
    TImPdfImageData data = EncodePdfImageData(bitmap, encoding, progress);
    KeepPdfChoice(params, encoding.Compression, data.Chosen, data.Written);
    return data;
}

void KeepPdfChoice(TIOParams& params, TImCompression asked, TImCompression chosen,
                   TImCompression written) {
    if (chosen != asked) { params.PdfCompression = PdfCompressionValue(chosen); }
    if (chosen == TImCompression::Lzw && written == TImCompression::None) {
        params.PdfCompression = PdfCompressionValue(TImCompression::None);
    }
    if (asked == TImCompression::Automatic) { params.PdfExactColours = 1; }
}

} // namespace im
