#include "app/image_view.h"

#include <QPainter>

#include "app/artwork.h"

namespace orvandel {

TImageView::TImageView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    Blank();
}

void TImageView::SetBackground(const QColor& color) {
    background_ = color;
    update();
}

void TImageView::Blank() {
    blank_ = QImage(1, 1, QImage::Format_RGB32);
    blank_.fill(background_);
    update();
}

QImage TImageView::Picture() const { return blank_; }

QRect TImageView::PictureRect() const {
    const QImage picture = Picture();
    if (picture.isNull()) { return {}; }
    QSize fitted = picture.size().scaled(size(), Qt::KeepAspectRatio);
    fitted = fitted.expandedTo(QSize(1, 1));
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void TImageView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), background_);
    const QImage picture = Picture();
    if (picture.isNull()) { return; }
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(PictureRect(), picture);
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
