// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF document writer: one picture per page, each an image XObject scaled to fit the paper
// and anchored at its top-left corner. Pages are collected as objects in memory (their pixel
// data in temporary files) and the whole file is written at the end in one pass, with a
// classic cross-reference table.
#pragma once

#include "bitmap/file_copy.h"
#include "params/fit_to_paper.h"
#include "params/page_encoding.h"
#include "params/page_turn.h"
#include "pdf/pdf_objects.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace im {

class TImBitmap;
class TIOParams;
class IOProgress;
struct TImJpegFileInfo;

// One picture registered in a document: where its image object lies and what its page needs.
// Plain data, kept in the spill file in blocks, so that a document of any length fits in memory.
struct TImPdfPageRecord {
    // The image in the document's spill file: its text up to "stream" LF, and its data.
    std::int64_t HeadOffset = 0;
    std::int64_t HeadLength = 0;
    std::int64_t DataOffset = 0;
    std::int64_t DataLength = 0;
    std::int32_t Width = 0; // the picture, pixels
    std::int32_t Height = 0;
    // The paper and where the picture goes on it, points.
    TImPagePlacement Placement;
    // The placement is the page's own, not the picture fitted on the document's paper.
    bool OwnPlacement = false;
    // The colour profile the image is declared in (an index into PdfOutput::Profiles), or -1.
    std::int32_t Profile = -1;
    // The profile's object comes just before this image (its first use).
    bool FirstUseOfProfile = false;
    // False for an image whose data could not be moved to the spill file because the file
    // could not be created: it stays in the document unused, without a page.
    bool HasPage = true;
    // The image is in PdfOutput::Unspilled (the spill file could not take it).
    bool Unspilled = false;
    // The page's text layer (PdfTextLayerOperators) in the spill file; length 0 for none. When
    // the spill file could not take it, it is in PdfOutput::UnspilledText.
    std::int64_t TextOffset = 0;
    std::int64_t TextLength = 0;
    // The image's data are DataLength bytes at DataOffset of a file of their own (a kept JPEG),
    // whose name is NameLength bytes at NameOffset of the spill file (or in
    // PdfOutput::UnspilledNames) and which must still have `Identity` when the document is
    // written.
    bool InSourceFile = false;
    std::int64_t NameOffset = 0;
    std::int64_t NameLength = 0;
    TImFileIdentity Identity;
};

// A colour profile written once per document as an ICCBased stream, in the spill file or, when
// the spill file could not take it, in PdfOutput::UnspilledProfiles (DataOffset -1 then).
struct TImPdfProfileRecord {
    std::uint64_t Hash = 0;      // of the profile's bytes, to find it again
    std::int32_t Components = 0; // 1 or 3
    std::int32_t Number = 0;     // its object number
    std::int64_t DataOffset = 0;
    std::int64_t DataLength = 0;
};

// The state of one open document. Object numbers follow from the order of registration:
// catalog 1, resources 2, then image k at 3k, content stream at 3k + 1, page at 3k + 2 (an
// image without a page takes one number only, and a colour profile takes the number before the
// first image declared in it); the page tree and the information dictionary follow the last
// page (after the text layer's font, when some page has text). Every page's objects are made again
// from its record when the document is written, so memory does not grow with the page data.
struct PdfOutput {
    // First, so that it goes last: the records point into it.
    TImSpillFile Spill;
    TImSpilledList<TImPdfPageRecord> Pages{Spill};
    // The images the spill file could not take, by their record's index.
    std::map<std::size_t, std::unique_ptr<TImPDFStreamObject>> Unspilled;
    // The source file names of those among them whose data lie in their source file.
    std::map<std::size_t, std::string> UnspilledNames;
    // Where each written object starts, kept while the document is written.
    TImSpilledList<std::int64_t> Offsets{Spill};
    std::vector<TImPdfProfileRecord> Profiles;
    std::int32_t NextNumber = 3; // the number the next registered object gets
    // The text layers the spill file could not take, by their record's index.
    std::map<std::size_t, std::string> UnspilledText;
    // The colour profiles the spill file could not take, by their index in Profiles.
    std::map<std::size_t, std::vector<std::uint8_t>> UnspilledProfiles;
    // Some page has a text layer: the document then carries the text layer's font, whose
    // objects come after the last page, before the page tree.
    bool HasText = false;
};

std::unique_ptr<PdfOutput> PdfBeginDocument();

// Where a page's image data lie when they stay in their file until the document is written.
struct TImPdfSourceData {
    std::string FileName;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    // What the file was when the page was made; the data are copied only from that file.
    TImFileIdentity Identity;
};

// Raised by PdfEndDocument when the file a page's data lie in was changed, replaced, cut or
// removed after the page was made: the document would not show the page that was made. The
// document is incomplete then. what() is "<file>: <what happened> while the document was
// written".
class EImPdfSourceChanged : public std::runtime_error {
public:
    EImPdfSourceChanged(const std::string& file_name, const std::string& what)
        : std::runtime_error(file_name + ": " + what + " while the document was written"),
          file_name_(file_name) {}
    const std::string& FileName() const { return file_name_; }

private:
    std::string file_name_;
};

// One page's image XObject, complete but not yet part of any document: its dictionary holds
// every entry ("Type" to "Height") and, when it was encoded with a spill file, it is in that file
// if it could be moved there. Built on any thread; PdfRegisterPage then adds it to the document
// in page order.
struct TImPdfEncodedPage {
    std::unique_ptr<TImPDFStreamObject> Image; // none when the bitmap could not be a page
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    // The TImFileError of a temporary file that could not be created; PdfRegisterPage raises it
    // after registering the image, which then stays in the document unused.
    std::exception_ptr SpillFailure;
    // The ICC profile the picture's pixels are in, when it describes the image's data (an RGB
    // profile for a colour image, a gray one for an 8-bit gray image, either for an indexed
    // image over its colours: DeclaredComponents); PdfRegisterPage then declares the image's
    // colour space, or the base of its indexed one, [/ICCBased n 0 R] with that profile.
    std::vector<std::uint8_t> Profile;
    // What the image got ("Flate, 12 colours"; TImPdfImageData's Description).
    std::string Description;
    // The page's own paper and placement; without one, PdfRegisterPage fits the picture on the
    // document's paper in the top-left corner.
    std::optional<TImPagePlacement> Placement;
    // Invisible text drawn over the picture (PdfTextLayerOperators of the page's recognised
    // words, in the picture's pixels); empty for a page without text.
    std::string Text;
    // Set when the image's data stay in their file until the document is written.
    std::optional<TImPdfSourceData> Source;
    // The compression chosen for the page and the one its data are in (TImPdfImageData).
    TImCompression Chosen = TImCompression::None;
    TImCompression Written = TImCompression::None;
};

// The pure half of PdfAddPage: encodes a pf1g or pf24RGB bitmap of at least 1 × 1 pixels as
// `encoding` asks (EncodePdfImageData), keeps the bitmap's InputProfile when it describes the
// data, takes the encoding's placement, and moves the image's data into `spill` (the document's
// spill file, which takes appends from any thread; without one the data stay in memory until
// PdfRegisterPage). Reads only its arguments and changes nothing but the bitmap's storage, so
// pages encode in parallel when each has its own bitmap and progress. A bitmap of another pixel
// format or without pixels gives no image and sets the abort flag.
TImPdfEncodedPage EncodePdfPage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                                IOProgress& progress, TImSpillFile* spill = nullptr);

// The same for the encoding of the record (PageEncodingOf), which then keeps the choice
// (KeepPdfChoice) and gets BitsPerSample and SamplesPerPixel of the pixel format.
TImPdfEncodedPage EncodePdfPage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress,
                                TImSpillFile* spill = nullptr);

// A page that carries the bytes of a JPEG file unchanged: "Filter" /DCTDecode, "ColorSpace"
// /DeviceGray or /DeviceRGB from the file's component count (or the file's ICC profile when it
// describes that many components), "BitsPerComponent" 8 and the size of the frame header. `info`
// describes `jpeg` (InspectPassThroughJpeg).
TImPdfEncodedPage EncodePdfJpegFilePage(std::vector<std::uint8_t> jpeg, const TImJpegFileInfo& info,
                                        TImSpillFile* spill = nullptr);

// The same page for JPEG data that stay in their file: `head` holds the file's bytes from
// `source.Offset` at least up to the first scan (what InspectPassThroughJpeg and the profile
// need), `info` describes them, and the `source.Length` bytes are copied from the file into the
// document by PdfEndDocument, which raises EImPdfSourceChanged when the file no longer has
// `source.Identity` or gives fewer bytes.
TImPdfEncodedPage EncodePdfJpegFileReference(const std::vector<std::uint8_t>& head,
                                             const TImJpegFileInfo& info, TImPdfSourceData source);

// The sequential half: registers the image, its content stream (the picture fitted on
// PdfPaperWidth × PdfPaperHeight points, top-left) and the page dictionary, and names the
// picture in the shared resources; an image not yet in the spill file moves there. A page
// without an image adds nothing; a page whose data could not be spilled because the spill file
// could not be created registers its image only and raises the TImFileError.
// `registered`, when given, receives the record pushed (also when the error is raised).
void PdfRegisterPage(PdfOutput& output, TImPdfEncodedPage page, const TIOParams& params,
                     TImPdfPageRecord* registered = nullptr);

// Appends one page made of a pf1g or pf24RGB bitmap of at least 1 × 1 pixels, drawn on
// PdfPaperWidth × PdfPaperHeight points and encoded as PdfCompression asks: EncodePdfPage, then
// PdfRegisterPage. Sets BitsPerSample and SamplesPerPixel in `params`. A bitmap of another
// pixel format or without pixels adds no page and sets the abort flag. Throws TImFileError when
// the temporary file for the page's pixel data cannot be created; the image object then stays
// in the document unused.
void PdfAddPage(PdfOutput& output, TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

// Writes the whole document to `stream` from its current position (the cross-reference offsets
// are positions in that stream) and frees it. Does nothing for a null output. False when the
// stream took fewer bytes than it was given: the file is then incomplete.
[[nodiscard]] bool PdfEndDocument(std::unique_ptr<PdfOutput> output, TImStream& stream,
                                  const TIOParams& params);

// The same with the pages in the order and turns of `pages` (CheckArrangement'ed; Appended
// counts the registered pages that have a page). Objects keep the numbers registration gave
// them; those of the pages left out are free entries of the cross-reference table, so that
// nothing of a page left out is in the file. A turned page draws its image through the turn's
// matrix on the turned paper (TurnPlacement); its text layer turns with it. The order of all
// pages, none turned, writes PdfEndDocument's bytes.
[[nodiscard]] bool PdfEndDocument(std::unique_ptr<PdfOutput> output, TImStream& stream,
                                  const TIOParams& params,
                                  const std::vector<TImArrangedPage>& pages);

// Begin, add one page, end. Sets the abort flag when the document could not be written.
void PdfWriteSinglePage(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                        IOProgress& progress);

// The local date and time stamped into the document information as "D:yyyymmddhhmmss".
struct TImDateTime {
    std::int32_t Year = 0;
    std::int32_t Month = 0;
    std::int32_t Day = 0;
    std::int32_t Hour = 0;
    std::int32_t Minute = 0;
    std::int32_t Second = 0;
};
using TImPdfClock = std::function<TImDateTime()>;
// Replaces the clock (tests fix the date); an empty function restores the local time. Returns
// the previous clock.
TImPdfClock SetPdfClock(TImPdfClock clock);

} // namespace im
