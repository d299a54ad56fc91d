// SPDX-License-Identifier: GPL-3.0-or-later
// How the wizard starts: the application is made here as a desktop starts it for files dropped
// on its icon, with Qt's own options among the arguments; and every window carries the owl.
#include "app/application.h"
#include "app/artwork.h"
#include "app/wizard_window.h"
#include "tests/app/wizard_fixture.h"

#include <QDialog>
#include <QStyle>
#include <QTest>

#include <iterator>
#include <memory>

using namespace orvandel;

class WizardStartTest : public QObject {
    Q_OBJECT

private slots:
    void pageFilesAreTheArgumentsQtLeavesInOrder() {
        // Qt took its options: they changed the style and are not files.
        QCOMPARE(QApplication::style()->name(), QString("fusion"));
        const QDir here = QDir::current();
        QCOMPARE(static_cast<TOrvandelApplication*>(qApp)->PageFiles(),
                 (QStringList{here.absoluteFilePath("holiday/beach.jpg"), "/srv/scans/page 2.tif",
                              here.absoluteFilePath("hills.png")}));
    }

    void iconIsTheOwlOnATransparentSquare() {
        const QIcon icon = QApplication::windowIcon();
        QList<QSize> expected;
        for (const int size : kIconSizes) {
            expected << QSize(size, size);
        }
        QCOMPARE(icon.availableSizes(), expected);
        for (const int size : {16, 48}) {
            const QImage image = icon.pixmap(size).toImage();
            QCOMPARE(image.size(), QSize(size, size));
            QCOMPARE(qAlpha(image.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(image.pixel(size - 1, size - 1)), 0);
            QCOMPARE(qAlpha(image.pixel(size / 2, size / 2)), 255);
        }
    }

    void windowAndDialogsCarryTheOwl() {
        test::TWizardFixture fixture;
        QVERIFY(fixture.Start());
        const qint64 owl = QApplication::windowIcon().cacheKey();
        QCOMPARE(fixture.Form()->windowIcon().cacheKey(), owl);
        const QDialog dialog(fixture.Form());
        QCOMPARE(dialog.windowIcon().cacheKey(), owl);
    }
};

int main(int argc, char** argv) {
    // What a desktop runs for "orvandel %F" with three files, and a user's Qt options.
    char program[] = "orvandel";
    char style_option[] = "-style";
    char style[] = "fusion";
    char title_option[] = "-qwindowtitle";
    char title[] = "Pages";
    char first[] = "holiday/beach.jpg";
    char second[] = "/srv/scans/page 2.tif";
    char third[] = "hills.png";
    char* arguments[] = {program, style_option, style, first,  title_option,
                         title,   second,       third, nullptr};
    int count = static_cast<int>(std::size(arguments)) - 1;
    TOrvandelApplication application(count, arguments);
    WizardStartTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_start_test.moc"
