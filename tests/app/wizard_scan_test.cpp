// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner dialog driven as a person would, against SANE's test backend: the device list and
// the remembered device, the form built from the device's options and rebuilt when they change,
// a feeder batch that becomes ten pages in one click, and Cancel in the middle of a slow batch
// while the window keeps painting. One wizard runs through all cases in order, since starting
// one costs seconds.
#include "app/application.h"
#include "app/scan_dialog.h"
#include "app/scanner_memory.h"
#include "app/wizard_window.h"
#include "bitmap/bitmap.h"
#include "io/image_io.h"
#include "tests/app/wizard_fixture.h"
#include "tests/support/sane_test_backend.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QToolButton>

#include <cmath>
#include <memory>
#include <string>

using namespace orvandel;
using test::ClickAt;
using test::kNextCentre;
using test::kScannerWait;

namespace {

// The bed of the test devices (60 × 60 mm, see main) at 300 dpi.
const int kSheetPixels = static_cast<int>(60 / 25.4 * 300);

// Counts the paint events a widget gets.
class TPaintCounter : public QObject {
public:
    int Paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) { ++Paints; }
        return false;
    }
};

// A tool's output. Through QProcess, not popen: a SANE backend whose reader thread is cancelled
// asynchronously (the test backend's is, by sane_cancel) can take stdio's list of open streams
// with it, and every later fopen or popen of the process then waits forever.
im::test::TCommandResult Run(const std::string& tool, const QStringList& arguments) {
    const std::string path = im::test::FindTool(tool);
    if (path.empty()) { return {127, tool + " is not installed"}; }
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QString::fromStdString(path), arguments);
    if (!process.waitForFinished(-1)) { return {-1, tool + " did not run"}; }
    return {process.exitCode(), process.readAll().toStdString()};
}

// "width x height color bpc" of every image of `pdf`, from pdfimages -list.
QStringList PdfImages(const QString& pdf) {
    const auto result = Run("pdfimages", {"-list", pdf});
    QStringList images;
    for (const im::test::TToolRow& image : im::test::ToolTable(result.Output)) {
        images << QString::fromStdString(image.at("width") + "x" + image.at("height") + " " +
                                         image.at("color") + " " + image.at("bpc"));
    }
    return images;
}

} // namespace

class WizardScanTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TWizardFixture> fixture_;
    TWizardWindow* form_ = nullptr;
    QPointer<TScanDialog> dialog_;

    // Waits until the dialog's job (opening, setting, scanning) has ended.
    bool Idle() {
        return QTest::qWaitFor([this] { return dialog_.isNull() || !dialog_->Busy(); },
                               kScannerWait);
    }
    QWidget* Control(const std::string& name) {
        return dialog_ != nullptr ? dialog_->OptionControl(name) : nullptr;
    }
    template <class T> T* ControlAs(const std::string& name) {
        return qobject_cast<T*>(Control(name));
    }
    // What the control of option `name` shows: a list's choice, a spin box's text with its unit.
    QString Shown(const std::string& name) {
        if (auto* box = ControlAs<QComboBox>(name)) { return box->currentText(); }
        if (auto* spin = ControlAs<QAbstractSpinBox>(name)) { return spin->text(); }
        return "no control for " + QString::fromStdString(name);
    }
    // Chooses `text` in the combo box of option `name` by keyboard, as a person would: each
    // step sets the option, and the form is made again after it.
    void Choose(const std::string& name, const QString& text) {
        for (int step = 0; step < 100; ++step) {
            auto* box = ControlAs<QComboBox>(name);
            QVERIFY2(box != nullptr, name.c_str());
            const int wanted = box->findText(text);
            QVERIFY2(wanted >= 0, qPrintable(text));
            if (box->currentIndex() == wanted) { return; }
            box->setFocus();
            QTest::keyClick(box, box->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
            QVERIFY(Idle());
        }
        QFAIL(qPrintable("cannot choose " + text));
    }
    void CloseDialog() {
        QTest::keyClick(dialog_, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([this] { return dialog_.isNull(); }, kScannerWait));
    }
    void NewDocument() {
        // Page 4 → 1 → 2 → 3: a new document is open.
        while (form_->CurrentPage() != 3) {
            ClickAt(form_, kNextCentre);
        }
    }

private slots:
    void initTestCase() {
        fixture_ = std::make_unique<test::TWizardFixture>();
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        ClickAt(form_, kNextCentre);
        // Run-length: a gray sheet stays the 8-bit gray page it was scanned as.
        form_->compression_box_->setCurrentIndex(form_->compression_box_->findText("RLE"));
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 3);
    }

    void cleanupTestCase() {
        const int unexpected = fixture_->Dialogs().Unexpected;
        fixture_.reset();
        QCOMPARE(unexpected, 0);
    }

    // The first opening lists both test devices, sorted and told apart by their SANE names,
    // without blocking: the list is filled after the click has returned. Nothing is remembered,
    // so the first device is opened with the defaults (colour, 300 dpi, the whole bed). The
    // dialog has a title, accessible names, mnemonics and a tab order from top to bottom.
    void listsDevicesAndOpensTheFirstWithDefaults() {
        test::Click(form_, form_->scan_button_);
        dialog_ = form_->findChild<TScanDialog*>();
        QVERIFY(dialog_ != nullptr);
        QVERIFY(dialog_->isVisible());
        QCOMPARE(dialog_->windowTitle(), QString("Scan pages"));
        QCOMPARE(dialog_->status_label_->text(), QString("Looking for scanners…"));
        QVERIFY(!dialog_->scan_button_->isEnabled());
        QVERIFY(Idle());
        QCOMPARE(dialog_->device_box_->count(), 2);
        QCOMPARE(dialog_->device_box_->itemText(0),
                 QString("Noname frontend-tester (virtual device, test:0)"));
        QCOMPARE(dialog_->device_box_->itemText(1),
                 QString("Noname frontend-tester (virtual device, test:1)"));
        QCOMPARE(dialog_->device_box_->currentIndex(), 0);
        QCOMPARE(dialog_->status_label_->text(), QString("Ready to scan."));
        QCOMPARE(Shown("mode"), QString("Colour"));
        QCOMPARE(Shown("resolution"), QString("300 dpi"));
        QCOMPARE(Shown("paper"), QString("Whole bed"));
        QCOMPARE(Shown("source"), QString("Flatbed"));

        QCOMPARE(Control("resolution")->accessibleName(), QString("Resolution"));
        QCOMPARE(dialog_->scan_button_->accessibleName(), QString("Scan"));
        QVERIFY(!Control("mode")->accessibleDescription().isEmpty());
        // Every control in the order of the form, the advanced part after the main settings.
        QList<QWidget*> chain{dialog_->device_box_, dialog_->search_button_};
        for (const char* name : {"resolution", "mode", "source", "paper"}) {
            chain << Control(name);
        }
        chain << dialog_->advanced_button_;
        for (qsizetype index = 1; index < chain.size(); ++index) {
            QWidget* next = chain[index - 1]->nextInFocusChain();
            // A spin box's own line edit follows it.
            while (next->focusPolicy() == Qt::NoFocus || !next->isVisibleTo(dialog_) ||
                   next->focusProxy() != nullptr) {
                next = next->nextInFocusChain();
            }
            QCOMPARE(next, chain[index]);
        }
        // Alt+D opens the advanced part, which shows the other options by type.
        QVERIFY(QTest::qWaitForWindowActive(dialog_));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_D, Qt::AltModifier);
        // A mnemonic presses the button and lets it go a moment later.
        QTRY_VERIFY(dialog_->advanced_button_->isChecked());
        QVERIFY(dialog_->advanced_area_->isVisibleTo(dialog_));
        QVERIFY(ControlAs<QComboBox>("depth") != nullptr);
        QCOMPARE(Shown("depth"), QString("8"));
        QVERIFY(ControlAs<QCheckBox>("three-pass") != nullptr); // active in colour
        QVERIFY(ControlAs<QComboBox>("test-picture") != nullptr);
        QVERIFY(Control("read-delay-duration") == nullptr); // inactive
        QVERIFY(Control("tl-x") == nullptr);                // the paper sets the area
    }

    // Colour → gray makes the device reload its options: the three-pass settings go, and the
    // form is built again. A value the device rounds says what it took.
    void changesReloadTheForm() {
        QVERIFY(dialog_ != nullptr);
        QWidget* before = Control("mode");
        Choose("mode", "Gray");
        QVERIFY(Control("mode") != before);
        QCOMPARE(Shown("mode"), QString("Gray"));
        QVERIFY(Control("three-pass") == nullptr);
        QCOMPARE(QApplication::focusWidget(), Control("mode"));

        Choose("source", "Document feeder");
        QCOMPARE(Shown("source"), QString("Document feeder"));

        auto* tests = ControlAs<QCheckBox>("enable-test-options");
        QVERIFY(tests != nullptr);
        tests->click();
        QVERIFY(Idle());
        auto* inexact = ControlAs<QSpinBox>("int-inexact");
        QVERIFY(inexact != nullptr);
        inexact->setValue(5);
        QVERIFY(Idle());
        QCOMPARE(Shown("int-inexact"), QString("6"));
        QVERIFY2(dialog_->status_label_->text().endsWith(": the scanner took 6."),
                 qPrintable(dialog_->status_label_->text()));
        tests = ControlAs<QCheckBox>("enable-test-options");
        QVERIFY(tests != nullptr);
        tests->click();
        QVERIFY(Idle());
        QVERIFY(Control("int-inexact") == nullptr);
    }

    // The feeder of the test backend holds ten sheets: one click at 300 dpi gray makes ten
    // pages of the document, 300 dpi gray.
    void feederBecomesTenPagesInOneClick() {
        QVERIFY(dialog_ != nullptr);
        dialog_->scan_button_->click();
        QVERIFY(dialog_->Scanning());
        QVERIFY(dialog_->progress_bar_->isVisibleTo(dialog_));
        QVERIFY(Idle());
        QCOMPARE(dialog_->status_label_->text(), QString("10 pages scanned."));
        QCOMPARE(dialog_->PagesScanned(), 10);
        QCOMPARE(form_->PageCount(), 10);
        QCOMPARE(form_->page_view_->IO().Params().DpiX(), 300);
        QCOMPARE(form_->page_view_->Bitmap().GetWidth(), kSheetPixels);
        CloseDialog();
        ClickAt(form_, kNextCentre);
        const QString pdf = fixture_->Documents() + "/Velmora_PDF.pdf";
        const QString sheet = QString("%1x%1 gray 8").arg(kSheetPixels);
        QCOMPARE(PdfImages(pdf), QStringList(10, sheet));
        QVERIFY(QFile::remove(pdf));
    }

    // The settings changed in one opening are there in the next, for the device used last;
    // choosing the other device opens it with the defaults.
    void settingsAreRememberedBetweenOpenings() {
        NewDocument();
        dialog_ = test::OpenScanDialog(form_);
        QVERIFY(dialog_ != nullptr);
        QVERIFY(QFile::exists(ScannerMemoryFile()));
        QVERIFY(ScannerMemoryFile().startsWith(QDir::homePath() + "/.config/"));
        QCOMPARE(dialog_->device_box_->currentIndex(), 0);
        QCOMPARE(Shown("mode"), QString("Gray"));
        QCOMPARE(Shown("source"), QString("Document feeder"));

        dialog_->device_box_->setFocus();
        QTest::keyClick(dialog_->device_box_, Qt::Key_Down);
        QVERIFY(Idle());
        QCOMPARE(Shown("mode"), QString("Colour"));
        auto* resolution = ControlAs<QSpinBox>("resolution");
        QVERIFY(resolution != nullptr);
        resolution->setFocus();
        resolution->selectAll();
        QTest::keyClicks(resolution, "150");
        QTest::keyClick(resolution, Qt::Key_Return);
        QVERIFY(Idle());
        QCOMPARE(Shown("resolution"), QString("150 dpi"));
        CloseDialog();

        dialog_ = test::OpenScanDialog(form_);
        QVERIFY(dialog_ != nullptr);
        QCOMPARE(dialog_->device_box_->currentIndex(), 1);
        QCOMPARE(Shown("resolution"), QString("150 dpi"));
        QCOMPARE(Shown("mode"), QString("Colour"));
        dialog_->device_box_->setFocus();
        QTest::keyClick(dialog_->device_box_, Qt::Key_Up);
        QVERIFY(Idle());
        QCOMPARE(Shown("source"), QString("Document feeder"));
    }

    // A slow feeder batch (the backend sends blocks of 32 KiB and waits 0.2 s after each, some
    // seconds a sheet, so that a busy machine still reaches Cancel before the tenth): the window
    // paints while a sheet is read, the progress follows the page, and Cancel keeps the pages
    // scanned before and drops the sheet being read.
    void cancelKeepsEarlierPagesWhileTheWindowPaints() {
        QVERIFY(dialog_ != nullptr);
        dialog_->advanced_button_->setChecked(true);
        auto* limit = ControlAs<QCheckBox>("read-limit");
        QVERIFY(limit != nullptr);
        limit->click();
        QVERIFY(Idle());
        auto* limit_size = ControlAs<QSpinBox>("read-limit-size");
        QVERIFY(limit_size != nullptr);
        limit_size->setValue(32768);
        QVERIFY(Idle());
        auto* delay = ControlAs<QCheckBox>("read-delay");
        QVERIFY(delay != nullptr);
        delay->click();
        QVERIFY(Idle());
        auto* duration = ControlAs<QSpinBox>("read-delay-duration");
        QVERIFY(duration != nullptr);
        duration->setValue(200000);
        QVERIFY(Idle());
        const int before = form_->PageCount();

        TPaintCounter counter;
        form_->installEventFilter(&counter);
        dialog_->scan_button_->click();
        QVERIFY(QTest::qWaitFor([this] { return dialog_->PagesScanned() >= 1; }, kScannerWait));
        QVERIFY(dialog_->Scanning());
        const int paints = counter.Paints;
        form_->update();
        QVERIFY(QTest::qWaitFor([&] { return counter.Paints > paints; }, kScannerWait));
        QVERIFY(QTest::qWaitFor(
            [this] {
                return dialog_->progress_bar_->value() > 0 && dialog_->progress_bar_->value() < 100;
            },
            kScannerWait));
        QVERIFY(dialog_->Scanning());
        QVERIFY(dialog_->progress_label_->text().startsWith("Scanning page "));
        form_->removeEventFilter(&counter);
        QCOMPARE(dialog_->close_button_->text(), QString("&Cancel"));
        dialog_->close_button_->click();
        QVERIFY(Idle());
        QVERIFY(dialog_->isVisible());
        const int kept = dialog_->PagesScanned();
        QVERIFY(kept >= 1 && kept < 10);
        QCOMPARE(form_->PageCount(), before + kept);
        QCOMPARE(dialog_->status_label_->text(),
                 kept == 1 ? QString("The scan was cancelled. The page scanned before is kept.")
                           : QString("The scan was cancelled. The %1 pages scanned before are "
                                     "kept.")
                                 .arg(kept));
        delay = ControlAs<QCheckBox>("read-delay");
        QVERIFY(delay != nullptr);
        delay->click();
        QVERIFY(Idle());
        limit = ControlAs<QCheckBox>("read-limit");
        QVERIFY(limit != nullptr);
        limit->click();
        QVERIFY(Idle());

        CloseDialog();
        ClickAt(form_, kNextCentre);
        QCOMPARE(PdfImages(fixture_->Documents() + "/Velmora_PDF.pdf").size(), before + kept);
    }

    // The dialog shows page 2's clean-up boxes and changes them: checked in the dialog, every
    // sheet scanned becomes a 1-bit page, and page 3 says what was done to the last one.
    void cleanupBoxesOfTheDialogApplyToScannedPages() {
        NewDocument();
        dialog_ = test::OpenScanDialog(form_);
        QVERIFY(dialog_ != nullptr);
        QVERIFY(!dialog_->black_white_box_->isChecked());
        QVERIFY(!dialog_->straighten_box_->isChecked());
        QCOMPARE(dialog_->black_white_box_->accessibleName(),
                 QString("Text document: black and white"));
        dialog_->black_white_box_->click();
        QVERIFY(form_->CheckBlackWhite->isChecked());
        QVERIFY(!form_->CheckStraighten->isChecked());
        dialog_->scan_button_->click();
        QVERIFY(Idle());
        const int pages = dialog_->PagesScanned();
        QCOMPARE(pages, 10);
        CloseDialog();
        QCOMPARE(form_->LabelPageStatus->text(),
                 QString("Page 10: black and white by a local threshold"));
        ClickAt(form_, kNextCentre);
        const QString sheet = QString("%1x%1 gray 1").arg(kSheetPixels);
        QCOMPARE(PdfImages(fixture_->Documents() + "/Velmora_PDF(1).pdf"),
                 QStringList(pages, sheet));
        form_->CheckBlackWhite->setChecked(false);
    }
};

int main(int argc, char** argv) {
    // Two test devices with a 60 × 60 mm bed, so that a sheet at 300 dpi is small.
    QTemporaryDir sane;
    if (!test::ConfigureSane(sane.path(),
                             "number_of_devices 2\ntest-picture \"Grid\"\ngeometry_min 0.0\n"
                             "geometry_max 60.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\n"
                             "br_x 60.0\nbr_y 60.0\n")) {
        return 1;
    }
    im::test::KeepSaneTestBackendLoaded();
    TOrvandelApplication application(argc, argv);
    WizardScanTest test;
    return test::RunWizardTests(test, argc, argv);
}

#include "wizard_scan_test.moc"
