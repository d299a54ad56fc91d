// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/page_strip.h"

#include <QBuffer>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTransform>
#include <QUrl>

#include <algorithm>
#include <utility>

#include "bitmap/bitmap.h"
#include "cleanup/blank_page.h"

namespace orvandel {

namespace {

// The strip's own drags: the selected pages, which the drop reads from the arrangement.
constexpr const char* kPagesMimeType = "application/x-orvandel-pages";

QImage Turned(const QImage& image, im::TImPageTurn turn) {
    // A null image or no turn is returned as it is. Otherwise the turn's value is multiplied by 90
    // degrees.
    if (turn == im::TImPageTurn::None || image.isNull()) { return image; }
    // Qt's y axis points down: a positive angle turns clockwise, as the page turns do.
    return image.transformed(QTransform().rotate(90.0 * static_cast<int>(turn)));
}

QString TurnText(im::TImPageTurn turn) {
    // Appended to the tooltip after "Page N".
    switch (turn) {
    case im::TImPageTurn::None:
        return {};
    case im::TImPageTurn::Right:
        return TPageListModel::tr(", turned right");
    case im::TImPageTurn::Half:
        return TPageListModel::tr(", upside down");
    case im::TImPageTurn::Left:
        return TPageListModel::tr(", turned left");
    }
    // Reached only for a value outside the four named turns.
    return {};
}

// The mark of a blank page on its strip picture: a red frame and a red ring struck through, which
// look the same whichever way the page is turned.
QImage MarkedBlank(QImage thumbnail) {
    // A null thumbnail is returned at once, since there is nothing to paint on.
    if (thumbnail.isNull()) { return thumbnail; }
    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor red(0xC0, 0x10, 0x10);
    painter.setPen(QPen(red, 3));
    // Inset by half the 3-pixel pen, so the whole frame lies inside the picture.
    painter.drawRect(QRectF(thumbnail.rect()).adjusted(1.5, 1.5, -1.5, -1.5));
    // A 120×90 thumbnail gives a ring of radius 22.5 around its centre.
    const qreal radius = std::min(thumbnail.width(), thumbnail.height()) / 4.0;
    const QPointF centre = QRectF(thumbnail.rect()).center();
    painter.setPen(QPen(red, 2.5));
    painter.drawEllipse(centre, radius, radius);
    // The stroke runs from bottom left to top right across the ring's diameter.
    painter.drawLine(centre + QPointF(-radius, radius), centre + QPointF(radius, -radius));
    return thumbnail;
}

} // namespace

QStringList DroppedFiles(const QMimeData& data) {
    QStringList file_names;
    for (const QUrl& url : data.urls()) {
        // Only local files are kept; other URLs in the drop are ignored.
        if (url.isLocalFile()) { file_names << url.toLocalFile(); }
    }
    return file_names;
}

TPageListModel::TPageListModel(QSize preview_size, QObject* parent)
    : QAbstractListModel(parent), preview_size_(preview_size) {
    // One worker: the pictures come in the order the pages were added, and the GUI thread keeps
    // the other core.
    workers_.setMaxThreadCount(1);
}

TPageListModel::~TPageListModel() {
    // clear drops the jobs not yet started; waitForDone then waits for the running one, which uses
    // this model, before the members go.
    workers_.clear();
    workers_.waitForDone();
}

void TPageListModel::Clear() {
    // Jobs already running carry the old generation, so their results are dropped when they
    // arrive. clear() removes the ones still queued.
    ++generation_;
    workers_.clear();
    beginResetModel();
    arrangement_.Restore({});
    pictures_.clear();
    pending_ = 0;
    endResetModel();
    emit ArrangementChanged();
}

void TPageListModel::AddPage(std::size_t appended, QImage picture,
                             std::shared_ptr<im::TImBitmap> measured, std::int32_t dpi) {
    // `appended` counts pages in the order they were added, not rows. The slot exists even while
    // the pictures are pending, or when none come, as with a null picture, which starts no job.
    if (pictures_.size() <= appended) { pictures_.resize(appended + 1); }
    if (!picture.isNull()) {
        ++pending_;
        // The job takes copies of all it needs, including the generation and the preview size as
        // they are now.
        workers_.start([this, appended, generation = generation_, picture = std::move(picture),
                        measured = std::move(measured), dpi, room = preview_size_]() mutable {
            // The blank test runs on the worker. The measured bitmap is released right after it,
            // before the scaling.
            const bool blank = measured != nullptr && im::IsBlankPage(*measured, dpi);
            measured.reset();
            const QImage thumbnail = picture.scaled(kThumbnailSide, kThumbnailSide,
                                                    Qt::KeepAspectRatio, Qt::SmoothTransformation);
            // Bounded by the preview size like the main view; a smaller picture is kept as it is.
            const QImage preview =
                picture.width() > room.width() || picture.height() > room.height()
                    ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : picture;
            QByteArray jpeg;
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            // Stored as JPEG bytes at quality 85; Preview() decodes them again on each call.
            preview.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85);
            // Queued back to the model's thread; pictures_, arrangement_ and pending_ change only
            // there.
            QMetaObject::invokeMethod(
                this,
                [this, appended, generation, blank,
                 thumbnail = thumbnail.convertToFormat(QImage::Format_RGB32),
                 jpeg = std::move(jpeg)] {
                    // A result from before Clear is dropped without touching pending_, which Clear
                    // has already set to zero.
                    if (generation != generation_) { return; }
                    --pending_;
                    pictures_[appended] = {thumbnail, jpeg, blank};
                    const auto& pages = arrangement_.Pages();
                    // Every row holding this page is refreshed. A page that has been deleted has
                    // no row, but its pictures are still stored.
                    for (std::size_t row = 0; row < pages.size(); ++row) {
                        if (pages[row].Appended == appended) {
                            const QModelIndex changed = this->index(static_cast<int>(row));
                            emit dataChanged(
                                changed, changed,
                                {Qt::DecorationRole, Qt::ToolTipRole, Qt::AccessibleTextRole});
                        }
                    }
                    emit PictureReady(appended);
                },
                Qt::QueuedConnection);
        });
    }
    // The row is added at the end even when the picture is null; such a row shows no thumbnail.
    const int row = rowCount();
    beginInsertRows({}, row, row);
    arrangement_.Append(appended);
    endInsertRows();
    emit ArrangementChanged();
}

QImage TPageListModel::Thumbnail(std::size_t appended) const {
    return appended < pictures_.size() ? pictures_[appended].Thumbnail : QImage();
}

QByteArray TPageListModel::PreviewJpeg(std::size_t appended) const {
    return appended < pictures_.size() ? pictures_[appended].Preview : QByteArray();
}

void TPageListModel::SetPictures(std::size_t appended, QImage thumbnail, QByteArray preview_jpeg) {
    // Fills the slot directly with no worker. It sends no signal and leaves pending_ as it is.
    if (pictures_.size() <= appended) { pictures_.resize(appended + 1); }
    pictures_[appended] = {std::move(thumbnail), std::move(preview_jpeg)};
}

std::vector<std::size_t> TPageListModel::BlankPages() const {
    // Lists blank pages in arrangement order; deleted pages, and pages whose test has not
    // finished, are left out.
    std::vector<std::size_t> blank;
    for (const im::TImArrangedPage& page : arrangement_.Pages()) {
        if (page.Appended < pictures_.size() && pictures_[page.Appended].Blank) {
            blank.push_back(page.Appended);
        }
    }
    return blank;
}

void TPageListModel::DeleteBlankPages() {
    const std::vector<std::size_t> blank = BlankPages();
    // Goes through Apply, like the strip's key and drop edits.
    Apply([&blank](im::TImPageOrganiser& arrangement) { arrangement.DeleteAppended(blank); });
}

void TPageListModel::Restore(im::TImArrangement state) {
    // A full reset, since the restored arrangement may differ in every row.
    beginResetModel();
    arrangement_.Restore(std::move(state));
    endResetModel();
    emit ArrangementChanged();
}

void TPageListModel::Show(const im::TImArrangement& before, std::size_t rows_before) {
    // `before` is the state before an edit; an edit that changed nothing sends no signal.
    if (arrangement_.State() == before) { return; }
    if (arrangement_.Pages().size() != rows_before) {
        // Rows went or came back (a delete, its undo): the views read everything again.
        beginResetModel();
        endResetModel();
    } else if (arrangement_.Pages() != before.Pages && rows_before > 0) {
        emit dataChanged(index(0), index(static_cast<int>(rows_before) - 1));
    }
    emit ArrangementChanged();
}

const TPageListModel::TPictures* TPageListModel::PicturesOf(int row) const {
    // Null for a row out of range. The slot of a pending page exists but is empty.
    if (row < 0 || row >= rowCount()) { return nullptr; }
    const std::size_t appended = arrangement_.Pages()[static_cast<std::size_t>(row)].Appended;
    return appended < pictures_.size() ? &pictures_[appended] : nullptr;
}

QImage TPageListModel::Preview(int row) const {
    const TPictures* pictures = PicturesOf(row);
    if (pictures == nullptr || pictures->Preview.isEmpty()) { return {}; }
    // The turn is applied on decoding, so the stored JPEG stays unturned and turning a page never
    // encodes it again.
    return Turned(QImage::fromData(pictures->Preview, "JPEG"),
                  arrangement_.Pages()[static_cast<std::size_t>(row)].Turn);
}

int TPageListModel::rowCount(const QModelIndex& parent) const {
    // A flat list: any valid parent has no children.
    return parent.isValid() ? 0 : arrangement_.PageCount();
}

QVariant TPageListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) { return {}; }
    const im::TImArrangedPage& page = arrangement_.Pages()[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        // The position in the document, counted from 1.
        return QString::number(index.row() + 1);
    case Qt::DecorationRole:
        if (const TPictures* pictures = PicturesOf(index.row()); pictures != nullptr) {
            // The mark is drawn when shown: the picture itself is the page's, as kept.
            return Turned(pictures->Blank ? MarkedBlank(pictures->Thumbnail) : pictures->Thumbnail,
                          page.Turn);
        }
        return {};
    case Qt::ToolTipRole:
    case Qt::AccessibleTextRole: {
        const TPictures* pictures = PicturesOf(index.row());
        return tr("Page %1").arg(index.row() + 1) + TurnText(page.Turn) +
               (pictures != nullptr && pictures->Blank ? tr(", blank") : QString());
    }
    default:
        return {};
    }
}

Qt::ItemFlags TPageListModel::flags(const QModelIndex& index) const {
    // Only the root accepts drops, so a drop is always between rows; DropRow works out which gap.
    if (!index.isValid()) { return Qt::ItemIsDropEnabled; }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

QStringList TPageListModel::mimeTypes() const { return {kPagesMimeType}; }

QMimeData* TPageListModel::mimeData(const QModelIndexList& indexes) const {
    auto* data = new QMimeData;
    QByteArray rows;
    for (const QModelIndex& index : indexes) {
        // Rows 2 and 5 give "2 5 ". dropEvent moves the arrangement's selection and does not read
        // these bytes.
        rows += QByteArray::number(index.row()) + ' ';
    }
    data->setData(kPagesMimeType, rows);
    return data;
}

TPageStrip::TPageStrip(TPageListModel* model, QWidget* parent) : QListView(parent), model_(model) {
    setModel(model_);
    setViewMode(QListView::ListMode);
    setFlow(QListView::TopToBottom);
    setIconSize(QSize(TPageListModel::kThumbnailSide, TPageListModel::kThumbnailSide));
    // Every row has the same height: a long document is laid out without asking every row.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setSpacing(2);
    // These two connections keep the view's selection and the arrangement's selection in step;
    // showing_selection_ stops each from echoing back into the other.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { TakeSelection(); });
    connect(model_, &TPageListModel::ArrangementChanged, this, [this] { ShowSelection(); });
}

void TPageStrip::TakeSelection() {
    if (showing_selection_) { return; }
    std::vector<std::int32_t> rows;
    // Rows are taken in the selection model's order, which need not be sorted.
    for (const QModelIndex& index : selectionModel()->selectedIndexes()) {
        rows.push_back(index.row());
    }
    showing_selection_ = true;
    model_->Apply(
        [&rows](im::TImPageOrganiser& arrangement) { arrangement.Select(std::move(rows)); });
    showing_selection_ = false;
}

void TPageStrip::ShowSelection() {
    if (showing_selection_) { return; }
    showing_selection_ = true;
    QItemSelection selection;
    for (const std::int32_t row : model_->Arrangement().Selected()) {
        selection.select(model_->index(row), model_->index(row));
    }
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    // When the current row is not selected, it moves to the first selected row; NoUpdate leaves
    // the selection as it is.
    if (!selection.isEmpty() && !selectionModel()->isSelected(currentIndex())) {
        const QModelIndex first = model_->index(model_->Arrangement().Selected().front());
        selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    // After a move, scrolling keeps the current page in sight.
    if (currentIndex().isValid()) { scrollTo(currentIndex()); }
    showing_selection_ = false;
}

void TPageStrip::keyPressEvent(QKeyEvent* event) {
    using TArrangement = im::TImPageOrganiser;
    // Control alone: Ctrl+Shift+Up and the like go to the list view's own handling.
    const bool control = event->modifiers() == Qt::ControlModifier;
    const int pages = model_->rowCount();
    const auto apply = [this, event](auto change) {
        model_->Apply(change);
        event->accept();
    };
    if (control && event->key() == Qt::Key_Up) {
        apply([](TArrangement& arrangement) { arrangement.MoveSelectedEarlier(); });
    } else if (control && event->key() == Qt::Key_Down) {
        apply([](TArrangement& arrangement) { arrangement.MoveSelectedLater(); });
    } else if (control && event->key() == Qt::Key_Home) {
        apply([](TArrangement& arrangement) { arrangement.MoveSelected(0); });
    } else if (control && event->key() == Qt::Key_End) {
        // The page count is taken before the change, so this means after the last page.
        apply([pages](TArrangement& arrangement) { arrangement.MoveSelected(pages); });
    } else if (event->modifiers() == Qt::NoModifier && event->key() == Qt::Key_Delete) {
        apply([](TArrangement& arrangement) { arrangement.DeleteSelected(); });
    } else {
        QListView::keyPressEvent(event);
    }
}

int TPageStrip::DropRow(QPoint position) const {
    const QModelIndex index = indexAt(position);
    if (!index.isValid()) {
        // Above the first page (in the spacing) or below the last.
        return model_->rowCount() > 0 && position.y() < visualRect(model_->index(0)).top()
                   ? 0
                   : model_->rowCount();
    }
    const QRect rect = visualRect(index);
    // With rows 40 pixels high starting at y 120, y 135 drops before row 3 and y 145 drops after
    // it.
    return position.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void TPageStrip::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this) {
        // The base handler sets up the drag state for the strip's own drags; from elsewhere only
        // URLs are accepted.
        QListView::dragEnterEvent(event);
        event->acceptProposedAction();
    } else if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TPageStrip::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this) {
        // The list scrolls when the drag nears its edge.
        QListView::dragMoveEvent(event);
        event->acceptProposedAction();
    } else if (event->mimeData()->hasUrls()) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void TPageStrip::dropEvent(QDropEvent* event) {
    // The base dropEvent is not called, so its auto-scroll and drag state are reset here by hand.
    stopAutoScroll();
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (event->source() == this) {
        // The selected pages are moved to the computed gap, not the rows in the drag's data.
        const int before = DropRow(event->position().toPoint());
        model_->Apply(
            [before](im::TImPageOrganiser& arrangement) { arrangement.MoveSelected(before); });
        event->acceptProposedAction();
        return;
    }
    const QStringList file_names = DroppedFiles(*event->mimeData());
    // Accepted even when no local file is among the URLs.
    event->acceptProposedAction();
    if (file_names.isEmpty()) { return; }
    // Handed on after the event has returned, so the program the files come from is released.
    QMetaObject::invokeMethod(
        this, [this, file_names] { emit FilesDropped(file_names); }, Qt::QueuedConnection);
}

} // namespace orvandel
