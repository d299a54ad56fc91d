// SPDX-License-Identifier: GPL-3.0-or-later
// Many pictures into one open PDF or PostScript document: pictures are read and their pages
// encoded on a pool of threads, and the pages join the document in input order, so the document
// is the same byte for byte whatever the number of threads.
#pragma once

#include "cleanup/blank_page.h"
#include "params/compression.h"
#include "params/document_writer.h"
#include "params/text_layer.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace im {

class TImBitmap;
class TImBitmapPool;
class TIOParams;

using TImPageCleanup = std::function<std::string(TImBitmap& page, std::int32_t dpi)>;

struct TImBatchOptions {
    // The compression of every page. Automatic chooses for each: Group 4 for black and white,
    // lossless for drawings (IsDrawing: PDF Flate, indexed or gray; PostScript run-length), the
    // file's own data for a JPEG file that can be kept (the KeepJpeg conditions), JPEG for other
    // photos.
    TImCompression Compression = TImCompression::RunLength;
    // A picture whose pixels are all gray makes a one-component page (PDF: every compression;
    // PostScript: JPEG), and a PDF page under Flate of at most 256 colours an indexed one
    // (PdfExactColours). Always on with Automatic.
    bool ExactColours = false;
    // Optimised Huffman tables for every JPEG the batch encodes, from pixels (JpegOptimalHuffman)
    // or from coefficients.
    bool OptimizeJpeg = false;
    std::int32_t PaperWidth = 595; // points
    std::int32_t PaperHeight = 842;
    // Each page placed by PlacePicture with the picture's resolution (GlobalSettings'
    // DefaultDpi when it names none); without a layout, the writers' own placement.
    std::optional<TImPageLayout> Layout;
    std::int32_t JpegQuality = 80;
    // Pictures turned upright by their EXIF orientation while they are read.
    bool AutoOrient = true;
    // JPEG pages of JPEG files carry the file's bytes when a DCT decoder reads them as they are
    // and the file is whole and within the pixel limit (InspectKeptJpeg) and, with AutoOrient,
    // the picture is stored upright.
    bool KeepJpeg = false;
    // JPEG pages of JPEG files that are not kept are made from the file's DCT coefficients,
    // requantised and turned upright on the blocks, where the page's frame allows it
    // (ReencodeJpegFile); false decodes every picture to pixels.
    bool CoefficientReencode = false;
    // Threads that read and encode; 1 does everything on the calling thread.
    std::int32_t Jobs = 1;
    // When set, changes each picture after it is read and made a page picture (pf1g or pf24RGB;
    // `dpi` its resolution, 0 when unknown) and before it is recognised and encoded, and says
    // what it did for the page's Cleanup note (empty: nothing to say). Called on the thread that
    // encodes the page. JPEG files then always go through their pixels: neither their bytes nor
    // their coefficients would carry the change.
    TImPageCleanup Cleanup;
    // When set, every page gets an invisible text layer of the words recognised on its picture
    // (kept JPEG pages too, from their decoded picture), on the thread that encodes it.
    TImPageRecognizer Recognize;
    // Pages whose picture is blank (IsBlankPage at BlankThreshold parts per million, measured
    // on the picture as read) are marked (TImBatchPage::Blank) or left out of the document.
    TImBlankPages Blank = TImBlankPages::Keep;
    double BlankThreshold = kDefaultBlankThresholdPpm;
    // Pictures printed at more than MaxDpi pixels per inch on their page (the placement decides:
    // a 4000-pixel-wide picture fitted to A4's 595 points is printed at 484 dpi) are reduced to
    // MaxDpi with Downsample before they are encoded, their printed size kept; such a JPEG file
    // is decoded and encoded again, never kept or requantised. 0 reduces nothing.
    std::int32_t MaxDpi = 0;
};

// A source of pictures that are not files (a scanner's pages): reads image `index` (0 first) of
// `input` (the `input_index`-th of the batch) into `bitmap`, describing it in `params` (a record
// with the batch's options set). After image 0, `count` is set to the number of images the input
// holds (1 unless it is a multi-image file). False with the reason when it cannot. Called on any
// thread, for different inputs at once. Without one, every input is a picture file the batch
// loads itself (LoadBatchFile).
using TImBatchLoader = std::function<bool(std::size_t input_index, const std::string& input,
                                          std::int32_t index, TImBitmap& bitmap, TIOParams& params,
                                          std::int32_t& count, std::string& reason)>;

// The batch's loader of picture files: LoadPicture, with the reason as DescribeLoadFailure
// words it and `count` from LoadedPageCount.
bool LoadBatchFile(std::size_t input_index, const std::string& input, std::int32_t index,
                   TImBitmap& bitmap, TIOParams& params, std::int32_t& count, std::string& reason);

// One picture of the batch, as the document received it.
struct TImBatchPage {
    std::int32_t Image = 0;     // its index in the input
    std::string Failure;        // why it could not be read (it has no page then)
    bool EncoderFailed = false; // the page was added with whatever data the encoder produced
    bool KeptJpeg = false;      // the page carries the file's own JPEG bytes
    // The format the picture was read as (its file's content decides: TIFF for a TIFF file
    // named "page.png"); 0 for a picture that is no file (a scanned page).
    std::int32_t FileType = 0;
    // What the page's image got: "Group 4, black and white", "Flate, 12 colours", "JPEG kept,
    // colour".
    std::string Encoding;
    // What the batch's Cleanup did to the picture ("straightened by 1.25 degrees"), or empty.
    std::string Cleanup;
    // The bytes of a colour PDF page stored uncompressed because the compression asked for
    // (run-length, Group 3 or Group 4) is for black-and-white pages; 0 otherwise.
    std::int64_t UncompressedColourBytes = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The picture was found blank; with TImBlankPages::Skip it has no page (Page is empty).
    bool Blank = false;
    bool LeftOut = false;
    // The printed resolution of a picture reduced by MaxDpi, before and after (0: not reduced),
    // and whether it is a JPEG file that would otherwise have kept its own data.
    std::int32_t ReducedFromDpi = 0;
    std::int32_t ReducedToDpi = 0;
    bool JpegNotKept = false;

    // The page as its document's writer encoded it (none for a picture that failed).
    TImEncodedPage Page;
};

// Called on the calling thread after the pages of each input joined the document, in input
// order; `pages` lists every picture of the input, failed ones included.
using TImBatchInputDone = std::function<void(std::size_t input_index, const std::string& input,
                                             const std::vector<TImBatchPage>& pages)>;

// Adds one page per picture of every input to the open document of `document`, in order: pages
// are encoded on the batch's threads and appended on the calling thread. Raises what the
// document raises when it cannot take a page; the pages added before stay.
void ConvertBatch(const std::vector<std::string>& inputs, const TImBatchOptions& options,
                  const TImBatchLoader& loader, TImDocumentWriter& document,
                  const TImBatchInputDone& input_done = {});

// The same for `count` inputs named on demand by `input` (called on any thread), so that a
// batch of any length need not hold every name as a string of its own.
using TImBatchInputName = std::function<std::string(std::size_t input_index)>;
void ConvertBatch(std::size_t count, const TImBatchInputName& input, const TImBatchOptions& options,
                  const TImBatchLoader& loader, TImDocumentWriter& document,
                  const TImBatchInputDone& input_done = {});

// The page of the JPEG file `input` made without decoding its picture, as the batch makes it:
// the file's own data (KeepJpeg), else its coefficients re-encoded (CoefficientReencode).
// Nothing when the picture must be decoded to become a page. The wizard's automatic choice takes
// these pages as the command line does.
std::optional<TImBatchPage> EncodeUndecodedJpegPage(const std::string& input,
                                                    const TImBatchOptions& options,
                                                    const TImDocumentWriter& writer);

// The pages of one input, read and encoded by `writer`: the pure step of ConvertBatch, on any
// thread. Pictures are decoded into bitmaps of `bitmaps` (and JPEGs re-encoded from their
// coefficients read into its coefficient memory) when there is a pool (ConvertBatch keeps one
// per batch), else into fresh ones.
std::vector<TImBatchPage> EncodeBatchInput(std::size_t input_index, const std::string& input,
                                           const TImBatchOptions& options,
                                           const TImBatchLoader& loader,
                                           const TImDocumentWriter& writer,
                                           TImBitmapPool* bitmaps = nullptr);

} // namespace im
