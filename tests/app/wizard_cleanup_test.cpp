// SPDX-License-Identifier: GPL-3.0-or-later
// Clean scans in the wizard: a duplex-like stack of turned text fronts and near-blank backs,
// straightened and made black and white as they are added, the backs found blank by the
// organiser and deleted in one step; the document rendered by poppler and measured here.
#include "app/application.h"
#include "app/wizard_window.h"
#include "tests/app/wizard_fixture.h"
#include "tests/cleanup/text_page.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTransform>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

using namespace orvandel;
using test::Click;
using test::ClickAt;
using test::kNextCentre;
using test::Quote;

namespace {

// A5 at 150 dpi: enough text lines for a clear slope, small enough for 20 pages.
constexpr int kWidth = 874;
constexpr int kHeight = 1240;
constexpr int kDpi = 150;
constexpr int kSheets = 10;

// The turn of sheet `sheet`'s front and back, up to 3 degrees either way.
double SheetDegrees(int sheet) {
    constexpr double kTurns[kSheets] = {2.5, -1.75, 3.0, -3.0, 0.75, -0.5, 1.5, -2.25, 2.0, -1.25};
    return kTurns[sheet];
}

// The mark that names front `sheet`: a square under the text, further right for each sheet.
QRect FrontMark(int sheet) {
    return {kWidth / 10 + sheet * kWidth / 15, kHeight * 93 / 100, 30, 30};
}

// Where a rendered page's front mark lies across the page (0 left, 1 right), or -1 without
// one: the mark is the lowest ink of a front, so the rows just above the lowest dark row are
// the mark's, wherever the writer placed the picture.
double MarkPlace(const QImage& page) {
    const QImage gray = page.convertToFormat(QImage::Format_Grayscale8);
    int lowest = -1;
    for (int y = gray.height(); y-- > 0 && lowest < 0;) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            if (row[x] < 128) {
                lowest = y;
                break;
            }
        }
    }
    if (lowest < 0) { return -1; }
    // Most of the mark's height at the page's resolution (the picture nearly fills the page).
    const int rows = std::max(1, 20 * gray.height() / kHeight);
    double sum = 0;
    int count = 0;
    for (int y = std::max(0, lowest - rows); y <= lowest; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < gray.width(); ++x) {
            if (row[x] < 128) {
                sum += x;
                ++count;
            }
        }
    }
    return sum / count / gray.width();
}

// A scanned side: `mask` (1 = ink) drawn over paper of gray `paper` in gray `ink`, turned by
// `degrees` about the centre (positive: lines rise to the right), with noise of `noise` levels.
QImage Scan(const std::vector<std::uint8_t>& mask, int paper, int ink, double degrees, int noise,
            std::uint32_t seed) {
    QImage straight(kWidth, kHeight, QImage::Format_Grayscale8);
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = straight.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            row[x] =
                static_cast<uchar>(mask[static_cast<std::size_t>(y) * kWidth + x] ? ink : paper);
        }
    }
    QImage page(kWidth, kHeight, QImage::Format_Grayscale8);
    page.fill(QColor(paper, paper, paper));
    {
        QPainter painter(&page);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.translate(kWidth / 2.0, kHeight / 2.0);
        painter.rotate(-degrees); // Qt turns clockwise: lines rising to the right turn back
        painter.translate(-kWidth / 2.0, -kHeight / 2.0);
        painter.drawImage(0, 0, straight);
    }
    im::test::TNoise random(seed);
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = page.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            row[x] = static_cast<uchar>(std::clamp(
                static_cast<int>(row[x]) + static_cast<int>(std::lround(random.Centered(noise))), 0,
                255));
        }
    }
    const int dots_per_metre = static_cast<int>(std::lround(kDpi / 0.0254));
    page.setDotsPerMeterX(dots_per_metre);
    page.setDotsPerMeterY(dots_per_metre);
    return page;
}

QImage Front(int sheet) {
    std::vector<std::uint8_t> mask = im::test::TextMask(kWidth, kHeight, 36, 100 + sheet);
    const QRect mark = FrontMark(sheet);
    for (int y = mark.top(); y <= mark.bottom(); ++y) {
        for (int x = mark.left(); x <= mark.right(); ++x) {
            mask[static_cast<std::size_t>(y) * kWidth + x] = 1;
        }
    }
    return Scan(mask, 245, 25, SheetDegrees(sheet), 8, 200 + sheet);
}

// The back: the text of the next sheet's front showing through, light and mirrored.
QImage Back(int sheet) {
    std::vector<std::uint8_t> mask = im::test::TextMask(kWidth, kHeight, 36, 300 + sheet);
    for (int y = 0; y < kHeight; ++y) {
        std::reverse(mask.begin() + static_cast<std::ptrdiff_t>(y) * kWidth,
                     mask.begin() + static_cast<std::ptrdiff_t>(y + 1) * kWidth);
    }
    return Scan(mask, 245, 191, -SheetDegrees(sheet), 6, 400 + sheet);
}

// The slope of a page's text lines in degrees (positive: rising to the right), by the
// projection of its dark pixels along each slope from -4 to 4 degrees in 0.05 steps: the slope
// whose rows are sharpest (largest sum of squared row counts) is the text's.
double MeasuredSlope(const QImage& image) {
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<QPoint> ink;
    // The edges are left out: a turned picture's corners, a page's border.
    for (int y = gray.height() / 20; y < gray.height() * 19 / 20; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = gray.width() / 20; x < gray.width() * 19 / 20; ++x) {
            if (row[x] < 128) { ink.emplace_back(x, y); }
        }
    }
    double best = 0;
    double best_score = -1;
    std::vector<double> rows(static_cast<std::size_t>(gray.height() * 2));
    for (int step = -80; step <= 80; ++step) {
        const double degrees = step * 0.05;
        const double slope = std::tan(degrees * std::numbers::pi / 180.0);
        std::fill(rows.begin(), rows.end(), 0.0);
        for (const QPoint& point : ink) {
            const auto row = static_cast<std::size_t>(
                std::lround(point.y() + point.x() * slope + gray.height() / 2.0));
            if (row < rows.size()) { rows[row] += 1; }
        }
        double score = 0;
        for (const double count : rows) {
            score += count * count;
        }
        if (score > best_score) {
            best_score = score;
            best = degrees;
        }
    }
    return best;
}

} // namespace

class WizardCleanupTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TWizardFixture> fixture_;
    std::unique_ptr<QTemporaryDir> pictures_;
    TWizardWindow* form_ = nullptr;

    // Page 1 → page 3 for a PDF on A4 in Group 4 with both clean-up boxes checked.
    void OpenCleaning() {
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        ClickAt(form_, kNextCentre);
        QVERIFY(!form_->CheckStraighten->isChecked());
        QVERIFY(!form_->CheckBlackWhite->isChecked());
        form_->paper_box_->setCurrentIndex(4);
        form_->compression_box_->setCurrentIndex(form_->compression_box_->findText("G4Fax"));
        form_->CheckStraighten->setChecked(true);
        form_->CheckBlackWhite->setChecked(true);
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 3);
    }

    QString Save(const QImage& image, const QString& name) {
        const QString path = pictures_->filePath(name);
        return image.save(path) ? path : QString();
    }

private slots:
    void init() {
        fixture_ = std::make_unique<test::TWizardFixture>();
        pictures_ = std::make_unique<QTemporaryDir>();
    }

    void cleanup() {
        const int unexpected = fixture_->Dialogs().Unexpected;
        fixture_.reset();
        pictures_.reset();
        form_ = nullptr;
        QCOMPARE(unexpected, 0);
    }

    // The slope measure the document is checked with finds the turns the stack is made with.
    void slopeMeasureFindsTheTurns() {
        for (const int sheet : {0, 3, 5}) {
            const double measured = MeasuredSlope(Front(sheet));
            QVERIFY2(std::abs(measured - SheetDegrees(sheet)) <= 0.15,
                     qPrintable(QString("sheet %1: %2 degrees measured, %3 drawn")
                                    .arg(sheet)
                                    .arg(measured)
                                    .arg(SheetDegrees(sheet))));
        }
    }

    // Fronts and backs as a duplex scanner gives them: the backs are marked blank, one click
    // deletes them all (and one undo brings them back), and the document holds the ten fronts
    // in order, each black and white and straight.
    void duplexStackBecomesStraightBlackAndWhiteFronts() {
        OpenCleaning();
        // The first front alone: the status says what the clean-up did to it.
        fixture_->Dialogs().OpenAnswers.push_back({Save(Front(0), "f01.png")});
        Click(form_, form_->file_button_);
        QVERIFY2(QRegularExpression("^Page 1: straightened by -?[0-9.]+ degrees; black and white "
                                    "by a local threshold$")
                     .match(form_->LabelPageStatus->text())
                     .hasMatch(),
                 qPrintable(form_->LabelPageStatus->text()));
        QStringList files{Save(Back(0), "b01.png")};
        for (int sheet = 1; sheet < kSheets; ++sheet) {
            files << Save(Front(sheet), QString("f%1.png").arg(sheet + 1, 2, 10, QChar('0')))
                  << Save(Back(sheet), QString("b%1.png").arg(sheet + 1, 2, 10, QChar('0')));
        }
        fixture_->Dialogs().OpenAnswers.push_back(files);
        Click(form_, form_->file_button_);
        QCOMPARE(form_->PageCount(), 2 * kSheets);

        TPageListModel* pages = form_->Pages();
        QTRY_COMPARE_WITH_TIMEOUT(pages->PicturesPending(), 0, 300000);
        QCOMPARE(pages->BlankPages().size(), std::size_t{kSheets});
        const auto accessible = [&](int row) {
            return pages->data(pages->index(row), Qt::AccessibleTextRole).toString();
        };
        QCOMPARE(accessible(0), QString("Page 1"));
        QCOMPARE(accessible(1), QString("Page 2, blank"));
        QVERIFY(form_->delete_blank_button_->isEnabled());
        // The mark shows on the strip picture: a blank back's has red in it, a front's none.
        const auto has_red = [&](int row) {
            const QImage thumbnail =
                pages->data(pages->index(row), Qt::DecorationRole).value<QImage>();
            for (int y = 0; y < thumbnail.height(); ++y) {
                for (int x = 0; x < thumbnail.width(); ++x) {
                    const QColor colour = thumbnail.pixelColor(x, y);
                    if (colour.red() > 150 && colour.green() < 80) { return true; }
                }
            }
            return false;
        };
        QVERIFY(has_red(1));
        QVERIFY(!has_red(0));

        Click(form_, form_->delete_blank_button_);
        QCOMPARE(form_->PageCount(), kSheets);
        QVERIFY(!form_->delete_blank_button_->isEnabled());
        form_->undo_button_->click();
        QCOMPARE(form_->PageCount(), 2 * kSheets);
        Click(form_, form_->delete_blank_button_);
        QCOMPARE(form_->PageCount(), kSheets);
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);

        const QString pdf = fixture_->Documents() + "/Velmora_PDF.pdf";
        // Every page's picture is one bit deep.
        const auto images = test::RunTool("pdfimages", "-list " + Quote(pdf));
        QVERIFY2(images.ExitCode == 0, images.Output.c_str());
        int bilevel = 0;
        for (const QString& line : QString::fromStdString(images.Output).split('\n')) {
            const QStringList columns = line.simplified().split(' ');
            if (columns.size() < 9 || columns[0] == "page" || columns[0].startsWith('-')) {
                continue;
            }
            QCOMPARE(columns[2], QString("image"));
            QCOMPARE(columns[5], QString("gray"));
            QCOMPARE(columns[7], QString("1"));
            QCOMPARE(columns[8], QString("ccitt"));
            ++bilevel;
        }
        QCOMPARE(bilevel, kSheets);
        const QString prefix = pictures_->filePath("page");
        const auto render =
            test::RunTool("pdftoppm", "-r 100 -gray " + Quote(pdf) + " " + Quote(prefix));
        QVERIFY2(render.ExitCode == 0, render.Output.c_str());
        QVERIFY(!QFile::exists(prefix + "-11.pgm"));
        // The fronts in their order: each page's mark lies further right than the one before.
        double last_mark = 0;
        for (int page = 1; page <= kSheets; ++page) {
            const QImage image(QString("%1-%2.pgm").arg(prefix).arg(page, 2, 10, QChar('0')));
            QVERIFY2(!image.isNull(), qPrintable(QString("no page %1").arg(page)));
            const double mark = MarkPlace(image);
            QVERIFY2(mark > last_mark + 0.03,
                     qPrintable(QString("page %1: mark at %2, the page before's at %3")
                                    .arg(page)
                                    .arg(mark)
                                    .arg(last_mark)));
            last_mark = mark;
            const double slope = MeasuredSlope(image);
            QVERIFY2(std::abs(slope) <= 0.15,
                     qPrintable(QString("page %1 lies at %2 degrees").arg(page).arg(slope)));
        }
    }

    // The boxes are off for a first run and remembered when page 2 is left.
    void cleanupChoicesAreRemembered() {
        OpenCleaning();
        const QSettings choices(
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                "/orvandel/wizard.conf",
            QSettings::IniFormat);
        QCOMPARE(choices.value("page2/straighten").toBool(), true);
        QCOMPARE(choices.value("page2/blackAndWhite").toBool(), true);
    }
};

int main(int argc, char** argv) {
    TOrvandelApplication application(argc, argv);
    WizardCleanupTest test;
    return test::RunWizardTests(test, argc, argv);
}

#include "wizard_cleanup_test.moc"
