// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/artwork.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QStringList>

#include <algorithm>
#include <array>
#include <functional>
#include <map>

namespace orvandel {

namespace {

// These are file-level constants shared by all the drawing helpers below.
const QColor kInk(0x0E, 0x2A, 0x5C);      // dark blue text on the light page
const QColor kInkSoft(0x3A, 0x55, 0x80);  // paragraph text
const QColor kAccent(0x1F, 0x6F, 0xD1);   // highlight blue
const QColor kPdfRed(0xC6, 0x28, 0x28);   // ribbon of the PDF sheet
const QColor kPsTeal(0x00, 0x79, 0x6B);   // ribbon of the PostScript sheet
const QColor kOwlBody(0xF0, 0x8A, 0x24);  // the mascot's feathers
const QColor kOwlBelly(0xFF, 0xD9, 0xA3); // and its breast

// A new QPixmap's content is undefined, so it is cleared to transparent before anything is drawn
// on it.
QPixmap NewPixmap(int width, int height) {
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    return pixmap;
}

// Every picture below calls this before drawing, so curves, text and scaled pixmaps are all
// smoothed.
void Antialias(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

// Text with a soft dark shadow, for white lettering on the blue background.
void ShadowedText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                  const QColor& color) {
    // The shadow is drawn first, offset down and right in translucent black, so the coloured text
    // painted over it covers it. Only a thin edge stays visible.
    painter.setPen(QColor(0, 0, 0, 90));
    painter.drawText(box.translated(1.2, 1.6), flags, text);
    painter.setPen(color);
    painter.drawText(box, flags, text);
}

// The mascot: a round owl with tufted ears, big eyes and folded wings, filling `box`.
void DrawMascot(QPainter& painter, const QRectF& box) {
    // The save and restore pair keeps the translate, scale and pen changes inside this function.
    painter.save();
    painter.translate(box.topLeft());
    // After scaling, the owl is drawn in a 100 by 100 unit space, so any box size works. Pen
    // widths scale with the box too.
    painter.scale(box.width() / 100.0, box.height() / 100.0);
    painter.setPen(Qt::NoPen);

    QPainterPath ears;
    ears.moveTo(18, 30);
    ears.lineTo(22, 4);
    ears.lineTo(40, 20);
    ears.moveTo(82, 30);
    ears.lineTo(78, 4);
    ears.lineTo(60, 20);
    painter.setBrush(kOwlBody.darker(120));
    painter.drawPath(ears);

    QLinearGradient body(0, 10, 0, 100);
    body.setColorAt(0, kOwlBody.lighter(112));
    body.setColorAt(1, kOwlBody.darker(125));
    painter.setBrush(body);
    // The body is painted after the ears, so it covers their lower ends and only the tips show.
    painter.drawEllipse(QRectF(12, 12, 76, 86));

    painter.setBrush(kOwlBelly);
    painter.drawEllipse(QRectF(28, 48, 44, 46));
    painter.setPen(QPen(kOwlBody.darker(110), 1.6, Qt::SolidLine, Qt::RoundCap));
    // Three rows of small arcs form the breast feathers. Rows 0 and 1 have three arcs each, at x
    // 38, 48 and 58. Row 2 has two arcs shifted by 5, at x 43 and 53 with y 80, so they sit
    // between the arcs above.
    for (int row = 0; row < 3; ++row) {
        const double y = 62 + row * 9;
        for (int col = 0; col < 3 - (row == 2 ? 1 : 0); ++col) {
            const double x = 38 + col * 10 + (row == 2 ? 5 : 0);
            // Qt arc angles are in sixteenths of a degree. Each arc starts at 200° and spans 140°,
            // giving a downward-curving stroke.
            painter.drawArc(QRectF(x - 4, y - 3, 8, 6), 200 * 16, 140 * 16);
        }
    }
    painter.setPen(Qt::NoPen);

    // wings
    painter.setBrush(kOwlBody.darker(135));
    // Both wings are chords spanning 230°. The right one starts at -110° instead of 60°, which
    // mirrors the left wing.
    painter.drawChord(QRectF(4, 44, 26, 46), 60 * 16, 230 * 16);
    painter.drawChord(QRectF(70, 44, 26, 46), -110 * 16, 230 * 16);

    // eyes
    for (const double cx : {35.0, 65.0}) {
        painter.setBrush(QColor(0xFF, 0xF4, 0xE0));
        painter.drawEllipse(QPointF(cx, 36), 15, 15);
        painter.setBrush(QColor(0x1B, 0x2A, 0x49));
        painter.drawEllipse(QPointF(cx + 1.5, 37), 7.5, 7.5);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QPointF(cx + 3.5, 34.5), 2.4, 2.4);
    }
    // beak
    QPainterPath beak;
    beak.moveTo(45, 48);
    beak.lineTo(55, 48);
    beak.lineTo(50, 60);
    beak.closeSubpath();
    painter.setBrush(QColor(0xFF, 0xC1, 0x07));
    painter.drawPath(beak);
    // feet
    painter.setBrush(QColor(0xFF, 0xC1, 0x07));
    painter.drawEllipse(QRectF(36, 93, 10, 6));
    painter.drawEllipse(QRectF(54, 93, 10, 6));
    painter.restore();
}

// A sheet of paper with a folded corner and a coloured ribbon carrying `label`.
void DrawDocumentSheet(QPainter& painter, const QRectF& box, const QColor& ribbon,
                       const QString& label) {
    // The folded corner is 28% of the width. For a 54-wide sheet that is about 15.1 units, cut off
    // the top right along a diagonal.
    const double fold = box.width() * 0.28;
    QPainterPath sheet;
    sheet.moveTo(box.left(), box.top());
    sheet.lineTo(box.right() - fold, box.top());
    sheet.lineTo(box.right(), box.top() + fold);
    sheet.lineTo(box.right(), box.bottom());
    sheet.lineTo(box.left(), box.bottom());
    sheet.closeSubpath();

    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 45));
    // The shadow is the same outline moved by 2.5 and 3 and drawn before the paper, so it shows
    // only below and right of the sheet.
    painter.drawPath(sheet.translated(2.5, 3));
    QLinearGradient paper(box.topLeft(), box.bottomRight());
    paper.setColorAt(0, Qt::white);
    paper.setColorAt(1, QColor(0xE8, 0xEE, 0xF5));
    painter.setBrush(paper);
    painter.setPen(QPen(QColor(0x9A, 0xA9, 0xBC), 1.2));
    painter.drawPath(sheet);

    // The fold triangle is filled over the cut corner, so the sheet looks turned down there.
    QPainterPath corner;
    corner.moveTo(box.right() - fold, box.top());
    corner.lineTo(box.right() - fold, box.top() + fold);
    corner.lineTo(box.right(), box.top() + fold);
    corner.closeSubpath();
    painter.setBrush(QColor(0xC9, 0xD4, 0xE2));
    painter.drawPath(corner);

    // lines of text on the sheet
    painter.setPen(QPen(QColor(0xB8, 0xC4, 0xD4), std::max(1.0, box.height() / 45)));
    const double left = box.left() + box.width() * 0.16;
    for (int line = 0; line < 3; ++line) {
        const double y = box.top() + box.height() * (0.30 + line * 0.09);
        // The first line is shorter than the other two, like the start of a paragraph.
        const double right = box.right() - box.width() * (line == 0 ? 0.36 : 0.16);
        painter.drawLine(QPointF(left, y), QPointF(right, y));
    }

    // The ribbon starts 8% of the width left of the sheet, so it sticks out past the left edge.
    const QRectF band(box.left() - box.width() * 0.08, box.top() + box.height() * 0.56,
                      box.width() * 0.86, box.height() * 0.26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ribbon);
    painter.drawRoundedRect(band, band.height() * 0.18, band.height() * 0.18);
    // The label size is two thirds of the ribbon height. A 70-high sheet gives a ribbon about 18.2
    // high and a 12-pixel bold font.
    QFont font = WizardFont(static_cast<int>(band.height() * 0.66), true);
    font.setLetterSpacing(QFont::PercentageSpacing, 104);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(band, Qt::AlignCenter, label);
    painter.restore();
}

void DrawFolderIcon(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setPen(Qt::NoPen);
    QPainterPath back;
    // The back piece has a tab along its top left. The front, drawn afterwards from 38% down,
    // covers everything except that tab and a strip of the back.
    back.moveTo(box.left(), box.top() + box.height() * 0.15);
    back.lineTo(box.left() + box.width() * 0.38, box.top() + box.height() * 0.15);
    back.lineTo(box.left() + box.width() * 0.48, box.top() + box.height() * 0.28);
    back.lineTo(box.right(), box.top() + box.height() * 0.28);
    back.lineTo(box.right(), box.bottom());
    back.lineTo(box.left(), box.bottom());
    back.closeSubpath();
    painter.setBrush(QColor(0xE0, 0x9B, 0x1A));
    painter.drawPath(back);
    QLinearGradient front(box.topLeft(), box.bottomLeft());
    front.setColorAt(0, QColor(0xFF, 0xD5, 0x4F));
    front.setColorAt(1, QColor(0xF5, 0xB0, 0x2E));
    painter.setBrush(front);
    painter.drawRoundedRect(
        QRectF(box.left(), box.top() + box.height() * 0.38, box.width(), box.height() * 0.62), 2,
        2);
    painter.restore();
}

void DrawPaperIcon(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setPen(QPen(QColor(0x6F, 0x86, 0xA6), 1.2));
    painter.setBrush(Qt::white);
    const QRectF sheet(box.left() + box.width() * 0.18, box.top(), box.width() * 0.64,
                       box.height());
    painter.drawRect(sheet);
    // a ruler across the sheet shows that this row is about the size of the paper
    painter.setPen(QPen(kAccent, 1.6));
    const double y = box.top() + box.height() * 0.5;
    painter.drawLine(QPointF(sheet.left() + 3, y), QPointF(sheet.right() - 3, y));
    for (const double x : {sheet.left() + 3, sheet.right() - 3}) {
        painter.drawLine(QPointF(x, y - 4), QPointF(x, y + 4));
    }
    painter.restore();
}

void DrawCompressionIcon(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x5C, 0x6B, 0xC0));
    // The body is narrowed by 20% of the width on each side.
    painter.drawRoundedRect(box.adjusted(box.width() * 0.2, 0, -box.width() * 0.2, 0), 3, 3);
    // zip teeth down the middle
    painter.setBrush(QColor(0xE8, 0xEA, 0xF6));
    const double cx = box.center().x();
    // Six teeth step down by a tenth of the height and alternate left and right of the centre
    // line, which looks like a zip. The yellow pull tab follows at 64% of the height.
    for (int tooth = 0; tooth < 6; ++tooth) {
        const double y = box.top() + 3 + tooth * box.height() * 0.1;
        painter.drawRect(QRectF(tooth % 2 == 0 ? cx - 4 : cx, y, 4, box.height() * 0.06));
    }
    painter.setBrush(QColor(0xFF, 0xC1, 0x07));
    painter.drawRoundedRect(QRectF(cx - 5, box.top() + box.height() * 0.64, 10, 10), 2, 2);
    painter.restore();
}

void DrawPhotoIcon(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setPen(QPen(QColor(0x6F, 0x86, 0xA6), 1.4));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(box, 3, 3);
    // The picture area is inset by 5 on every side, which leaves a white frame inside the border.
    const QRectF inner = box.adjusted(5, 5, -5, -5);
    QLinearGradient sky(inner.topLeft(), inner.bottomLeft());
    sky.setColorAt(0, QColor(0x8F, 0xC8, 0xF4));
    sky.setColorAt(1, QColor(0xD6, 0xEC, 0xFB));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRect(inner);
    painter.setBrush(QColor(0xFF, 0xC1, 0x07));
    painter.drawEllipse(
        QPointF(inner.right() - inner.width() * 0.22, inner.top() + inner.height() * 0.28),
        inner.width() * 0.09, inner.width() * 0.09);
    QPainterPath hills;
    hills.moveTo(inner.left(), inner.bottom());
    // The hills outline starts at the bottom left, rises, dips and rises again, then closes along
    // the bottom edge.
    hills.lineTo(inner.left() + inner.width() * 0.35, inner.top() + inner.height() * 0.42);
    hills.lineTo(inner.left() + inner.width() * 0.58, inner.top() + inner.height() * 0.72);
    hills.lineTo(inner.left() + inner.width() * 0.74, inner.top() + inner.height() * 0.55);
    hills.lineTo(inner.right(), inner.bottom());
    hills.closeSubpath();
    painter.setBrush(QColor(0x2E, 0x8B, 0x57));
    painter.drawPath(hills);
    painter.restore();
}

void DrawScannerIcon(QPainter& painter, const QRectF& box) {
    painter.save();
    painter.setPen(Qt::NoPen);
    // lid, slightly open
    painter.setBrush(QColor(0x54, 0x6E, 0x7A));
    QPainterPath lid;
    // The lid is a thin quadrilateral tilted up toward the right, drawn before the body, so the
    // body covers its lower end.
    lid.moveTo(box.left() + 2, box.top() + box.height() * 0.42);
    lid.lineTo(box.right() - 6, box.top() + box.height() * 0.08);
    lid.lineTo(box.right() - 2, box.top() + box.height() * 0.16);
    lid.lineTo(box.left() + 8, box.top() + box.height() * 0.50);
    lid.closeSubpath();
    painter.drawPath(lid);
    // body
    QLinearGradient body(box.topLeft(), box.bottomLeft());
    body.setColorAt(0, QColor(0x90, 0xA4, 0xAE));
    body.setColorAt(1, QColor(0x45, 0x5A, 0x64));
    painter.setBrush(body);
    const QRectF base(box.left(), box.top() + box.height() * 0.52, box.width(),
                      box.height() * 0.40);
    painter.drawRoundedRect(base, 4, 4);
    // glass with its light beam
    painter.setBrush(QColor(0xB3, 0xE5, 0xFC));
    // A light strip across the top of the body stands for the glass. A small bright bar at 55% of
    // the width stands for the light beam.
    painter.drawRect(QRectF(base.left() + 5, base.top() + 4, base.width() - 10, 5));
    painter.setBrush(QColor(0x76, 0xFF, 0x03));
    painter.drawRect(QRectF(base.left() + base.width() * 0.55, base.top() + 4, 3, 5));
    painter.setBrush(QColor(0x4C, 0xAF, 0x50));
    painter.drawEllipse(QPointF(base.right() - 8, base.bottom() - 7), 2.5, 2.5);
    painter.restore();
}

// A round badge with a plus sign: "this adds a page".
void DrawPlusBadge(QPainter& painter, const QPointF& centre, double radius) {
    painter.save();
    painter.setPen(QPen(Qt::white, 2));
    painter.setBrush(QColor(0x2E, 0x9D, 0x4F));
    painter.drawEllipse(centre, radius, radius);
    // The bar thickness grows with the radius. Each arm reaches half the radius from the centre.
    painter.setPen(QPen(Qt::white, radius * 0.32, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(centre - QPointF(radius * 0.5, 0), centre + QPointF(radius * 0.5, 0));
    painter.drawLine(centre - QPointF(0, radius * 0.5), centre + QPointF(0, radius * 0.5));
    painter.restore();
}

// The card behind the page-1 and page-3 picture buttons. Disabled means "chosen" on page 1.
void DrawCard(QPainter& painter, const QRectF& box, TButtonState state) {
    QColor top = Qt::white;
    QColor bottom(0xEE, 0xF4, 0xFB);
    QColor border(0xA9, 0xC3, 0xE0);
    double width = 1.2;
    QPointF shift(0, 0);
    // Each state only overrides some of the defaults above. Normal keeps them all.
    switch (state) {
    case TButtonState::Normal:
        break;
    case TButtonState::Hover:
        bottom = QColor(0xE1, 0xEE, 0xFD);
        border = kAccent;
        width = 2;
        break;
    case TButtonState::Pressed:
        top = QColor(0xD2, 0xE4, 0xF8);
        bottom = QColor(0xC2, 0xDA, 0xF5);
        border = kAccent.darker(120);
        width = 2;
        shift = QPointF(1, 1);
        break;
    case TButtonState::Disabled:
        top = QColor(0xFF, 0xF8, 0xE8);
        bottom = QColor(0xFF, 0xEC, 0xC4);
        border = QColor(0xF0, 0x8A, 0x24);
        width = 2.4;
        break;
    }
    painter.save();
    painter.setPen(Qt::NoPen);
    // A pressed card gets no shadow. It is also drawn moved by 1,1, so it looks pushed down onto
    // its shadow's place.
    if (state != TButtonState::Pressed) {
        painter.setBrush(QColor(0x0E, 0x2A, 0x5C, 30));
        painter.drawRoundedRect(box.translated(2, 3), 12, 12);
    }
    QLinearGradient fill(box.topLeft(), box.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.setBrush(fill);
    painter.setPen(QPen(border, width));
    painter.drawRoundedRect(box.translated(shift), 12, 12);
    painter.restore();
    // The translation is applied after restore, so it stays on the caller's painter. Everything
    // drawn on the card afterwards moves with it when it is pressed.
    painter.translate(shift);
}

// A tick in a green disc, marking the chosen output kind.
void DrawCheckBadge(QPainter& painter, const QPointF& centre, double radius) {
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x2E, 0x9D, 0x4F));
    painter.drawEllipse(centre, radius, radius);
    QPainterPath tick;
    // The tick is an open path stroked with round caps and joins. NoBrush keeps the path from
    // being filled.
    tick.moveTo(centre + QPointF(-radius * 0.48, 0));
    tick.lineTo(centre + QPointF(-radius * 0.12, radius * 0.38));
    tick.lineTo(centre + QPointF(radius * 0.52, -radius * 0.36));
    painter.setPen(QPen(Qt::white, radius * 0.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tick);
    painter.restore();
}

// The cache is a function-local static that lives for the whole program and is never emptied. The
// paint callback runs only on the first request for a key. Later calls return the stored pixmap,
// so each key must encode every parameter that changes the drawing.
QPixmap Cached(const QString& key, const std::function<QPixmap()>& paint) {
    static std::map<QString, QPixmap> cache;
    auto found = cache.find(key);
    if (found == cache.end()) { found = cache.emplace(key, paint()).first; }
    return found->second;
}

// These names become part of the cache keys, so every state has to map to a different name.
const char* StateName(TButtonState state) {
    switch (state) {
    case TButtonState::Normal:
        return "normal";
    case TButtonState::Hover:
        return "hover";
    case TButtonState::Pressed:
        return "pressed";
    case TButtonState::Disabled:
        return "disabled";
    }
    return "";
}

} // namespace

QFont WizardFont(int pixel_size, bool bold) {
    QFont font;
    // The first installed family in the list is used. The style hint lets the font matcher pick
    // some sans-serif face when none of them is installed.
    font.setFamilies({"Tahoma", "Verdana", "DejaVu Sans", "Nimbus Sans", "Sans Serif"});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

QPixmap MainFormBackground() {
    return Cached("background", [] {
        // This pixmap is not cleared to transparent, because the gradient fill just below covers
        // every pixel.
        QPixmap pixmap(861, 563);
        QPainter painter(&pixmap);
        Antialias(painter);
        QLinearGradient sky(0, 0, 861, 563);
        sky.setColorAt(0.0, QColor(0x0A, 0x23, 0x55));
        sky.setColorAt(0.55, QColor(0x12, 0x3F, 0x8C));
        sky.setColorAt(1.0, QColor(0x06, 0x18, 0x3D));
        painter.fillRect(pixmap.rect(), sky);

        // soft light sweeping across the top
        QRadialGradient glow(QPointF(620, -120), 520);
        glow.setColorAt(0, QColor(255, 255, 255, 60));
        glow.setColorAt(1, QColor(255, 255, 255, 0));
        painter.fillRect(pixmap.rect(), glow);
        painter.setPen(Qt::NoPen);
        // There are three wave bands, each 26 lower than the last and each slightly more opaque.
        // Their alphas are 14, 20 and 26, so the lower waves build up more colour.
        for (int wave = 0; wave < 3; ++wave) {
            QPainterPath path;
            const double base = 470 + wave * 26;
            path.moveTo(0, base);
            path.cubicTo(260, base - 60, 560, base + 50, 861, base - 30);
            path.lineTo(861, 563);
            path.lineTo(0, 563);
            path.closeSubpath();
            painter.setBrush(QColor(0x4F, 0x9D, 0xF0, 14 + wave * 6));
            painter.drawPath(path);
        }

        // mascot and title
        QRadialGradient halo(QPointF(66, 54), 52);
        halo.setColorAt(0, QColor(0x7F, 0xB8, 0xFF, 110));
        halo.setColorAt(1, QColor(0x7F, 0xB8, 0xFF, 0));
        painter.setBrush(halo);
        painter.drawEllipse(QPointF(66, 54), 52, 52);
        DrawMascot(painter, QRectF(30, 14, 72, 78));
        painter.setFont(WizardFont(38, true));
        ShadowedText(painter, QRectF(112, 14, 400, 50), Qt::AlignLeft | Qt::AlignVCenter,
                     "Orvandel", Qt::white);
        painter.setFont(WizardFont(14));
        ShadowedText(painter, QRectF(114, 60, 500, 24), Qt::AlignLeft | Qt::AlignVCenter,
                     QCoreApplication::translate("orvandel::Artwork",
                                                 "Photos and scans to PDF and PostScript"),
                     QColor(0xBF, 0xDB, 0xFF));

        // the light blue panel the pages sit on
        const QRectF panel(24, 100, 813, 361);
        painter.setBrush(QColor(0, 0, 0, 70));
        // The panel shadow is the same rounded rectangle moved down by 4 and drawn first.
        painter.drawRoundedRect(panel.translated(0, 4), 22, 22);
        painter.setBrush(QColor(kPageColor));
        painter.setPen(QPen(QColor(0xFF, 0xFF, 0xFF, 150), 1.5));
        painter.drawRoundedRect(panel, 22, 22);
        return pixmap;
    });
}

QPixmap FormatPrompt() {
    return Cached("prompt", [] {
        QPixmap pixmap = NewPixmap(560, 56);
        QPainter painter(&pixmap);
        Antialias(painter);
        painter.setFont(WizardFont(20, true));
        painter.setPen(kInk);
        painter.drawText(
            QRectF(0, 0, 560, 30), Qt::AlignLeft | Qt::AlignVCenter,
            QCoreApplication::translate("orvandel::Artwork", "Please select the output format"));
        painter.setFont(WizardFont(12));
        painter.setPen(kInkSoft);
        painter.drawText(
            QRectF(0, 32, 560, 22), Qt::AlignLeft | Qt::AlignVCenter,
            QCoreApplication::translate("orvandel::Artwork",
                                        "Every picture you add becomes one page of the document."));
        return pixmap;
    });
}

QPixmap KindButtonPicture(TDocumentKind kind, TButtonState state) {
    const bool pdf = kind == TDocumentKind::Pdf;
    // The key holds the kind and the state, giving one cached picture for each combination.
    return Cached(QString("kind-%1-%2").arg(pdf ? "pdf" : "ps", StateName(state)), [=] {
        QPixmap pixmap = NewPixmap(236, 104);
        QPainter painter(&pixmap);
        Antialias(painter);
        // The card is 228 by 96 at 2,2 inside a 236 by 104 pixmap. That leaves room for the card
        // shadow, which is moved 2,3, and for the 1,1 pressed shift.
        DrawCard(painter, QRectF(2, 2, 228, 96), state);
        DrawDocumentSheet(painter, QRectF(22, 14, 54, 70), pdf ? kPdfRed : kPsTeal,
                          pdf ? "PDF" : "PS");
        painter.setFont(WizardFont(19, true));
        painter.setPen(kInk);
        painter.drawText(QRectF(92, 14, 130, 44), Qt::AlignLeft | Qt::AlignBottom,
                         pdf ? "Adobe PDF" : "PostScript");
        painter.setFont(WizardFont(11));
        painter.setPen(kInkSoft);
        painter.drawText(QRectF(92, 60, 130, 20), Qt::AlignLeft | Qt::AlignTop,
                         state == TButtonState::Disabled
                             ? QCoreApplication::translate("orvandel::Artwork", "Selected")
                             : QCoreApplication::translate("orvandel::Artwork", "Click to select"));
        // On this card the disabled state means chosen, so only then do the "Selected" text and
        // the tick badge appear.
        if (state == TButtonState::Disabled) { DrawCheckBadge(painter, QPointF(210, 22), 11); }
        return pixmap;
    });
}

QPixmap KindLogo(TDocumentKind kind) {
    const bool pdf = kind == TDocumentKind::Pdf;
    return Cached(QString("logo-%1").arg(pdf ? "pdf" : "ps"), [=] {
        QPixmap pixmap = NewPixmap(112, 100);
        QPainter painter(&pixmap);
        Antialias(painter);
        DrawDocumentSheet(painter, QRectF(24, 4, 72, 90), pdf ? kPdfRed : kPsTeal,
                          pdf ? "PDF" : "PS");
        return pixmap;
    });
}

QPixmap KindParagraph(TDocumentKind kind) {
    const bool pdf = kind == TDocumentKind::Pdf;
    return Cached(QString("paragraph-%1").arg(pdf ? "pdf" : "ps"), [=] {
        QPixmap pixmap = NewPixmap(290, 150);
        QPainter painter(&pixmap);
        Antialias(painter);
        painter.setFont(WizardFont(16, true));
        painter.setPen(pdf ? kPdfRed : kPsTeal);
        painter.drawText(
            QRectF(0, 0, 290, 24), Qt::AlignLeft | Qt::AlignVCenter,
            pdf ? QCoreApplication::translate("orvandel::Artwork", "Portable Document Format")
                : QCoreApplication::translate("orvandel::Artwork", "PostScript Level 2"));
        painter.setFont(WizardFont(12));
        painter.setPen(kInkSoft);
        const QString text =
            pdf ? QCoreApplication::translate(
                      "orvandel::Artwork",
                      "A PDF document looks the same on every computer and every printer. "
                      "Choose it to share, mail or archive your photographs and scanned pages "
                      "as one file.")
                : QCoreApplication::translate(
                      "orvandel::Artwork",
                      "PostScript is the page language of laser printers and print shops. "
                      "Choose it to send your pages straight to a PostScript printer or "
                      "to a print service.");
        // The paragraph wraps inside a 290-wide box. Text beyond the 118-high box is clipped.
        painter.drawText(QRectF(0, 30, 290, 118), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         text);
        return pixmap;
    });
}

QPixmap OutputTitles() {
    return Cached("titles", [] {
        QPixmap pixmap = NewPixmap(230, 230);
        QPainter painter(&pixmap);
        Antialias(painter);
        // Each row gives its vertical position, the untranslated title and hint, and the icon
        // function to call.
        struct Row {
            double top;
            const char* title;
            const char* hint;
            void (*icon)(QPainter&, const QRectF&);
        };
        // The rows line up with the path box, the paper list and the compression list.
        const std::array<Row, 3> rows{{
            {0, QT_TRANSLATE_NOOP("orvandel::Artwork", "Output location"),
             QT_TRANSLATE_NOOP("orvandel::Artwork", "Folder of the new document"), DrawFolderIcon},
            {90, QT_TRANSLATE_NOOP("orvandel::Artwork", "Paper size"),
             QT_TRANSLATE_NOOP("orvandel::Artwork", "Every page fits this paper"), DrawPaperIcon},
            {178, QT_TRANSLATE_NOOP("orvandel::Artwork", "Compression"),
             QT_TRANSLATE_NOOP("orvandel::Artwork", "How the pictures are stored"),
             DrawCompressionIcon},
        }};
        for (const Row& row : rows) {
            row.icon(painter, QRectF(2, row.top + 4, 36, 32));
            painter.setFont(WizardFont(15, true));
            painter.setPen(kInk);
            painter.drawText(QRectF(50, row.top, 180, 22), Qt::AlignLeft | Qt::AlignVCenter,
                             QCoreApplication::translate("orvandel::Artwork", row.title));
            painter.setFont(WizardFont(11));
            painter.setPen(kInkSoft);
            painter.drawText(QRectF(50, row.top + 22, 180, 18), Qt::AlignLeft | Qt::AlignVCenter,
                             QCoreApplication::translate("orvandel::Artwork", row.hint));
        }
        return pixmap;
    });
}

QPixmap TextButtonPicture(const QString& text, QSize size, TTextButtonStyle style,
                          TButtonState state) {
    // Text, size, style and state all change the drawing, so all of them go into the cache key.
    const QString key = QString("text-%1-%2x%3-%4-%5")
                            .arg(text)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(static_cast<int>(style))
                            .arg(StateName(state));
    return Cached(key, [=] {
        QPixmap pixmap = NewPixmap(size.width(), size.height());
        QPainter painter(&pixmap);
        Antialias(painter);
        // The uneven inset leaves more room right and below than left and above, for the shadow
        // offset of 1,2.5 and the 1,1 pressed shift. For a 120 by 40 button the face is 116 by 35,
        // and the half-height radius of 17.5 makes the ends fully round.
        const QRectF box = QRectF(pixmap.rect()).adjusted(1.5, 1.5, -2.5, -3.5);
        const double radius = box.height() / 2.0;
        QColor top;
        QColor bottom;
        QColor border;
        QColor ink = Qt::white;
        switch (style) {
        case TTextButtonStyle::Next:
            top = QColor(0xFF, 0xA7, 0x3A);
            bottom = QColor(0xE8, 0x6A, 0x10);
            border = QColor(0xFF, 0xD0, 0x90);
            break;
        case TTextButtonStyle::Browse:
            top = QColor(0x3D, 0x8E, 0xE8);
            bottom = QColor(0x1A, 0x5C, 0xB8);
            border = QColor(0x14, 0x4C, 0x9A);
            break;
        case TTextButtonStyle::Plain:
        // Help shares the translucent Plain look and differs only in the question-mark disc drawn
        // later.
        case TTextButtonStyle::Help:
            top = QColor(255, 255, 255, 46);
            bottom = QColor(255, 255, 255, 20);
            border = QColor(255, 255, 255, 150);
            break;
        }
        QPointF shift(0, 0);
        if (state == TButtonState::Hover) {
            top = top.lighter(112);
            bottom = bottom.lighter(115);
            // The translucent styles get their alpha raised explicitly, because lighter changes
            // the colour but not the alpha.
            if (style == TTextButtonStyle::Plain || style == TTextButtonStyle::Help) {
                top.setAlpha(80);
                bottom.setAlpha(50);
                border.setAlpha(230);
            }
        } else if (state == TButtonState::Pressed) {
            // A pressed button swaps its gradient, which makes the face look hollow. It drops the
            // shadow and moves down by 1,1.
            std::swap(top, bottom);
            shift = QPointF(1, 1);
        } else if (state == TButtonState::Disabled) {
            top = QColor(0x9E, 0xA9, 0xB8);
            bottom = QColor(0x7D, 0x88, 0x98);
            border = QColor(0xB8, 0xC0, 0xCC);
            ink = QColor(0xE4, 0xE8, 0xEE);
        }
        painter.setPen(Qt::NoPen);
        if (state != TButtonState::Pressed) {
            painter.setBrush(QColor(0, 0, 0, 60));
            painter.drawRoundedRect(box.translated(1, 2.5), radius, radius);
        }
        QLinearGradient fill(box.topLeft(), box.bottomLeft());
        fill.setColorAt(0, top);
        fill.setColorAt(1, bottom);
        painter.setBrush(fill);
        painter.setPen(QPen(border, 1.2));
        const QRectF face = box.translated(shift);
        painter.drawRoundedRect(face, radius, radius);
        // a gloss on the upper half
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, style == TTextButtonStyle::Plain ? 16 : 40));
        painter.drawRoundedRect(
            QRectF(face.left() + 3, face.top() + 2, face.width() - 6, face.height() * 0.45),
            radius * 0.8, radius * 0.8);

        const int text_size = style == TTextButtonStyle::Next ? 19 : 13;
        painter.setFont(WizardFont(text_size, true));
        if (style == TTextButtonStyle::Next) {
            // the word with a chevron after it, centred together
            const QFontMetricsF metrics(painter.font());
            // The chevron size follows the font size: 19 × 0.55 ≈ 10.45. Text, a 10-unit gap and
            // the chevron are measured together, so the pair is centred as one block.
            const double chevron = text_size * 0.55;
            const double total = metrics.horizontalAdvance(text) + 10 + chevron;
            const double left = face.center().x() - total / 2;
            ShadowedText(painter, QRectF(left, face.top(), total, face.height()),
                         Qt::AlignLeft | Qt::AlignVCenter, text, ink);
            // The chevron starts 10 units after the text. It reaches 0.8 of its size to the right,
            // which stays inside the measured block.
            const double cx = left + total - chevron;
            const double cy = face.center().y() + 1;
            painter.setPen(QPen(ink, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(
                QPolygonF({QPointF(cx, cy - chevron * 0.8), QPointF(cx + chevron * 0.8, cy),
                           QPointF(cx, cy + chevron * 0.8)}));
        } else if (style == TTextButtonStyle::Help) {
            // The disc radius is 30% of the face height, and the "?" font is 1.6 times that
            // radius. A 35-high face gives a radius of 10.5 and a 16-pixel font.
            const double r = face.height() * 0.30;
            const QPointF centre(face.left() + face.height() * 0.55, face.center().y());
            painter.setPen(Qt::NoPen);
            painter.setBrush(ink);
            painter.drawEllipse(centre, r, r);
            painter.setPen(QColor(0x12, 0x3F, 0x8C));
            painter.setFont(WizardFont(static_cast<int>(r * 1.6), true));
            painter.drawText(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), Qt::AlignCenter,
                             "?");
            // The label font is set again after the smaller "?" font. The label's box starts 0.6
            // face heights in, so it clears the disc.
            painter.setFont(WizardFont(text_size, true));
            ShadowedText(painter, face.adjusted(face.height() * 0.6, 0, 0, 0), Qt::AlignCenter,
                         text, ink);
        } else {
            ShadowedText(painter, face, Qt::AlignCenter, text, ink);
        }
        return pixmap;
    });
}

QPixmap NewPageButtonPicture(TPageSource source, TButtonState state) {
    const bool file = source == TPageSource::File;
    // The key holds the source and the state, giving one cached picture for each combination.
    return Cached(QString("newpage-%1-%2").arg(file ? "file" : "scanner", StateName(state)), [=] {
        QPixmap pixmap = NewPixmap(272, 104);
        QPainter painter(&pixmap);
        Antialias(painter);
        DrawCard(painter, QRectF(2, 2, 264, 96), state);
        const QRectF icon(18, 22, 72, 56);
        if (file) {
            DrawPhotoIcon(painter, icon);
        } else {
            DrawScannerIcon(painter, icon);
        }
        // The plus badge sits on the icon's lower right corner, overlapping it.
        DrawPlusBadge(painter, QPointF(icon.right() - 2, icon.bottom() - 4), 11);
        painter.setFont(WizardFont(17, true));
        // Only the title is greyed when disabled. The "from file" or "from scanner" line keeps its
        // usual colour.
        painter.setPen(state == TButtonState::Disabled ? QColor(0x8A, 0x96, 0xA8) : kInk);
        painter.drawText(QRectF(108, 18, 150, 40), Qt::AlignLeft | Qt::AlignBottom,
                         QCoreApplication::translate("orvandel::Artwork", "New page"));
        painter.setFont(WizardFont(13));
        painter.setPen(kInkSoft);
        painter.drawText(QRectF(108, 58, 150, 24), Qt::AlignLeft | Qt::AlignTop,
                         file ? QCoreApplication::translate("orvandel::Artwork", "from file")
                              : QCoreApplication::translate("orvandel::Artwork", "from scanner"));
        return pixmap;
    });
}

QPixmap FinishPicture() {
    return Cached("finish", [] {
        QPixmap pixmap = NewPixmap(480, 240);
        QPainter painter(&pixmap);
        Antialias(painter);
        // the mascot proudly holding up the finished document
        QRadialGradient halo(QPointF(110, 120), 110);
        halo.setColorAt(0, QColor(255, 255, 255, 200));
        halo.setColorAt(1, QColor(255, 255, 255, 0));
        painter.setPen(Qt::NoPen);
        painter.setBrush(halo);
        painter.drawEllipse(QPointF(110, 120), 110, 110);
        DrawMascot(painter, QRectF(30, 40, 150, 165));
        // The translate and rotate are wrapped in save and restore, so only the document sheet is
        // tilted by 12°.
        painter.save();
        painter.translate(170, 60);
        painter.rotate(12);
        DrawDocumentSheet(painter, QRectF(0, 0, 70, 90), kAccent,
                          QCoreApplication::translate("orvandel::Artwork", "DONE"));
        painter.restore();
        DrawCheckBadge(painter, QPointF(236, 150), 17);

        painter.setFont(WizardFont(54, true));
        painter.setPen(QColor(0xF0, 0x8A, 0x24));
        painter.drawText(QRectF(270, 40, 210, 80), Qt::AlignLeft | Qt::AlignVCenter,
                         QCoreApplication::translate("orvandel::Artwork", "Finish"));
        painter.setFont(WizardFont(13));
        painter.setPen(kInkSoft);
        painter.drawText(
            QRectF(272, 122, 206, 100), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
            QCoreApplication::translate(
                "orvandel::Artwork", "Your document is complete and saved in the folder you chose. "
                                     "Click Next to make another one."));
        return pixmap;
    });
}

void PaintIcon(QPainter& painter, int size) {
    painter.save();
    Antialias(painter);
    // The owl's drawing spans 4 … 96 across and 4 … 99 down its 100-unit box: filling the
    // square leaves it centred with a thin margin, which the small sizes need to stay legible.
    DrawMascot(painter, QRectF(0, 0, size, size));
    painter.restore();
}

// A QImage's pixels are not initialised, so the image is cleared to transparent before the owl is
// painted. Premultiplied ARGB keeps the antialiased edges translucent.
QImage IconImage(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    PaintIcon(painter, size);
    return image;
}

// Each size is drawn separately and added as its own pixmap, so Qt can pick the closest size
// instead of scaling one image. The icon is built anew on every call rather than cached.
QIcon ApplicationIcon() {
    QIcon icon;
    for (const int size : kIconSizes) {
        icon.addPixmap(QPixmap::fromImage(IconImage(size)));
    }
    return icon;
}

} // namespace orvandel
