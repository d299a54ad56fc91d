// SPDX-License-Identifier: GPL-3.0-or-later
// One document of pages, PDF or PostScript alike: begun on a file, its pages encoded on any
// thread and appended in order, then ended or aborted. Everything above the two writers reaches
// documents through this interface; MakeDocumentWriter (io/document_writers.h) makes the writer
// of a kind.
#pragma once

#include "bitmap/file_copy.h"
#include "bitmap/streams.h"
#include "params/compression.h"
#include "params/fit_to_paper.h"
#include "params/page_encoding.h"
#include "params/page_turn.h"
#include "params/text_layer.h"

#include <cerrno>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace im {

class IOProgress;
class TImBitmap;
class TIOParams;

// What a document says besides its pages.
struct TImDocumentSettings {
    // The paper of every page that has no placement of its own (points).
    std::int32_t PaperWidth = 595;
    std::int32_t PaperHeight = 842;
    // The pages come with papers of their own (a page the picture's size, an orientation of its
    // own): a PostScript header then leaves its bounding box to the trailer.
    bool PagesOwnPaper = false;
    std::string Title;
    // PDF only: the document information's other entries (empty ones are left out).
    std::string Author;
    std::string Subject;
    std::string Keywords;
};

// The settings the record holds for a document of `kind`: PdfPaperWidth, PdfPaperHeight and
// PdfTitle to PdfKeywords, or PsPaperWidth, PsPaperHeight and PsTitle. The one place where the
// record's document fields become settings.
TImDocumentSettings DocumentSettingsOf(const TIOParams& params, TImDocumentKind kind);

// The frame of a JPEG stream a page carries as it is (a kept file's, or one made from a file's
// coefficients): its size and its component count (1 or 3).
struct TImJpegFrame {
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    std::int32_t Components = 3;
};

// Bytes of a file that a page takes from it: `Length` bytes from `Offset`, from the file that
// had `Identity` when the page was made (the bytes are taken only from that file).
struct TImFileBytes {
    std::string FileName;
    std::int64_t Offset = 0;
    std::int64_t Length = 0;
    TImFileIdentity Identity;
};

// One page encoded for a document of one kind, not yet part of it. Its Record holds everything
// the page needs that does not depend on where it goes in the document (page number, paper in
// effect, object numbers are added when it is written), so that a writer keeps appended pages
// as such records and could write them in another order.
struct TImEncodedPage {
    // The writer's own record of the page's bytes; only the writer that made it reads it.
    class TRecord {
    public:
        virtual ~TRecord() = default;
    };
    std::unique_ptr<TRecord> Record; // none when the picture could not be a page
    std::int32_t Width = 0;          // the picture, pixels
    std::int32_t Height = 0;
    // What the page got, for people: "Group 4, black and white", "Flate, 12 colours".
    std::string Description;
    // The compression the image data are in: None for raw rows (a colour PDF page asked to be
    // run-length or fax), and the bytes of those data.
    TImCompression Written = TImCompression::None;
    std::int64_t DataBytes = 0;

    bool IsPage() const { return Record != nullptr; }
};

// Begin, then any number of EncodePage (any thread, pages in parallel) and AppendPage (one
// thread), then End or Abort. Appended pages are kept as encoded records until End, which
// writes them in the order and turns it is given (TImArrangedPage, TImPageTurn). A writer destroyed
// while its document is open ends it (errors are swallowed: call End to hear of them).
class TImDocumentWriter {
public:
    virtual ~TImDocumentWriter() = default;

    virtual TImDocumentKind Kind() const = 0;

    // Creates `file_name` (an existing file's bytes are replaced) and starts a document on it; a
    // document still open is ended first. Raises EImFileError "Cannot create file ..." (nothing
    // is open then) or "Cannot write file ..." (the file is removed again).
    virtual void Begin(const std::string& file_name, const TImDocumentSettings& settings) = 0;
    virtual bool IsOpen() const = 0;

    // A page of a pf1g or pf24RGB bitmap of at least 1 × 1 pixels encoded as `encoding` asks.
    // Reads only its arguments (and changes nothing but the bitmap's storage), so pages encode
    // in parallel when each has its own bitmap and progress. Any other bitmap gives no page and
    // sets the progress's abort flag; an encoder in trouble sets it too and the page keeps the
    // data made so far.
    virtual TImEncodedPage EncodePage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                                      IOProgress& progress) const = 0;
    // A page carrying the JPEG stream `jpeg` of `frame` unchanged.
    virtual TImEncodedPage EncodeJpegPage(std::vector<std::uint8_t> jpeg, const TImJpegFrame& frame,
                                          std::optional<TImPagePlacement> placement) const = 0;
    // The same for a JPEG stream that is `source` of a file, of which `head` are the first bytes
    // (at least up to the first scan). No page when the file no longer gives those bytes.
    virtual TImEncodedPage EncodeJpegFilePage(const std::vector<std::uint8_t>& head,
                                              const TImJpegFrame& frame, const TImFileBytes& source,
                                              std::optional<TImPagePlacement> placement) const = 0;
    // Lays `layer` (words in the picture's pixels) under the page as invisible text.
    virtual void SetText(TImEncodedPage& page, const TImTextLayer& layer) const = 0;

    // Adds the page after the pages appended before; nothing for a page without a record or
    // without an open document. Raises EImFileError when the document cannot take it (the pages
    // before stay).
    virtual void AppendPage(TImEncodedPage page) = 0;
    // The pages appended to the open document (0 without one).
    virtual std::size_t AppendedCount() const = 0;
    // Completes the file and closes it; nothing without an open document. A document that cannot
    // be completed raises EImFileError "Cannot write file ..." (or the error that stopped it) and
    // its file is removed: no cut-off document stays under its name. Every appended page in
    // order, none turned.
    virtual void End() = 0;
    // End with the appended pages in the order and turns of `pages`; appended pages not named
    // are left out of the file. A page named twice or past AppendedCount raises
    // std::invalid_argument (the document is dropped as by Abort). Same error and file rules as
    // End(). A turn is applied here, once: the picture's data stay as they were encoded and the
    // page draws them turned (a page with its own paper turns its paper too).
    virtual void End(const std::vector<TImArrangedPage>& pages) = 0;
    // Drops the open document: its file and its temporary files are removed (kept pages too).
    virtual void Abort() noexcept = 0;

    // Keeps the open document's appended pages in `folder` (it exists and holds none of our
    // files): the pages' bytes and an index go there and reach the disk (fsync) before
    // AppendPage returns, so that a run killed at any moment leaves every page appended before
    // it for Resume. Call right after Begin, before any page is encoded; lasts until the
    // document ends. End removes the two files once the document is complete (a document that
    // fails keeps them); Abort removes them. Raises EImFileError when they cannot be created.
    virtual void KeepPages(const std::string& folder) = 0;
    // Begins `file_name` as Begin does, appends again the pages a writer of this kind kept in
    // `folder` and goes on keeping pages there; returns the number of pages recovered. A page
    // whose index entry or bytes a kill cut off is not recovered, nor any after it. Ending the
    // document then writes the bytes the first run would have written with those pages (and
    // the same settings and clock). Raises EImFileError "No pages of a PDF document are kept
    // in "<folder>"" (or PostScript) when the folder holds no pages of this kind (nothing is
    // open then), or the error of a file that cannot be opened.
    virtual std::size_t Resume(const std::string& file_name, const TImDocumentSettings& settings,
                               const std::string& folder) = 0;
};

// The file a document is written to. Remove takes away only what Create made: a plain file
// still under its name, never a device written in place (/dev/null).
class TImDocumentFile {
public:
    // Raises EImFileError "Cannot create file ...".
    void Create(const std::string& file_name);
    bool IsOpen() const { return stream_ != nullptr; }
    TImFileStream& Stream() { return *stream_; }
    const std::string& FileName() const { return file_name_; }
    // Closes the file.
    void Close() noexcept;
    // Closes the file and removes it.
    void Remove() noexcept;
    // Runs `write` and turns a write error of the writer (`Error`, raised on a short write) into
    // EImFileError "Cannot write file "<path>". <system text>".
    template <class Error, class Write> void RaiseWriteErrors(Write&& write) {
        errno = 0;
        try {
            write();
        } catch (const Error&) { RaiseWriteError(); }
    }
    // Raises EImFileError "Cannot write file ..." with the system's last error (EIO without one).
    [[noreturn]] void RaiseWriteError() const;

private:
    std::unique_ptr<TImNamedFileStream> stream_;
    std::string file_name_;
    std::optional<TImFileIdentity> created_; // a plain file
};

} // namespace im
