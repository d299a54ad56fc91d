// SPDX-License-Identifier: GPL-3.0-or-later
// The page organiser of page 3, driven as a person would (clicks and keys on the strip), and the
// documents it writes, rendered by poppler and Ghostscript and compared with the pictures.
#include "app/application.h"
#include "app/wizard_window.h"
#include "tests/app/wizard_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <array>
#include <memory>
#include <string>

using namespace orvandel;
using test::Click;
using test::ClickAt;
using test::kNextCentre;
using test::Quote;

namespace {

// One colour a picture, none of them near white or black, so that the page's picture stands out
// from the paper and the mark stands out from the picture.
constexpr std::array<QRgb, 6> kColours = {0xD03030, 0x30A040, 0x3050D0,
                                          0xE09020, 0x9040B0, 0x20A0A0};

// Picture `number` (0 …): 90 × 60 in its colour, with a black mark over its top left third, so
// that a render shows which way up it is.
QImage Picture(int number) {
    QImage image(90, 60, QImage::Format_RGB32);
    image.fill(kColours.at(static_cast<std::size_t>(number)));
    QPainter painter(&image);
    painter.fillRect(QRect(0, 0, 30, 20), Qt::black);
    return image;
}

QString WritePicture(const QString& folder, int number) {
    const QString path = QDir(folder).filePath(QString("picture%1.png").arg(number + 1));
    return Picture(number).save(path) ? path : QString();
}

// What a rendered page shows, in words: the picture's number (by its colour), whether it is
// wider than high, and the corner its mark is in ("3 wide mark top-left"). The picture is what is
// not white on the page.
QString Looks(const QImage& page) {
    QRect box;
    for (int y = 0; y < page.height(); ++y) {
        for (int x = 0; x < page.width(); ++x) {
            const QColor colour = page.pixelColor(x, y);
            if (colour.red() < 225 || colour.green() < 225 || colour.blue() < 225) {
                box |= QRect(x, y, 1, 1);
            }
        }
    }
    if (box.width() < 6 || box.height() < 6) { return "empty"; }
    const QColor middle = page.pixelColor(box.center());
    int nearest = -1;
    int best = 1 << 30;
    for (std::size_t index = 0; index < kColours.size(); ++index) {
        const QColor colour(kColours[index]);
        const int distance = std::abs(colour.red() - middle.red()) +
                             std::abs(colour.green() - middle.green()) +
                             std::abs(colour.blue() - middle.blue());
        if (distance < best) {
            best = distance;
            nearest = static_cast<int>(index);
        }
    }
    QStringList marks;
    const struct {
        const char* name;
        QPoint point;
    } corners[] = {
        {"top-left", {box.left() + box.width() / 6, box.top() + box.height() / 6}},
        {"top-right", {box.right() - box.width() / 6, box.top() + box.height() / 6}},
        {"bottom-left", {box.left() + box.width() / 6, box.bottom() - box.height() / 6}},
        {"bottom-right", {box.right() - box.width() / 6, box.bottom() - box.height() / 6}},
    };
    for (const auto& corner : corners) {
        if (QColor(page.pixel(corner.point)).value() < 60) { marks << corner.name; }
    }
    return QString("%1 %2 mark %3")
        .arg(nearest + 1)
        .arg(box.width() > box.height() ? "wide" : "tall")
        .arg(marks.join(','));
}

// Picture `number` turned by `quarters` clockwise quarter turns, as the organiser shows it.
QString LooksTurned(int number, int quarters) {
    return Looks(Picture(number).transformed(QTransform().rotate(90.0 * quarters)));
}

// Each page of a rendered document ("<prefix>-N.ppm", N from 1; pdftoppm pads N to the width of
// the page count, which stays one digit here) as Looks sees it.
QStringList RenderedPages(const QString& prefix, int pages) {
    QStringList looks;
    for (int page = 1; page <= pages; ++page) {
        const QImage image(QString("%1-%2.ppm").arg(prefix).arg(page));
        looks << (image.isNull() ? QString("no page %1").arg(page) : Looks(image));
    }
    return looks;
}

} // namespace

class WizardOrganiserTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TWizardFixture> fixture_;
    std::unique_ptr<QTemporaryDir> pictures_;
    TWizardWindow* form_ = nullptr;

    // Page 1 → page 3 for PDF or PostScript on A4, run-length; then the six pictures as pages.
    void OpenWithPictures(bool postscript, int count) {
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        if (postscript) { Click(form_, form_->btnChoosePS); }
        ClickAt(form_, kNextCentre);
        form_->paper_box_->setCurrentIndex(4);
        form_->compression_box_->setCurrentIndex(0);
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 3);
        QStringList files;
        for (int number = 0; number < count; ++number) {
            files << WritePicture(pictures_->path(), number);
        }
        fixture_->Dialogs().OpenAnswers.push_back(files);
        Click(form_, form_->file_button_);
        QCOMPARE(form_->PageCount(), count);
    }

    // Clicks page `row` (0 …) of the strip with `modifiers`.
    void ClickPage(int row, Qt::KeyboardModifiers modifiers = {}) {
        TPageStrip* strip = form_->page_strip_;
        const QRect rect = strip->visualRect(strip->model()->index(row, 0));
        QTest::mouseClick(strip->viewport(), Qt::LeftButton, modifiers, rect.center());
    }

    void Key(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(form_->page_strip_, static_cast<Qt::Key>(key), modifiers);
    }

    // The run of the organiser's first use: six pages; pages 2 and 3 to the end by keys, page 1
    // turned left, page 4 deleted and the deletion undone. Writes the document.
    void ArrangeAndWrite(bool postscript) {
        OpenWithPictures(postscript, 6);
        form_->page_strip_->setFocus();
        ClickPage(1);
        ClickPage(2, Qt::ShiftModifier);
        Key(Qt::Key_End, Qt::ControlModifier);
        ClickPage(0);
        Key(Qt::Key_Left, Qt::ControlModifier);
        ClickPage(3);
        Key(Qt::Key_Delete);
        QCOMPARE(form_->PageCount(), 5);
        QCOMPARE(form_->LabelPageCount->text(), QString("5 pages"));
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(form_->PageCount(), 6);
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);
        QVERIFY(form_->LabelDocument->text().endsWith("(6 pages)"));
    }

    // What the run above must give, page by page.
    static QStringList ArrangedLooks() {
        return {LooksTurned(0, 3), LooksTurned(3, 0), LooksTurned(4, 0),
                LooksTurned(5, 0), LooksTurned(1, 0), LooksTurned(2, 0)};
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

    // The strip shows every page as a small picture, made off this thread, turned as the page
    // is; the large view shows the page selected.
    void stripShowsEveryPageTurned() {
        OpenWithPictures(false, 3);
        TPageListModel* pages = form_->Pages();
        QTRY_COMPARE(pages->PicturesPending(), 0);
        QCOMPARE(pages->rowCount(), 3);
        const auto thumbnail = [&](int row) {
            return pages->data(pages->index(row), Qt::DecorationRole).value<QImage>();
        };
        QCOMPARE(thumbnail(0).size(), QSize(64, 42));
        QCOMPARE(Looks(thumbnail(2)), LooksTurned(2, 0));
        // The last page added is the one selected and shown.
        QCOMPARE(pages->Arrangement().Selected(), std::vector<std::int32_t>{2});
        QCOMPARE(form_->page_view_->PictureRect().size(), QSize(328, 218));
        form_->page_strip_->setFocus();
        ClickPage(0);
        Key(Qt::Key_Right, Qt::ControlModifier);
        QCOMPARE(Looks(thumbnail(0)), LooksTurned(0, 1));
        QCOMPARE(pages->data(pages->index(0), Qt::AccessibleTextRole).toString(),
                 QString("Page 1, turned right"));
        // The view shows page 1 turned: now higher than wide.
        QCOMPARE(form_->page_view_->PictureRect().size(), QSize(191, 287));
        QCOMPARE(form_->page_view_->accessibleDescription(), QString("Page 1, turned right"));
        QVERIFY(form_->undo_button_->isEnabled());
        QVERIFY(!form_->redo_button_->isEnabled());
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        Key(Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(Looks(thumbnail(0)), LooksTurned(0, 0));
        QVERIFY(form_->redo_button_->isEnabled());
        Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(Looks(thumbnail(0)), LooksTurned(0, 1));
        ClickAt(form_, kNextCentre);
    }

    // Where pages dragged in the strip land: before a page when dropped on its upper half,
    // after it on its lower half, at the end below the last.
    void dropRowFollowsThePointer() {
        OpenWithPictures(false, 3);
        TPageStrip* strip = form_->page_strip_;
        const QRect second = strip->visualRect(strip->model()->index(1, 0));
        QCOMPARE(strip->DropRow(second.center() - QPoint(0, second.height() / 4)), 1);
        QCOMPARE(strip->DropRow(second.center() + QPoint(0, second.height() / 4)), 2);
        QCOMPARE(strip->DropRow(QPoint(5, strip->viewport()->height() - 2)), 3);
        ClickAt(form_, kNextCentre);
    }

    void arrangedPdfRendersInOrderAndTurn() {
        ArrangeAndWrite(false);
        const QString pdf = fixture_->Documents() + "/Velmora_PDF.pdf";
        const auto check = test::RunTool("qpdf", "--check " + Quote(pdf));
        QVERIFY2(check.ExitCode == 0, check.Output.c_str());
        const QString prefix = pictures_->filePath("pdf");
        const auto render = test::RunTool("pdftoppm", "-r 24 " + Quote(pdf) + " " + Quote(prefix));
        QVERIFY2(render.ExitCode == 0, render.Output.c_str());
        QCOMPARE(RenderedPages(prefix, 6), ArrangedLooks());
    }

    // The same run for PostScript gives the same pages, as Ghostscript renders them.
    void arrangedPostScriptMatchesThePdf() {
        ArrangeAndWrite(true);
        const QString ps = fixture_->Documents() + "/Velmora_PS.ps";
        const QString prefix = pictures_->filePath("ps");
        const auto render = test::RunTool("gs", "-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=ppmraw -r24 "
                                                "-sOutputFile=" +
                                                    Quote(prefix + "-%d.ppm") + " " + Quote(ps));
        QVERIFY2(render.ExitCode == 0 && render.Output.empty(), render.Output.c_str());
        QCOMPARE(RenderedPages(prefix, 6), ArrangedLooks());
        QVERIFY(!QFile::exists(prefix + "-7.ppm"));
    }

    // Three fronts, then the three backs last sheet first, interleaved in one step.
    void interleaveGivesFrontThenBack() {
        OpenWithPictures(false, 6);
        Click(form_, form_->interleave_button_);
        QVERIFY(form_->undo_button_->isEnabled());
        ClickAt(form_, kNextCentre);
        const QString pdf = fixture_->Documents() + "/Velmora_PDF.pdf";
        const QString prefix = pictures_->filePath("pdf");
        const auto render = test::RunTool("pdftoppm", "-r 24 " + Quote(pdf) + " " + Quote(prefix));
        QVERIFY2(render.ExitCode == 0, render.Output.c_str());
        QCOMPARE(RenderedPages(prefix, 6),
                 (QStringList{LooksTurned(0, 0), LooksTurned(5, 0), LooksTurned(1, 0),
                              LooksTurned(4, 0), LooksTurned(2, 0), LooksTurned(3, 0)}));
    }
};

int main(int argc, char** argv) {
    TOrvandelApplication application(argc, argv);
    WizardOrganiserTest test;
    return test::RunWizardTests(test, argc, argv);
}

#include "wizard_organiser_test.moc"
