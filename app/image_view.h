// SPDX-License-Identifier: GPL-3.0-or-later
// The page-3 viewer: shows the shared bitmap fitted to the window with smooth scaling on the
// page colour, owns the I/O component (created on first use) and can be blanked. The bitmap
// lives in a platform bitmap whose rows are painted without copying.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

#include "io/image_io.h"

namespace im {
class TImBitmap;
}

namespace orvandel {

class TImageView : public QWidget, public im::TImageIOViewer {
    Q_OBJECT
public:
    explicit TImageView(QWidget* parent);
    // Destroys the I/O component first, which finishes a document left open.
    ~TImageView() override;

    // The picture shown, shared with the I/O component.
    im::TImBitmap& Bitmap() { return *bitmap_; }
    // The I/O component, created on first use and attached to this viewer and its bitmap.
    im::TImageIO& IO();
    bool HasIO() const { return io_ != nullptr; }

    QColor Background() const { return background_; }
    void SetBackground(const QColor& color);
    // The picture becomes one pixel of the background colour, and is shown.
    void Blank();
    // From now on the view shows the current picture as it is now, until the next KeepShown or
    // Blank: what a later load leaves in the bitmap (a picture that then fails to become a page,
    // the remains of a failed load) is not shown.
    void KeepShown();
    // Shows `image` instead of the bitmap, until the next ShowImage, KeepShown or Blank.
    void ShowImage(const QImage& image);
    // The rectangle the picture is painted into: fitted to the window, aspect ratio kept.
    QRect PictureRect();
    // The bitmap's pixels as an image sharing the rows (null when there is no picture).
    QImage Picture();

    // im::TImageIOViewer
    void SetViewerDpi(std::int32_t dpi_x, std::int32_t dpi_y) override;
    void RefreshViewer() override;
    void PostToViewer(std::function<void()> call) override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor background_;
    QImage kept_; // the picture shown, scaled to the view; null: show the bitmap
    std::unique_ptr<im::TImBitmap> bitmap_;
    std::unique_ptr<im::TImageIO> io_; // after bitmap_: destroyed before it
};

} // namespace orvandel
