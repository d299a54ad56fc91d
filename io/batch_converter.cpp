// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/batch_converter.h"

#include "bitmap/bitmap.h"
#include "bitmap/file_copy.h"
#include "bitmap/global_settings.h"
#include "bitmap/page_picture.h"
#include "bitmap/streams.h"
#include "cleanup/downsample.h"
#include "io/bitmap_pool.h"
#include "io/jpeg_reencode.h"
#include "io/ordered_pipeline.h"
#include "io/picture_loading.h"
#include "jpeg/jpeg_file_info.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "readers/file_formats.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <optional>
#include <utility>

namespace im {

namespace {

// The record the loader describes a picture in: only how it is read comes from the options.
void PrepareLoaderRecord(TIOParams& params, const TImBatchOptions& options) {
    params.AutoAdjustOrientation = options.AutoOrient ? 1 : 0;
}

// The JPEG settings of every JPEG the batch encodes.
TImJpegSettings BatchJpegSettings(const TImBatchOptions& options) {
    TImJpegSettings jpeg;
    jpeg.Quality = options.JpegQuality;
    jpeg.OptimalHuffman = options.OptimizeJpeg;
    return jpeg;
}

bool AsksForJpeg(const TImBatchOptions& options) {
    return options.Compression == TImCompression::Jpeg ||
           options.Compression == TImCompression::Automatic;
}

// Where a picture of w × h pixels goes on its page: nothing for the writers' own placement.
std::optional<TImPagePlacement> PagePlacement(const TImBatchOptions& options, std::int32_t w,
                                              std::int32_t h, std::int32_t dpi_x,
                                              std::int32_t dpi_y) {
    if (!options.Layout) { return std::nullopt; }
    return PlacePicture(w, h, dpi_x, dpi_y, options.PaperWidth, options.PaperHeight,
                        *options.Layout);
}

// The pixels per inch a w × h picture gets where its page prints it, the higher of the two
// sides'; 0 when it is not printed.
double PrintedDpi(const TImBatchOptions& options, std::int32_t w, std::int32_t h,
                  std::int32_t dpi_x, std::int32_t dpi_y) {
    const TImPagePlacement placed =
        PagePlacement(options, w, h, dpi_x, dpi_y)
            .value_or(PlaceTopLeft(w, h, options.PaperWidth, options.PaperHeight));
    if (placed.Width <= 0 || placed.Height <= 0) { return 0.0; }
    return std::max(72.0 * w / placed.Width, 72.0 * h / placed.Height);
}

bool PrintedAboveMaxDpi(const TImBatchOptions& options, std::int32_t w, std::int32_t h,
                        std::int32_t dpi_x, std::int32_t dpi_y) {
    return options.MaxDpi > 0 && PrintedDpi(options, w, h, dpi_x, dpi_y) > options.MaxDpi;
}

// Reduces a page picture printed above MaxDpi to MaxDpi, its resolution in `params` scaled with
// it so that a page the picture's size keeps its size. False when the smaller picture cannot be
// made (the picture is then as it was).
bool ReduceToMaxDpi(TImBitmap& bitmap, TIOParams& params, const TImBatchOptions& options,
                    TImBatchPage& page) {
    const std::int32_t w = bitmap.GetWidth();
    const std::int32_t h = bitmap.GetHeight();
    const double printed = PrintedDpi(options, w, h, params.DpiX(), params.DpiY());
    if (options.MaxDpi <= 0 || printed <= options.MaxDpi) { return true; }
    const double scale = options.MaxDpi / printed;
    const auto width =
        std::clamp<std::int32_t>(static_cast<std::int32_t>(std::lround(w * scale)), 1, w);
    const auto height =
        std::clamp<std::int32_t>(static_cast<std::int32_t>(std::lround(h * scale)), 1, h);
    if (width == w && height == h) { return true; }
    TImBitmap reduced;
    if (!Downsample(bitmap, width, height, reduced)) { return false; }
    reduced.MoveTo(bitmap);
    // An unknown resolution is placed as 72 dpi; the reduced picture names the one that keeps
    // that size.
    const auto scaled = [](std::int32_t dpi, std::int32_t after, std::int32_t before) {
        const double known = dpi > 0 ? dpi : 72.0;
        return std::max<std::int32_t>(
            1, static_cast<std::int32_t>(std::lround(known * after / before)));
    };
    params.SetDpiX(scaled(params.DpiX(), width, w));
    params.SetDpiY(scaled(params.DpiY(), height, h));
    page.ReducedFromDpi = static_cast<std::int32_t>(std::lround(printed));
    page.ReducedToDpi = options.MaxDpi;
    return true;
}

// What --progress says of a page whose data are a JPEG stream described by `info` (the file's
// own, `kept`, or one made from its coefficients).
void DescribeJpegStreamPage(TImBatchPage& page, const TImJpegFileInfo& info, bool kept) {
    page.KeptJpeg = kept;
    page.FileType = kFileTypeJpeg;
    page.Width = info.Width;
    page.Height = info.Height;
    page.Encoding =
        std::string(kept ? "JPEG kept, " : "JPEG, ") + (info.Components == 1 ? "gray" : "colour");
}

// The place on the paper of a page whose data are a JPEG stream, from the stream's resolution.
std::optional<TImPagePlacement> JpegStreamPlacement(const TImJpegFileInfo& info,
                                                    const TImBatchOptions& options) {
    const std::int32_t fallback = GlobalSettings().DefaultDpi;
    return PagePlacement(options, info.Width, info.Height, info.DpiX > 0 ? info.DpiX : fallback,
                         info.DpiY > 0 ? info.DpiY : fallback);
}

// A JPEG stream whose picture is printed above MaxDpi: its page is made from reduced pixels.
bool JpegStreamAboveMaxDpi(const TImJpegFileInfo& info, const TImBatchOptions& options) {
    const std::int32_t fallback = GlobalSettings().DefaultDpi;
    return PrintedAboveMaxDpi(options, info.Width, info.Height,
                              info.DpiX > 0 ? info.DpiX : fallback,
                              info.DpiY > 0 ? info.DpiY : fallback);
}

TImJpegFrame FrameOf(const TImJpegFileInfo& info) {
    return {info.Width, info.Height, info.Components};
}

// Whether a page picture is blank, when the batch looks for blank pages; a blank page that is
// to be left out is marked so and loses its page.
bool CheckBlank(TImBatchPage& page, TImBitmap& bitmap, std::int32_t dpi,
                const TImBatchOptions& options) {
    if (options.Blank == TImBlankPages::Keep) { return false; }
    page.Blank = IsBlankPage(bitmap, dpi, options.BlankThreshold);
    page.LeftOut = page.Blank && options.Blank == TImBlankPages::Skip;
    if (page.LeftOut) { page.Page = TImEncodedPage{}; }
    return page.LeftOut;
}

// The blank check and the recognised words of a page whose data are not made from its decoded
// picture (a kept or requantised JPEG): the picture is decoded for them only.
void CheckDecodedPicture(TImBatchPage& page, std::size_t input_index, const std::string& input,
                         const TImBatchOptions& options, const TImBatchLoader& loader,
                         const TImDocumentWriter& writer) {
    if (!options.Recognize && options.Blank == TImBlankPages::Keep) { return; }
    TIOParams params;
    PrepareLoaderRecord(params, options);
    TImBitmap bitmap;
    std::int32_t count = 1;
    std::string reason;
    try {
        if (loader(input_index, input, 0, bitmap, params, count, reason) &&
            MakePagePicture(bitmap) && !CheckBlank(page, bitmap, params.DpiX(), options) &&
            options.Recognize) {
            writer.SetText(page.Page, options.Recognize(bitmap, params.DpiX()));
        }
    } catch (const std::exception&) {
        // The page stays without text, as a page whose picture holds none.
    }
}

// The bytes a kept JPEG's page is made from: the file's first kKeptHeadBytes (enough for its
// segments up to the scan, which is all a PDF page needs until the document copies the data from
// the file), or all of it when its segments are longer; and what the file was when they were
// read.
struct TKeptHead {
    std::vector<std::uint8_t> Bytes;
    TImJpegFileInfo Info;
    TImFileIdentity Identity;
};

constexpr std::int64_t kKeptHeadBytes = 256 * 1024;

std::optional<TKeptHead> ReadKeptHead(const std::string& path) {
    // Without blocking on a named pipe, which is then read as a picture to decode.
    TImFileStream file(TImFileDescriptor(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)));
    struct stat status {};
    if (::fstat(file.Descriptor(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    const std::optional<TImFileIdentity> identity = FileIdentity(file.Descriptor());
    if (!identity || identity->Size <= 0) { return std::nullopt; }
    TKeptHead head;
    head.Identity = *identity;
    for (std::int64_t wanted = std::min(identity->Size, kKeptHeadBytes);; wanted = identity->Size) {
        head.Bytes.resize(static_cast<std::size_t>(wanted));
        if (file.ReadAt(0, head.Bytes.data(), wanted) != wanted) { return std::nullopt; }
        if (auto info = InspectPassThroughJpeg(head.Bytes)) {
            head.Info = *info;
            break;
        }
        if (wanted == identity->Size) { return std::nullopt; }
    }
    // Its end, for the checks the segments cannot answer (a declared size the data cannot fill).
    std::uint8_t tail[2] = {};
    if (file.ReadAt(identity->Size - 2, tail, 2) != 2 ||
        !IsCompleteKeptJpeg(head.Info, identity->Size, tail)) {
        return std::nullopt;
    }
    // A file written to while it was read is read again as a picture to decode.
    if (FileIdentity(file.Descriptor()) != head.Identity) { return std::nullopt; }
    return head;
}

// The page of a JPEG file that can go into the document unchanged, or nothing.
// `above_max_dpi` is set for a JPEG file that could be kept but is printed above MaxDpi.
std::optional<TImBatchPage> KeptJpegPage(std::size_t input_index, const std::string& input,
                                         const TImBatchOptions& options,
                                         const TImBatchLoader& loader,
                                         const TImDocumentWriter& writer, bool& above_max_dpi) {
    if (!options.KeepJpeg || options.Cleanup || !AsksForJpeg(options)) { return std::nullopt; }
    const std::optional<TKeptHead> head = ReadKeptHead(input);
    // A picture that must be turned upright is decoded, turned and encoded again.
    if (!head || (options.AutoOrient && !IsUprightOrientation(head->Info.ExifOrientation))) {
        return std::nullopt;
    }
    if (JpegStreamAboveMaxDpi(head->Info, options)) {
        above_max_dpi = true;
        return std::nullopt;
    }
    TImBatchPage page;
    page.Page = writer.EncodeJpegFilePage(head->Bytes, FrameOf(head->Info),
                                          {input, 0, head->Identity.Size, head->Identity},
                                          JpegStreamPlacement(head->Info, options));
    if (!page.Page.IsPage()) { return std::nullopt; }
    DescribeJpegStreamPage(page, head->Info, true);
    CheckDecodedPicture(page, input_index, input, options, loader, writer);
    return page;
}

// The page of a JPEG file re-encoded from its coefficients, or nothing.
std::optional<TImBatchPage> ReencodedJpegPage(std::size_t input_index, const std::string& input,
                                              const TImBatchOptions& options,
                                              const TImBatchLoader& loader,
                                              const TImDocumentWriter& writer,
                                              TImBitmapPool* pool) {
    if (!options.CoefficientReencode || options.Cleanup || !AsksForJpeg(options) || input.empty()) {
        return std::nullopt;
    }
    std::unique_ptr<TImJpegBlockStore> blocks =
        pool != nullptr ? pool->TakeBlocks() : std::make_unique<TImJpegBlockStore>();
    auto page_stream = ReencodeJpegFile(input, BatchJpegSettings(options), options.AutoOrient,
                                        options.OptimizeJpeg, blocks.get());
    if (pool != nullptr) { pool->GiveBlocks(std::move(blocks)); }
    // Its resolution is known once the stream is made (and turned upright).
    if (!page_stream || JpegStreamAboveMaxDpi(page_stream->Info, options)) { return std::nullopt; }
    TImBatchPage page;
    page.Page = writer.EncodeJpegPage(std::move(page_stream->Bytes), FrameOf(page_stream->Info),
                                      JpegStreamPlacement(page_stream->Info, options));
    DescribeJpegStreamPage(page, page_stream->Info, false);
    CheckDecodedPicture(page, input_index, input, options, loader, writer);
    return page;
}

std::optional<TImBatchPage> UndecodedJpegPage(std::size_t input_index, const std::string& input,
                                              const TImBatchOptions& options,
                                              const TImBatchLoader& loader,
                                              const TImDocumentWriter& writer, TImBitmapPool* pool,
                                              bool& above_max_dpi) {
    if (auto kept = KeptJpegPage(input_index, input, options, loader, writer, above_max_dpi)) {
        return kept;
    }
    // A file known to be reduced is not requantised first.
    if (above_max_dpi) { return std::nullopt; }
    return ReencodedJpegPage(input_index, input, options, loader, writer, pool);
}

// Reads and encodes image `index`; sets `count` after image 0.
TImBatchPage EncodePicture(std::size_t input_index, const std::string& input, std::int32_t index,
                           const TImBatchOptions& options, const TImBatchLoader& loader,
                           std::int32_t& count, const TImDocumentWriter& writer,
                           TImBitmapPool* bitmaps) {
    TImBatchPage page;
    page.Image = index;
    TIOParams params;
    PrepareLoaderRecord(params, options);
    // The picture's storage goes back to the pool once its page is encoded; a picture that gave
    // no page may have left its bitmap in any state, so that one is freed.
    std::unique_ptr<TImBitmap> owned =
        bitmaps != nullptr ? bitmaps->Take() : std::make_unique<TImBitmap>();
    TImBitmap& bitmap = *owned;
    try {
        if (!loader(input_index, input, index, bitmap, params, count, page.Failure)) {
            if (page.Failure.empty()) { page.Failure = "cannot be read"; }
            return page;
        }
        page.FileType = params.FileType;
    } catch (const std::exception& error) {
        page.Failure = error.what();
        return page;
    }
    // The same page picture as the wizard's: transparency laid on white, then black-and-white
    // or 24-bit colour.
    if (!MakePagePicture(bitmap)) {
        page.Failure = "not enough memory to make its page";
        return page;
    }
    // A blank page is found on the picture as read, before anything else is spent on it.
    if (CheckBlank(page, bitmap, params.DpiX(), options)) {
        if (bitmaps != nullptr) { bitmaps->Give(std::move(owned)); }
        return page;
    }
    if (!ReduceToMaxDpi(bitmap, params, options, page)) {
        page.Failure = "not enough memory to reduce its resolution";
        return page;
    }
    if (options.Cleanup) { page.Cleanup = options.Cleanup(bitmap, params.DpiX()); }
    // Recognition may turn the picture upright, so it comes before the page takes its size.
    TImTextLayer text;
    if (options.Recognize) { text = options.Recognize(bitmap, params.DpiX()); }
    page.Width = bitmap.GetWidth();
    page.Height = bitmap.GetHeight();
    // What the page is encoded with: the batch's options and the picture as it was read.
    TImPageEncoding encoding = PageEncodingOf(params, writer.Kind());
    encoding.Compression = options.Compression;
    encoding.ExactColours = options.ExactColours;
    encoding.Jpeg = BatchJpegSettings(options);
    encoding.Placement =
        PagePlacement(options, page.Width, page.Height, params.DpiX(), params.DpiY());
    // A colour page asked to be run-length or fax that its writer stores as raw rows (PDF).
    const bool colour_asked_bilevel =
        bitmap.GetPixelFormat() == pf24RGB && (options.Compression == TImCompression::RunLength ||
                                               options.Compression == TImCompression::FaxGroup3 ||
                                               options.Compression == TImCompression::FaxGroup4 ||
                                               options.Compression == TImCompression::Jbig2);
    IOProgress progress;
    page.Page = writer.EncodePage(bitmap, encoding, progress);
    page.Encoding = page.Page.Description;
    if (colour_asked_bilevel && page.Page.IsPage() && page.Page.Written == TImCompression::None) {
        page.UncompressedColourBytes = page.Page.DataBytes;
    }
    page.EncoderFailed = progress.Aborted();
    writer.SetText(page.Page, text);
    if (bitmaps != nullptr && !page.EncoderFailed) { bitmaps->Give(std::move(owned)); }
    return page;
}

} // namespace

std::vector<TImBatchPage> EncodeBatchInput(std::size_t input_index, const std::string& input,
                                           const TImBatchOptions& options,
                                           const TImBatchLoader& loader,
                                           const TImDocumentWriter& writer,
                                           TImBitmapPool* bitmaps) {
    if (!loader) {
        return EncodeBatchInput(input_index, input, options, LoadBatchFile, writer, bitmaps);
    }
    std::vector<TImBatchPage> pages;
    bool above_max_dpi = false;
    if (auto undecoded = UndecodedJpegPage(input_index, input, options, loader, writer, bitmaps,
                                           above_max_dpi)) {
        pages.push_back(std::move(*undecoded));
        return pages;
    }
    std::int32_t count = 1;
    for (std::int32_t index = 0; index < count; ++index) {
        pages.push_back(
            EncodePicture(input_index, input, index, options, loader, count, writer, bitmaps));
        pages.back().JpegNotKept = above_max_dpi && pages.back().ReducedToDpi > 0;
        // An input whose first image cannot be read has no more.
        if (index == 0 && !pages.back().Failure.empty()) { break; }
    }
    return pages;
}

std::optional<TImBatchPage> EncodeUndecodedJpegPage(const std::string& input,
                                                    const TImBatchOptions& options,
                                                    const TImDocumentWriter& writer) {
    bool above_max_dpi = false;
    return UndecodedJpegPage(0, input, options, LoadBatchFile, writer, nullptr, above_max_dpi);
}

bool LoadBatchFile(std::size_t /*input_index*/, const std::string& input, std::int32_t index,
                   TImBitmap& bitmap, TIOParams& params, std::int32_t& count, std::string& reason) {
    TImLoadFailure failure;
    if (!LoadPicture(input, index, bitmap, params, failure)) {
        reason = DescribeLoadFailure(failure);
        return false;
    }
    if (index == 0) { count = LoadedPageCount(params); }
    return true;
}

void ConvertBatch(const std::vector<std::string>& inputs, const TImBatchOptions& options,
                  const TImBatchLoader& loader, TImDocumentWriter& document,
                  const TImBatchInputDone& input_done) {
    ConvertBatch(
        inputs.size(), [&inputs](std::size_t i) { return inputs[i]; }, options, loader, document,
        input_done);
}

void ConvertBatch(std::size_t count, const TImBatchInputName& input, const TImBatchOptions& options,
                  const TImBatchLoader& loader, TImDocumentWriter& document,
                  const TImBatchInputDone& input_done) {
    using TPages = std::vector<TImBatchPage>;
    TImBitmapPool bitmaps;
    const std::function<TPages(std::size_t)> produce = [&](std::size_t i) {
        return EncodeBatchInput(i, input(i), options, loader, document, &bitmaps);
    };
    const std::function<void(std::size_t, TPages&)> commit = [&](std::size_t i, TPages& pages) {
        for (TImBatchPage& page : pages) {
            if (!page.Failure.empty() || page.LeftOut) { continue; }
            document.AppendPage(std::move(page.Page));
        }
        if (input_done) { input_done(i, input(i), pages); }
    };
    RunInOrder(count, options.Jobs, produce, commit);
}

} // namespace im
