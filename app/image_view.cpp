// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_view.h"

#include <QPainter>

#include "app/artwork.h"
#include "bitmap/bitmap.h"
#include "bitmap/platform_bitmap.h"

namespace orvandel {

// The bitmap is made here and lives as long as the view; the I/O component is made only when IO()
// is first called.
TImageView::TImageView(QWidget* parent)
    : QWidget(parent), background_(QColor::fromRgb(kPageColor)),
      bitmap_(std::make_unique<im::TImBitmap>()) {
    // paintEvent fills the whole widget with the background before drawing, so Qt does not need to
    // clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    (void)bitmap_->SetLocation(im::locPlatformBitmap);
    Blank();
}

// The I/O component was handed this view and the bitmap, so it is destroyed here while both are
// still whole.
TImageView::~TImageView() { io_.reset(); }

im::TImageIO& TImageView::IO() {
    // Made once; later calls return the same component without attaching it again.
    if (!io_) {
        io_ = std::make_unique<im::TImageIO>();
        io_->AttachBitmap(bitmap_.get());
        io_->AttachViewer(this);
    }
    return *io_;
}

void TImageView::SetBackground(const QColor& color) {
    background_ = color;
    update();
}

void TImageView::Blank() {
    // If allocation fails, the bitmap keeps what it had, and KeepShown still shows that.
    if (bitmap_->Allocate(1, 1, im::pf24RGB)) {
        // a colour number: red in the low byte, then green, then blue (16247513 for the page)
        bitmap_->Fill(static_cast<double>(background_.red() | (background_.green() << 8) |
                                          (background_.blue() << 16)));
    }
    KeepShown();
}

void TImageView::KeepShown() { ShowImage(Picture()); }

void TImageView::ShowImage(const QImage& picture) {
    if (picture.isNull()) {
        kept_ = QImage();
    } else {
        // Enough pixels for the view on this screen, never more than the picture has.
        const QSize room = (QSizeF(size()) * devicePixelRatioF()).toSize().expandedTo(QSize(1, 1));
        kept_ = picture.width() > room.width() || picture.height() > room.height()
                    ? picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                    : picture.copy();
        // One format whatever the bitmap's bit depth.
        kept_ = kept_.convertToFormat(QImage::Format_RGB32);
    }
    update();
}

QImage TImageView::Picture() {
    im::TPlatformBitmap* platform = bitmap_->PlatformBitmap();
    // Null unless the pixels sit in a platform bitmap that has rows and a positive size.
    if (bitmap_->Location() != im::locPlatformBitmap || platform == nullptr ||
        platform->Bits() == nullptr || platform->Width() <= 0 || platform->Height() <= 0) {
        return {};
    }
    const auto stride = static_cast<qsizetype>(platform->Stride());
    QImage::Format format = QImage::Format_Invalid;
    // Only 1, 8, 24 and 32 bits are shown; any other depth gives a null image.
    switch (platform->BitDepth()) {
    case 1:
        format = QImage::Format_Mono;
        break;
    case 8:
        format = QImage::Format_Indexed8;
        break;
    case 24:
        // Format_BGR888 reads each 24-bit pixel as the bytes blue, green, red.
        format = QImage::Format_BGR888;
        break;
    case 32:
        format = QImage::Format_RGB32;
        break;
    default:
        return {};
    }
    // Shares the rows: valid until the bitmap changes, so it is never kept.
    QImage image(platform->Bits(), platform->Width(), platform->Height(), stride, format);
    // The 1- and 8-bit formats take their colours from this table.
    if (!platform->ColorTable().empty()) {
        image.setColorTable(
            QList<QRgb>(platform->ColorTable().begin(), platform->ColorTable().end()));
    }
    return image;
}

QRect TImageView::PictureRect() {
    // The kept picture comes first; only when it is null does the bitmap give the size.
    const QImage picture = kept_.isNull() ? Picture() : kept_;
    if (picture.isNull()) { return {}; }
    // A 1600×1200 picture in a 500×500 view becomes 500×375 and is placed at y 62.
    QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    // At least one pixel, even when the view has no size yet.
    fitted = fitted.expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void TImageView::SetViewerDpi(std::int32_t, std::int32_t) {
    // Fitted to the window, the picture's resolution does not change what is shown.
    update();
}

void TImageView::RefreshViewer() { update(); }

void TImageView::PostToViewer(std::function<void()> call) {
    // Queued, so the call runs later in this object's thread, after the caller has returned,
    // whatever thread posts it.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

void TImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    const QImage picture = kept_.isNull() ? Picture() : kept_;
    if (picture.isNull()) { return; }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), picture);
    // Blank leaves a 1×1 picture, so that size is taken as no picture yet; a real one-pixel
    // picture also gets the hint.
    if (picture.size() == QSize(1, 1)) {
        // Nothing to show yet: say what goes here.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(background_.darker(125), 1.5, Qt::DashLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(6, 6, -6, -6), 14, 14);
        painter.setPen(background_.darker(190));
        painter.setFont(WizardFont(13));
        painter.drawText(rect().adjusted(30, 0, -30, 0), Qt::AlignCenter | Qt::TextWordWrap,
                         tr("Each picture you add becomes the next page.\nAdd one from a file "
                            "or a scanner, or drop image files here."));
    }
}

} // namespace orvandel
