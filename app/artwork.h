// SPDX-License-Identifier: GPL-3.0-or-later
// The pictures of the wizard window, painted once in code and cached: the background with the
// mascot and title, the page prompts, the format logos and paragraphs, and the four-state
// pictures of every button, and the application icon. Nothing here is loaded from files.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>

class QPainter;

namespace orvandel {

// The page colour 16247513 (red 217, green 234, blue 247); also the viewer's background.
inline constexpr QRgb kPageColor = 0xFFD9EAF7;

enum class TButtonState { Normal, Hover, Pressed, Disabled };
enum class TDocumentKind { Pdf, PostScript };
enum class TPageSource { File, Scanner };
// How a text button is drawn: Next (large, bright), Plain (on the dark background),
// Browse (on the light page).
enum class TTextButtonStyle { Next, Plain, Browse, Help };

// Tahoma-like sans at `pixel_size` (Tahoma when installed, else a sans the machine has).
QFont WizardFont(int pixel_size, bool bold = false);

QPixmap MainFormBackground(); // 861 × 563
QPixmap FormatPrompt();       // page 1: "Select the output format"
QPixmap KindButtonPicture(TDocumentKind kind, TButtonState state);
QPixmap KindLogo(TDocumentKind kind);      // pdf_logo_, ps_logo_
QPixmap KindParagraph(TDocumentKind kind); // pdf_paragraph_, ps_paragraph_
QPixmap OutputTitles();                    // page 2: location, paper size, compression
QPixmap TextButtonPicture(const QString& text, QSize size, TTextButtonStyle style,
                          TButtonState state);
QPixmap NewPageButtonPicture(TPageSource source, TButtonState state);
QPixmap FinishPicture(); // page 4: the mascot and "Finish"

// The application icon: the mascot alone, filling a transparent square. The same painting
// serves the window icon, the installed PNGs and the scalable SVG.
inline constexpr int kIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
// Paints the icon into the square (0, 0, size, size) of any paint device.
void PaintIcon(QPainter& painter, int size);
// The icon as a premultiplied ARGB picture of size × size.
QImage IconImage(int size);
// The icon at every size of kIconSizes.
QIcon ApplicationIcon();

} // namespace orvandel
