// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner dialog on a machine where SANE finds no device: it says so and scans nothing.
#include "app/application.h"
#include "app/wizard_window.h"
#include "tests/app/wizard_fixture.h"

#include <QFile>

using namespace orvandel;

class WizardNoScannerTest : public QObject {
    Q_OBJECT

private slots:
    void noDeviceIsReportedAndNothingIsAdded() {
        test::TWizardFixture fixture;
        QVERIFY(fixture.Start());
        TWizardWindow* form = fixture.Form();
        // Two clicks on Next lead to the page with the scan button.
        test::ClickAt(form, test::kNextCentre);
        test::ClickAt(form, test::kNextCentre);
        TScanDialog* dialog = test::OpenScanDialog(form);
        QVERIFY(dialog != nullptr);
        // Without a device, the dialog keeps its text in English, since no translation is
        // installed in this run.
        QCOMPARE(dialog->status_label_->text(),
                 QString("No acquisition devices could be located on your computer."));
        // The device list is empty and disabled, and scanning is disabled, but searching again
        // stays possible.
        QCOMPARE(dialog->device_box_->count(), 0);
        QVERIFY(!dialog->device_box_->isEnabled());
        QVERIFY(!dialog->scan_button_->isEnabled());
        QVERIFY(dialog->search_button_->isEnabled());
        // Escape closes the dialog, and no page has been added.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isHidden());
        QCOMPARE(form->PageCount(), 0);
        QCOMPARE(fixture.Dialogs().Unexpected, 0);
    }
};

int main(int argc, char** argv) {
    // No backend at all.
    QTemporaryDir sane;
    // SANE is given no backends before the application starts, and the run exits with 1 if that
    // fails.
    if (!test::ConfigureSane(sane.path(), {})) { return 1; }
    TOrvandelApplication application(argc, argv);
    WizardNoScannerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_noscanner_test.moc"
