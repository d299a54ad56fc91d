// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_button.h"

#include <QEnterEvent>
#include <QKeyEvent>
#include <QPainter>

namespace orvandel {

// Strong focus lets both Tab and a click give the button focus, which the focus ring and the
// Return key handling depend on.
TImageButton::TImageButton(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

// All four state pictures are painted once here. The button is sized to the Normal picture, and
// each state is drawn unscaled at (0, 0), so larger pictures would be cut off.
void TImageButton::SetPictures(const std::function<QPixmap(TButtonState)>& paint) {
    for (const TButtonState state : {TButtonState::Normal, TButtonState::Hover,
                                     TButtonState::Pressed, TButtonState::Disabled}) {
        pictures_[static_cast<std::size_t>(state)] = paint(state);
    }
    resize(pictures_[0].size());
    update();
}

// Disabled wins over pressed, and pressed over hover: a button held down under the mouse shows
// Pressed.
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
    if (hasFocus()) {
        // The ring in the style's highlight colour, over a white halo so that it shows on the
        // dark window background and on the light pages alike.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        // The 2-pixel inset keeps the 4-pixel white pen, which spreads 2 pixels either side of the
        // path, inside the widget.
        const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.setPen(QPen(Qt::white, 4));
        painter.drawRoundedRect(ring, 6, 6);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(ring, 6, 6);
    }
}

void TImageButton::keyPressEvent(QKeyEvent* event) {
    // Return or keypad Enter clicks only without other modifiers. Every other key goes to the base
    // class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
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
