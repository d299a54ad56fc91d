// SPDX-License-Identifier: GPL-3.0-or-later
// The scanner button on a machine where SANE finds no device.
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
        test::ClickAt(form, test::kNextCentre);
        test::ClickAt(form, test::kNextCentre);
        fixture.Dialogs().ExpectedMessages = 1;
        test::Click(form, form->scan_button_);
        QCOMPARE(fixture.Dialogs().Messages,
                 QStringList{"Orvandel|No acquisition devices could be located on your computer."});
        QVERIFY(fixture.Dialogs().SourceLists.isEmpty());
        QCOMPARE(fixture.Dialogs().Unexpected, 0);
    }
};

int main(int argc, char** argv) {
    // SANE reads its configuration folder once per process: one without any backend.
    QTemporaryDir sane;
    QFile dll(sane.filePath("dll.conf"));
    if (!dll.open(QIODevice::WriteOnly)) { return 1; }
    dll.close();
    qputenv("SANE_CONFIG_DIR", sane.path().toLocal8Bit());
    TOrvandelApplication application(argc, argv);
    WizardNoScannerTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_noscanner_test.moc"
