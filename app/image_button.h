// SPDX-License-Identifier: GPL-3.0-or-later
// A picture button with a normal, hover, pressed and disabled picture. The pictures decide the
// size; the button shows the hand cursor. It takes the focus by Tab and by click, shows it with
// a ring, and is pressed by Space (as every button) or Enter.
#pragma once

#include <QAbstractButton>
#include <QPixmap>

#include <array>
#include <functional>

#include "app/artwork.h"

namespace orvandel {

class TImageButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TImageButton(QWidget* parent);
    // `paint` gives the picture of each state; the normal picture sets the button's size.
    void SetPictures(const std::function<QPixmap(TButtonState)>& paint);
    TButtonState State() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::array<QPixmap, 4> pictures_;
    bool hovered_ = false;
};

} // namespace orvandel
