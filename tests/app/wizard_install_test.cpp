// SPDX-License-Identifier: GPL-3.0-or-later
// The wizard as installed. Its data folder is found from the executable's folder; started from
// the trees that the installation tests made with `cmake --install` (DESTDIR with the prefix
// /usr, and a plain prefix), it shows the installed version and opens the installed help page.
// The installed icons are checked against the painting, and the desktop entry against the
// formats the readers read.
#include "app/application.h"
#include "app/artwork.h"
#include "app/data_folder.h"
#include "readers/file_formats.h"
#include "tests/app/wizard_fixture.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocale>
#include <QMimeDatabase>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

#include <algorithm>
#include <cstdlib>
#include <memory>

using namespace orvandel;
using test::ClickAt;

namespace {

const QString kAppId = ORVANDEL_APP_ID;

QString InstalledPrefix(const QString& tree) {
    return QStringLiteral(ORVANDEL_INSTALL_TEST_ROOT) + "/" + tree;
}

// The differences per channel allowed between an installed PNG and the SVG drawn at its size:
// rounding at the edges (both found below 0.02 and 2); colours premultiplied twice, a shifted
// or scaled owl differ by tens.
constexpr double kIconMeanDifference = 0.1;
constexpr int kIconLargestDifference = 3;

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteVersionFile(const QString& folder) {
    if (!QDir().mkpath(folder)) { return false; }
    QFile file(QDir(folder).filePath(kVersionFileName));
    return file.open(QIODevice::WriteOnly) && file.write("[Info]\nVersion=9.9\n") > 0;
}

// The differences of every channel of two premultiplied pictures of one size: the largest and
// the mean.
struct TDifference {
    int largest = 0;
    double mean = 0;
};
TDifference Compare(const QImage& a, const QImage& b) {
    const QImage first = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage second = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    TDifference difference;
    long long total = 0;
    for (int y = 0; y < first.height(); ++y) {
        const auto* row_a = reinterpret_cast<const QRgb*>(first.constScanLine(y));
        const auto* row_b = reinterpret_cast<const QRgb*>(second.constScanLine(y));
        for (int x = 0; x < first.width(); ++x) {
            for (const int shift : {0, 8, 16, 24}) {
                const int step =
                    std::abs(int((row_a[x] >> shift) & 0xFF) - int((row_b[x] >> shift) & 0xFF));
                difference.largest = std::max(difference.largest, step);
                total += step;
            }
        }
    }
    difference.mean = double(total) / (4.0 * first.width() * first.height());
    return difference;
}

// The MimeType list of a desktop entry.
QStringList DesktopMimeTypes(const QString& path) {
    for (const QByteArray& line : ReadAll(path).split('\n')) {
        if (line.startsWith("MimeType=")) {
            return QString::fromUtf8(line.mid(9)).split(';', Qt::SkipEmptyParts);
        }
    }
    return {};
}

} // namespace

class WizardInstallTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TWizardFixture> fixture_;

private slots:
    void init() { fixture_ = std::make_unique<test::TWizardFixture>(); }

    void cleanup() {
        QCOMPARE(fixture_->Dialogs().Unexpected, 0);
        fixture_.reset();
    }

    void dataFolderIsBesideTheProgramOrInstalled_data() {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<bool>("installed");
        QTest::addColumn<QString>("found"); // relative to the tree
        // the build tree: version.dat beside the executable
        QTest::newRow("beside") << true << false << "bin";
        // an installation: the data folder in share/ next to bin/
        QTest::newRow("installed") << false << true << "share/orvandel";
        // a build tree that is also a prefix keeps its own files
        QTest::newRow("both") << true << true << "bin";
        // nothing anywhere: the executable's folder, so the caption has no version
        QTest::newRow("neither") << false << false << "bin";
    }
    void dataFolderIsBesideTheProgramOrInstalled() {
        QFETCH(bool, beside);
        QFETCH(bool, installed);
        QFETCH(QString, found);
        const QTemporaryDir tree;
        const QString program = tree.filePath("bin");
        QVERIFY(QDir().mkpath(program));
        if (beside) { QVERIFY(WriteVersionFile(program)); }
        if (installed) { QVERIFY(WriteVersionFile(tree.filePath("share/orvandel"))); }
        QCOMPARE(DataFolder(program), tree.filePath(found));
    }

    void installedWizardShowsItsVersionAndOpensItsHelp_data() {
        QTest::addColumn<QString>("tree");
        QTest::newRow("DESTDIR, prefix /usr") << "staged/usr";
        QTest::newRow("prefix") << "prefix";
    }
    void installedWizardShowsItsVersionAndOpensItsHelp() {
        QFETCH(QString, tree);
        const QString prefix = InstalledPrefix(tree);
        QVERIFY2(QFileInfo(prefix + "/bin/orvandel").isExecutable(), qPrintable(prefix));
        QVERIFY(fixture_->Start(prefix + "/bin"));
        TWizardWindow* form = fixture_->Form();
        QCOMPARE(form->windowTitle(), QString("Orvandel " ORVANDEL_VERSION));

        ClickAt(form, form->ButtonHelp->geometry().center());
        const QString help = prefix + "/share/orvandel/docs/help.html";
        QCOMPARE(fixture_->Dialogs().Opened, QList<QUrl>{QUrl::fromLocalFile(help)});
        QCOMPARE(ReadAll(help), ReadAll(ORVANDEL_SOURCE_DIR "/docs/help.html"));
    }

    // The German translation is installed where the installed wizard looks for it.
    void installedTranslationIsFound_data() {
        installedWizardShowsItsVersionAndOpensItsHelp_data();
    }
    void installedTranslationIsFound() {
        QFETCH(QString, tree);
        const QString translations =
            QDir(DataFolder(InstalledPrefix(tree) + "/bin")).filePath("translations");
        QTranslator german;
        QVERIFY2(
            german.load(QLocale(QLocale::German, QLocale::Germany), "orvandel", "_", translations),
            qPrintable(translations));
        QCOMPARE(german.translate("orvandel::TWizardWindow", "Next"), QString("Weiter"));
    }

    void installedIconsAreTheOwlPainting() {
        const QString icons = InstalledPrefix("staged/usr") + "/share/icons/hicolor/";
        // The scalable icon, drawn by Qt's SVG renderer, is what each PNG is held against: the
        // two are written by different painters (raster and SVG), so one written wrong, at the
        // wrong size or scale, or with its colours premultiplied twice shows.
        const QString svg = icons + "scalable/apps/" + kAppId + ".svg";
        QSvgRenderer renderer(svg);
        QVERIFY2(renderer.isValid(), qPrintable(svg));
        const auto draw = [&renderer](int size) {
            QImage drawn(size, size, QImage::Format_ARGB32_Premultiplied);
            drawn.fill(Qt::transparent);
            QPainter painter(&drawn);
            renderer.render(&painter, QRectF(0, 0, size, size));
            return drawn;
        };
        for (const int size : kIconSizes) {
            const QString path = icons + QString("%1x%1/apps/").arg(size) + kAppId + ".png";
            const QImage png(path);
            QVERIFY2(!png.isNull(), qPrintable(path));
            QCOMPARE(png.size(), QSize(size, size));
            // A transparent square with the owl alone on it.
            QVERIFY(png.hasAlphaChannel());
            QCOMPARE(qAlpha(png.pixel(0, 0)), 0);
            QCOMPARE(qAlpha(png.pixel(size - 1, 0)), 0);
            QCOMPARE(qAlpha(png.pixel(size / 2, size / 2)), 255);
            // The two painters rasterize edges a little differently.
            const TDifference difference = Compare(png, draw(size));
            QVERIFY2(difference.mean < kIconMeanDifference &&
                         difference.largest <= kIconLargestDifference,
                     qPrintable(path + ": mean " + QString::number(difference.mean) + ", largest " +
                                QString::number(difference.largest)));
        }

        // The SVG looks like the window's icon.
        constexpr int kSize = 128;
        const TDifference difference = Compare(draw(kSize), IconImage(kSize));
        QVERIFY2(difference.mean < 1.0, qPrintable(QString::number(difference.mean)));
    }

    // Every picture type the readers read is offered to the desktop for "Open with", and only
    // those: the types come from the desktop's own database of file name patterns.
    void desktopEntryOpensEveryTypeTheReadersRead() {
        const QString entry =
            InstalledPrefix("staged/usr") + "/share/applications/" + kAppId + ".desktop";
        const QStringList listed = DesktopMimeTypes(entry);
        QVERIFY2(!listed.isEmpty(), qPrintable(entry));
        const QMimeDatabase database;
        QSet<QString> matched;
        for (const im::TImFileFormatInfo& format : im::FileFormats()) {
            if (!format.Readable) { continue; }
            for (const QString& extension :
                 QString::fromStdString(format.Extensions).toLower().split(';')) {
                for (const QMimeType& type : database.mimeTypesForFileName("a." + extension)) {
                    if (!type.name().startsWith("image/")) { continue; }
                    QVERIFY2(listed.contains(type.name()),
                             qPrintable("." + extension + " is " + type.name()));
                    matched << type.name();
                }
            }
        }
        for (const QString& type : listed) {
            QVERIFY2(matched.contains(type), qPrintable(type + " matches no readable extension"));
        }
    }
};

int main(int argc, char** argv) {
    TOrvandelApplication application(argc, argv);
    WizardInstallTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "wizard_install_test.moc"
