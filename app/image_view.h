// The page-3 viewer: shows the current picture fitted to the window with smooth scaling on the
// page colour, and can be blanked.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

namespace orvandel {

class TImageView : public QWidget {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent);

    QColor Background() const { return background_; }
    void SetBackground(const QColor& color);
    // The picture becomes one pixel of the background colour.
    void Blank();
    // The rectangle the picture is painted into: fitted to the window, aspect ratio kept.
    QRect PictureRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage Picture() const;
    QColor background_;
    QImage blank_;
};

} // namespace orvandel
