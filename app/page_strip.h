// SPDX-License-Identifier: GPL-3.0-or-later
// The page organiser of page 3: every page of the open document as a small picture in a strip,
// in the order and turn the document will be written in. The arrangement itself (order, turns,
// deletions, history) is TImPageOrganiser; this part only shows it and drives it.
#pragma once

#include <QAbstractListModel>
#include <QByteArray>
#include <QImage>
#include <QListView>
#include <QThreadPool>

#include <cstdint>
#include <memory>
#include <vector>

#include "io/page_organiser.h"

namespace im {
class TImBitmap;
}

class QMimeData;

namespace orvandel {

// The local files among the addresses of dropped data, in the order given.
QStringList DroppedFiles(const QMimeData& data);

// The pages of the open document for a list view: one row per arranged page, its picture turned
// as the page will be written. Each page's pictures (the strip's and a larger one for the view,
// kept JPEG-compressed) are made once, on a worker thread, from the picture the page was made of;
// there too a page is found blank (IsBlankPage, as the command line's --blank finds it), which
// its strip picture and its accessible text then say.
class TPageListModel : public QAbstractListModel {
    Q_OBJECT
public:
    // The largest side of a strip picture, and of a picture for the view.
    static constexpr int kThumbnailSide = 64;

    explicit TPageListModel(QSize preview_size, QObject* parent = nullptr);
    // Waits for the pictures being made.
    ~TPageListModel() override;

    // Starts a new document: no pages, no history.
    void Clear();
    // The writer's page `appended` was made from `picture` (any format, holding its own pixels:
    // not an image over a bitmap's rows, which the worker reads later); it goes last and is
    // selected.
    // `measured`, when given, is the page picture as read, before any clean-up, at `dpi`: the
    // worker looks for a blank page on it and then lets it go.
    void AddPage(std::size_t appended, QImage picture, std::shared_ptr<im::TImBitmap> measured = {},
                 std::int32_t dpi = 0);
    // The pages whose pictures are still being made.
    int PicturesPending() const { return pending_; }
    // The pictures made of the writer's page `appended`: the strip's (null until made) and the
    // large view's, JPEG-compressed (empty until made).
    QImage Thumbnail(std::size_t appended) const;
    QByteArray PreviewJpeg(std::size_t appended) const;
    // Gives the writer's page `appended` pictures made before (those kept of a resumed
    // document); Restore then shows the page.
    void SetPictures(std::size_t appended, QImage thumbnail, QByteArray preview_jpeg);

    const im::TImPageOrganiser& Arrangement() const { return arrangement_; }
    // The appended numbers of the pages in the arrangement found blank so far.
    std::vector<std::size_t> BlankPages() const;
    // Removes every page found blank, as one step of the history.
    void DeleteBlankPages();
    // Replaces the arrangement (and so the pages shown) without a history.
    void Restore(im::TImArrangement state);
    // Runs `change` on the arrangement and shows the result: a step of the history, a selection.
    template <class Change> void Apply(Change&& change) {
        const std::size_t rows = arrangement_.Pages().size();
        const im::TImArrangement before = arrangement_.State();
        change(arrangement_);
        Show(before, rows);
    }
    // The page at `row` as a picture for the large view, turned as it will be written; null
    // until it has been made.
    QImage Preview(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

signals:
    // The arrangement (pages, turns or selection) changed: one signal for everything a recovery
    // record would store.
    void ArrangementChanged();
    // The pictures of the writer's page `appended` are ready.
    void PictureReady(std::size_t appended);

private:
    struct TPictures {
        QImage Thumbnail;   // untouched: turned and marked when shown
        QByteArray Preview; // JPEG
        bool Blank = false;
    };
    void Show(const im::TImArrangement& before, std::size_t rows_before);
    const TPictures* PicturesOf(int row) const;

    QSize preview_size_;
    im::TImPageOrganiser arrangement_;
    std::vector<TPictures> pictures_; // by appended number
    int pending_ = 0;
    // Increased by Clear: pictures of an earlier document that arrive late are dropped.
    int generation_ = 0;
    QThreadPool workers_;
};

// The strip: one column of page pictures. Besides the list's own keys (arrows, Shift and Ctrl to
// select several, Ctrl+A), Ctrl+Up and Ctrl+Down move the selected pages one place, Ctrl+Home
// and Ctrl+End to the start and the end, and Delete removes them; pages are dragged within the
// strip to move them. Image files dropped on it are handed on as FilesDropped.
class TPageStrip : public QListView {
    Q_OBJECT
public:
    TPageStrip(TPageListModel* model, QWidget* parent);

    TPageListModel* PageModel() const { return model_; }
    // The row where pages dropped at `position` (viewport coordinates) go.
    int DropRow(QPoint position) const;

signals:
    void FilesDropped(const QStringList& file_names);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The view's selection and current row follow the arrangement's selection.
    void ShowSelection();
    void TakeSelection();

    TPageListModel* model_;
    bool showing_selection_ = false;
};

} // namespace orvandel
