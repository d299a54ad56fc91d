// SPDX-License-Identifier: GPL-3.0-or-later
// What the wizard keeps of an open document so that a crash or kill loses no page: the page-2
// choices, the document's file, each page's picture as it was added (a copy of the file it came
// from, or the scanned bitmap) and the pages' arrangement. It lives in
// $XDG_STATE_HOME/orvandel/recovery (~/.local/state when the variable is unset), is synced at
// each page, and is removed when the document is finished or discarded.
#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace im {
class TImBitmap;
} // namespace im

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

// One page as it was added: image `Image` of the kept file `Source`, or a scanned bitmap kept
// in `Source` with its resolution.
struct TRecoveredPage {
    bool Scanned = false;
    QString Source;
    int Image = 0;
    int DpiX = 0;
    int DpiY = 0;
};

// A page of the document in its place: the index of a page as added, and its quarter turns
// clockwise.
struct TRecoveredPlace {
    int Page = 0;
    int Turn = 0;
};

struct TRecoveredDocument {
    TRecoveredChoices Choices;
    std::vector<TRecoveredPage> Pages;
    std::vector<TRecoveredPlace> Arrangement;
};

class TRecoveryFolder {
public:
    // $XDG_STATE_HOME/orvandel/recovery, or ~/.local/state/orvandel/recovery.
    static QString Location();
    // The document kept in `folder` (Location, or where MoveAside put it) by a run that did not
    // finish it, or nothing.
    static std::optional<TRecoveredDocument> Find(const QString& folder = Location());
    // Removes what is kept (a document finished or discarded), and the temporary file of a
    // discarded document.
    static void Discard(const TRecoveredChoices& choices);
    static void Remove();
    // Moves what is kept aside, so that a new document can be kept while the old pages are
    // added again; the folder they are now in (removed by RemoveAside).
    static QString MoveAside();
    static void RemoveAside();

    // Starts keeping a new document in place of anything kept before. False when the folder
    // cannot be written: the document is then not kept.
    bool Begin(const TRecoveredChoices& choices);
    // Keeps image `image` of `file` as the next page (the file is copied once, when its first
    // image is kept), or a scanned bitmap. Synced to the disk before they return; false when
    // the page could not be kept.
    bool KeepFilePage(const QString& file, int image);
    bool KeepScannedPage(im::TImBitmap& bitmap, int dpi_x, int dpi_y);
    // Replaces the arrangement (every page in order until one is stored).
    bool StoreArrangement(const std::vector<TRecoveredPlace>& arrangement);
    bool Active() const { return active_; }
    // Stops keeping; what is kept stays for the next start.
    void Stop() { active_ = false; }

    // Reads a bitmap kept by KeepScannedPage; false when the file is not one.
    static bool ReadScannedPage(const QString& path, im::TImBitmap& bitmap);

private:
    bool WritePages();

    bool active_ = false;
    std::vector<TRecoveredPage> pages_;
    std::vector<TRecoveredPlace> arrangement_;
    bool arranged_ = false;
    QString last_file_;   // the file whose copy the last file page used
    QString last_source_; // that copy
};

} // namespace orvandel
