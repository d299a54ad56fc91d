// SPDX-License-Identifier: GPL-3.0-or-later
// What the wizard keeps of an open document so that a crash or kill loses no page. It lives in
// $XDG_STATE_HOME/orvandel/recovery (~/.local/state when the variable is unset), is synced at
// each page, and is removed when the document is finished or discarded. The folder holds:
//   document.ini      the page-2 choices, the document's file and its temporary file
//                     ("document/format" 2: a folder without it holds copies of the pages'
//                     files, kept by an earlier version, and is not resumed)
//   index, pages      the writer's encoded pages (TImDocumentWriter::KeepPages and Resume)
//   arrangement.txt   "pages N" (the pages added when it was stored), then one line
//                     "PAGE TURN" per page of the document in its order
//   page-NNNN.png     the strip's picture of the writer's page NNNN (from 1), and
//   page-NNNN.jpg     the large view's, each kept once it is made
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <optional>
#include <vector>

namespace orvandel {

// The page-2 choices and the files of a document.
struct TRecoveredChoices {
    bool Pdf = true;
    int Paper = 4;
    QString Compression; // the compression list's untranslated item
    bool Ocr = false;
    QString OcrLanguages;
    QString Target;   // the document's path
    QString PartFile; // its temporary file
};

// A page of the document in its place: the writer's number of the page (in the order the pages
// were appended), and its quarter turns clockwise.
struct TRecoveredPlace {
    int Page = 0;
    int Turn = 0;
};

struct TRecoveredDocument {
    TRecoveredChoices Choices;
    // The arrangement stored last, and the pages added when it was stored: pages the writer
    // kept after those go after the arrangement (added just before the run ended).
    std::vector<TRecoveredPlace> Arrangement;
    int Added = 0;
    // The writer kept pages: the document can be resumed. False for a folder of an earlier
    // version (OldFormat) or a run ended before its first page was kept.
    bool HasPages = false;
    bool OldFormat = false;
};

class TRecoveryFolder {
public:
    // $XDG_STATE_HOME/orvandel/recovery, or ~/.local/state/orvandel/recovery.
    static QString Location();
    // The document kept in `folder` by a run that did not finish it, or nothing.
    static std::optional<TRecoveredDocument> Find(const QString& folder = Location());
    // Removes what is kept (a document finished or discarded), and the temporary file of a
    // discarded document.
    static void Discard(const TRecoveredChoices& choices);
    static void Remove();
    // Removes the temporary file a run left for the document of `choices` (only a file of the
    // document's own making: ".NAME.XXXXXX.part" beside it).
    static void RemovePartFile(const TRecoveredChoices& choices);

    // Starts keeping a new document in place of anything kept before; the writer's pages go in
    // the folder next (KeepPages). False when the folder cannot be written: the document is
    // then not kept.
    bool Begin(const TRecoveredChoices& choices);
    // Goes on keeping the document found in the folder, now written with `choices` (its new
    // temporary file), of which the writer resumed `pages` pages: the pictures of pages after
    // those go. False as Begin.
    bool Continue(const TRecoveredChoices& choices, std::size_t pages);
    // Keeps the pictures of the writer's page `appended` (0 for the first). Synced to the disk
    // before it returns; false when they could not be kept.
    bool KeepPictures(std::size_t appended, const QImage& thumbnail, const QByteArray& preview);
    // The pictures kept for page `appended` (null, empty when none are).
    static QImage KeptThumbnail(std::size_t appended, const QString& folder = Location());
    static QByteArray KeptPreview(std::size_t appended, const QString& folder = Location());
    // Replaces the arrangement; `added` is the number of pages the writer has.
    bool StoreArrangement(const std::vector<TRecoveredPlace>& arrangement, std::size_t added);
    bool Active() const { return active_; }
    // Stops keeping; what is kept stays for the next start.
    void Stop() { active_ = false; }

private:
    bool WriteChoices(const TRecoveredChoices& choices);

    bool active_ = false;
};

} // namespace orvandel
