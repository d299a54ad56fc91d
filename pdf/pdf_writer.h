// The PDF document writer: one picture per page, each an image XObject scaled to fit the paper
// and anchored at its top-left corner. Pages are collected as objects in memory (their pixel
// data in temporary files) and the whole file is written at the end in one pass, with a
// classic cross-reference table.
#pragma once

#include "pdf/pdf_objects.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace im {

class TImBitmap;
class TIOParams;
class IOProgress;

// The state of one open document. Object numbers follow from the order of registration:
// catalog 1, resources 2, then image k at 3k, content stream at 3k + 1, page at 3k + 2; the
// page tree and the information dictionary are added at the end.
struct PdfOutput {
    ObjectList Objects; // every indirect object in number order; owns nothing
    std::vector<std::unique_ptr<TImPDFDictionaryObject>> Pages;
    std::vector<std::unique_ptr<TImPDFStreamObject>> Images;
    std::vector<std::unique_ptr<TImPDFStreamObject>> Contents;
    std::unique_ptr<TImPDFDictionaryObject> Resources; // shared by every page
    std::unique_ptr<TImPDFDictionaryObject> Catalog;
};

std::unique_ptr<PdfOutput> PdfBeginDocument();

// Appends one page made of a pf1g or pf24RGB bitmap of at least 1 × 1 pixels, drawn on
// PdfPaperWidth × PdfPaperHeight points and encoded as PdfCompression asks. Sets BitsPerSample
// and SamplesPerPixel in `params`. A bitmap of another pixel format or without pixels adds no
// page and sets the abort flag. Throws TImFileError when the temporary file for the page's
// pixel data cannot be created; the image object then stays in the document unused.
void PdfAddPage(PdfOutput& output, TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

// Writes the whole document to `stream` from its current position (the cross-reference offsets
// are positions in that stream) and frees it. Does nothing for a null output. False when the
// stream took fewer bytes than it was given: the file is then incomplete.
[[nodiscard]] bool PdfEndDocument(std::unique_ptr<PdfOutput> output, TImStream& stream,
                                  const TIOParams& params);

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
