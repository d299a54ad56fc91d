// SPDX-License-Identifier: GPL-3.0-or-later
// The PostScript document writer: a Level 2 document following the Document Structuring
// Conventions 3.0, one picture per page, each page an inline image carried as ASCII85 text
// behind a run-length, CCITT fax or DCT decode filter. The header is written at once, every page
// is appended as it is added, and only the "%%Pages:" line is rewritten in place.
#pragma once

#include "params/fit_to_paper.h"
#include "params/page_encoding.h"
#include "params/page_turn.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace im {

class IOProgress;
class TIOParams;
class TImBitmap;
class TImMemoryStream;
class TImStream;
struct TImJpegFileInfo;

// The output stream took fewer bytes than it was given, or could not be positioned (full disk,
// I/O error). Raised out of the operation that wrote; the document is then incomplete.
class EImPsWriteError : public std::runtime_error {
public:
    EImPsWriteError() : std::runtime_error("Stream write error") {}
};

// The state of one open document, between PsBeginDocument and PsEndDocument.
struct PsOutput {
    // Stream position of the first byte of the "%%Pages: " header line.
    std::int64_t PagesLinePos = 0;
    // Where the next page, or the trailer, goes: the end of the last page written so far.
    std::int64_t NextPagePos = 0;
    // The paper set by the last page that had a placement of its own (setpagedevice), points;
    // 0 × 0 before the first such page.
    std::int32_t OwnPaperWidth = 0;
    std::int32_t OwnPaperHeight = 0;
    // The header says "%%BoundingBox: (atend)": pages have papers of their own, and the trailer
    // gives the box that holds the largest of them.
    bool BoundingBoxAtEnd = false;
    // The widest and the tallest paper of the pages written so far, points; the document's paper
    // until a page is written.
    std::int32_t LargestPaperWidth = 0;
    std::int32_t LargestPaperHeight = 0;
    bool HasPage = false;
};

// The line end of every PostScript line, the ASCII85 data included.
inline constexpr std::string_view kPsLineEnd = "\r\n";

// Size the page's memory stream is given before encoding, so that typical pages never grow it.
inline constexpr std::size_t kPsPageBufferSize = 8 * 1024 * 1024;

// The local date and time stamped into "%%CreationDate:". Tests install a fixed one; an empty
// function restores the system clock. Returns the previous clock.
using TPsClock = std::function<std::tm()>;
TPsClock SetPsClock(TPsClock clock);
// The system clock: the local date and time now.
std::tm PsLocalTime();

// "ddd mmm dd hh:nn:ss yyyy" with English day and month abbreviations in every locale, so the
// header stays 7-bit text: "Wed Dec 09 18:47:19 2026".
std::string FormatPsCreationDate(const std::tm& time);

// Writes the header (the page count 0) at the stream's position. Raises EImPsWriteError. The
// header's "%%BoundingBox:" is PsPaperWidth × PsPaperHeight, or with `pages_own_paper` (pages
// placed on papers of their own: a page the picture's size, an orientation of its own)
// "(atend)", and the trailer then gives the box of the largest paper of the pages written.
std::unique_ptr<PsOutput> PsBeginDocument(TImStream& stream, const TIOParams& params,
                                          bool pages_own_paper = false);

// Raises the page count of the header by one and appends one page of `bitmap` (pf1g or
// pf24RGB) at NextPagePos. When writing the page fails, the count goes back to its old value
// before EImPsWriteError leaves, so the header counts only the pages that are in the file.
void PsAddPage(PsOutput& output, TImStream& stream, TImBitmap& bitmap, TIOParams& params,
               IOProgress& progress);

// Writes the trailer at NextPagePos (with the document's "%%BoundingBox:" when the header left
// it to the end) and releases the output; nothing without an output. Closing the stream is the
// caller's business. Raises EImPsWriteError.
void PsEndDocument(std::unique_ptr<PsOutput> output, TImStream& stream);

// A one-page document: PsBeginDocument, PsAddPage and PsEndDocument on the same stream.
void PsWriteSinglePage(TImStream& stream, TImBitmap& bitmap, TIOParams& params,
                       IOProgress& progress);

// One page's picture, encoded and ready to be placed: the lines from the dimensions to the
// "image" or "colorimage" operator, then the ASCII85 data. Built on any thread; everything that
// depends on the document (page number, paper, position in the file) is added when it is
// written.
struct TImPsEncodedPage {
    bool Valid = false; // false when the bitmap could not be a page
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::vector<std::uint8_t> Head;
    std::vector<std::uint8_t> Data;
    // The page's own paper and placement; without one the picture is fitted on the document's
    // paper in the top-left corner.
    std::optional<TImPagePlacement> Placement;
    // Lines drawn after the picture (PsTextLayerLines); empty for a page without text.
    std::string Text;
    // What the page got: its compression (ChooseCompression's choice; run-length for a gray
    // picture in exact colours), the samples of its image (1 for a black-and-white page or a gray
    // picture's one channel, else 3) and bits per sample, and the words for people ("Group 4, black
    // and white", "run-length, gray", "JPEG, colour").
    TImCompression Compression = TImCompression::RunLength;
    std::int32_t SamplesPerPixel = 0;
    std::int32_t BitsPerSample = 0;
    std::string Description;
};

// The pure half of PsAddPage: encodes a pf1g or pf24RGB bitmap as `encoding` asks, after
// ChooseCompression: a colour picture whose pixels are all gray, in exact colours, is one 8-bit
// gray channel run-length coded, or a one-component JPEG. Takes the encoding's placement. Reads
// only its arguments, so pages encode in parallel when each has its own bitmap and progress.
// Another pixel format or an empty bitmap gives an invalid page and sets the abort flag.
TImPsEncodedPage EncodePsPage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                              IOProgress& progress);

// The same for the encoding of the record (PageEncodingOf), which then gets BitsPerSample and
// SamplesPerPixel of the image written.
TImPsEncodedPage EncodePsPage(TImBitmap& bitmap, TIOParams& params, IOProgress& progress);

// A page that carries the bytes of a JPEG file unchanged, as one ASCII85 block through
// DCTDecode, declaring the file's component count. `info` describes `jpeg`
// (InspectPassThroughJpeg).
TImPsEncodedPage EncodePsJpegFilePage(const std::vector<std::uint8_t>& jpeg,
                                      const TImJpegFileInfo& info);

// Writes an encoded page at the stream's position: "%%Page:", the placement on the paper, the
// page's lines and data, "%%EndData" and "showpage". Nothing for an invalid page. A page with a
// placement of its own is placed by it and says its paper's box ("%%PageBoundingBox:", one
// point short of the paper as the document's box is), and when `paper_in_effect` is given and
// the page's paper differs from it, the page sets its paper first ("%%BeginPageSetup",
// "<< /PageSize [w h] >> setpagedevice") and `paper_in_effect` becomes that paper.
// Turned by `turn`, the page's paper and the picture's box are TurnPlacement's and the picture
// is drawn through the turn's matrix ("[a b c d e f] concat"), its text lines with it.
void PsWriteEncodedPage(TImStream& stream, const TImPsEncodedPage& page, std::int32_t page_number,
                        std::int32_t paper_width, std::int32_t paper_height,
                        TPrintedSize* paper_in_effect = nullptr,
                        TImPageTurn turn = TImPageTurn::None);

// The sequential half of PsAddPage: raises the page count and appends the encoded page at
// NextPagePos on PsPaperWidth × PsPaperHeight points, or on its own paper when it has a
// placement (the first such page sets its paper, and every later one whose paper differs from
// the one in effect). Nothing for an invalid page.
void PsAppendPage(PsOutput& output, TImStream& stream, const TImPsEncodedPage& page,
                  const TIOParams& params, TImPageTurn turn = TImPageTurn::None);

// Every number of the document goes through here: plain decimal, no blanks, no leading zeros,
// the same in every locale.
void AppendPsNumber(std::string& text, std::int64_t value);

// Writes `text` and CR LF. Raises EImPsWriteError on a short write.
void WriteLineCRLF(TImStream& stream, std::string_view text);

} // namespace im
