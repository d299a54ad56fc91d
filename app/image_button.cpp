#include "app/image_button.h"

#include <QEnterEvent>
#include <QPainter>

namespace orvandel {

TImageButton::TImageButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
}

void TImageButton::SetPictures(const std::function<QPixmap(TButtonState)>& paint) {
    for (const TButtonState state : {TButtonState::Normal, TButtonState::Hover,
                                     TButtonState::Pressed, TButtonState::Disabled}) {
        pictures_[static_cast<std::size_t>(state)] = paint(state);
    }
    resize(pictures_[0].size());
    update();
}

TButtonState TImageButton::State() const {
    if (!isEnabled()) { return TButtonState::Disabled; }
    if (isDown()) { return TButtonState::Pressed; }
    if (hovered_) { return TButtonState::Hover; }
    return TButtonState::Normal;
}

QSize TImageButton::sizeHint() const { return pictures_[0].size(); }

void TImageButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, pictures_[static_cast<std::size_t>(State())]);
}

void TImageButton::enterEvent(QEnterEvent* event) {
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TImageButton::leaveEvent(QEvent* event) {
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace orvandel
