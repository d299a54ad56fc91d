// SPDX-License-Identifier: GPL-3.0-or-later
// What the wizard keeps against a crash: while a document is open its pages are kept in the
// recovery folder; a start that finds them offers to finish the document, which then comes out
// byte for byte as the uninterrupted run's, or to discard it. Finished or discarded, nothing
// stays there. (The real program killed with SIGKILL: app.kill_run.)
#include "app/application.h"
#include "app/recovery_folder.h"
#include "app/wizard_window.h"
#include "bitmap/bitmap.h"
#include "pdf/pdf_writer.h"
#include "ps/ps_writer.h"
#include "tests/app/wizard_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <ctime>
#include <memory>

using namespace orvandel;
using test::Click;
using test::ClickAt;
using test::kNextCentre;

namespace {

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Copies the files of `from` into `to` (one level: the recovery folder has no subfolders).
bool CopyFolder(const QString& from, const QString& to) {
    if (!QDir().mkpath(to)) { return false; }
    for (const QString& name : QDir(from).entryList(QDir::Files)) {
        if (!QFile::copy(QDir(from).filePath(name), QDir(to).filePath(name))) { return false; }
    }
    return true;
}

} // namespace

class WizardRecoveryTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TWizardFixture> fixture_;
    QTemporaryDir pictures_;
    QTemporaryDir saved_;
    TWizardWindow* form_ = nullptr;
    QStringList files_;

    // Page 1 → page 3 with the PostScript kind or PDF, and the files added.
    void AddPages(bool postscript) {
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        if (postscript) { Click(form_, form_->btnChoosePS); }
        ClickAt(form_, kNextCentre);
        // A choice of page 2 that differs from the default must come back.
        form_->paper_box_->setCurrentIndex(8);
        ClickAt(form_, kNextCentre);
        fixture_->Dialogs().OpenAnswers.push_back(files_);
        Click(form_, form_->file_button_);
        QCOMPARE(form_->PageCount(), files_.size());
    }

private slots:
    void initTestCase() {
        // A fixed clock: two runs make the same bytes.
        im::SetPdfClock([] { return im::TImDateTime{2026, 12, 14, 1, 2, 3}; });
        im::SetPsClock([] {
            std::tm when{};
            when.tm_year = 126;
            when.tm_mon = 11;
            when.tm_mday = 14;
            when.tm_hour = 1;
            return when;
        });
        QImage photo(300, 200, QImage::Format_RGB32);
        QPainter painter(&photo);
        QLinearGradient gradient(0, 0, 300, 200);
        gradient.setColorAt(0, QColor(0x87, 0xC5, 0xF5));
        gradient.setColorAt(1, QColor(0x6B, 0x2F, 0x10));
        painter.fillRect(photo.rect(), gradient);
        painter.end();
        QImage drawing(120, 90, QImage::Format_RGB32);
        drawing.fill(QColor(0xF5, 0xB0, 0x2E));
        files_ = {pictures_.filePath("photo.jpg"), pictures_.filePath("drawing.png")};
        QVERIFY(photo.save(files_[0], "JPEG", 90) && drawing.save(files_[1]));
    }

    void init() { fixture_ = std::make_unique<test::TWizardFixture>(); }

    void cleanup() {
        const int unexpected = fixture_->Dialogs().Unexpected;
        fixture_.reset();
        form_ = nullptr;
        QCOMPARE(unexpected, 0);
    }

    // Kept while open, gone once finished; what was kept then gives the same document again.
    void keptPagesMakeTheSameDocument_data() {
        QTest::addColumn<bool>("postscript");
        QTest::newRow("PDF") << false;
        QTest::newRow("PostScript") << true;
    }
    void keptPagesMakeTheSameDocument() {
        QFETCH(bool, postscript);
        AddPages(postscript);
        const QString kept = TRecoveryFolder::Location();
        QCOMPARE(kept, QDir::home().filePath(".local/state/orvandel/recovery"));
        const std::optional<TRecoveredDocument> document = TRecoveryFolder::Find();
        QVERIFY(document.has_value());
        QVERIFY(document->HasPages && !document->OldFormat);
        QCOMPARE(document->Added, 2);
        QCOMPARE(static_cast<int>(document->Arrangement.size()), 2);
        // The encoded pages and small pictures of them: no copy of a page's file.
        QVERIFY(QTest::qWaitFor([&] {
            return form_->Pages()->PicturesPending() == 0 &&
                   QFileInfo::exists(kept + "/page-0002.jpg");
        }));
        const QStringList expected{"arrangement.txt", "document.ini",  "index",
                                   "page-0001.jpg",   "page-0001.png", "page-0002.jpg",
                                   "page-0002.png",   "pages"};
        QCOMPARE(QDir(kept).entryList(QDir::Files, QDir::Name), expected);
        // What a kill would leave: the folder as it is now.
        const QString snapshot = saved_.filePath(postscript ? "ps" : "pdf");
        QVERIFY(CopyFolder(kept, snapshot));
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);
        const QString name = postscript ? "/Velmora_PS.ps" : "/Velmora_PDF.pdf";
        const QString written = fixture_->Documents() + name;
        const QByteArray uninterrupted = ReadAll(written);
        QVERIFY(!uninterrupted.isEmpty());
        QVERIFY2(!QFileInfo::exists(kept), "a finished document leaves nothing kept");
        QVERIFY(QFile::remove(written));
        delete form_;

        // The next start finds the kept document and finishes it.
        QVERIFY(CopyFolder(snapshot, kept));
        fixture_->Dialogs().QuestionAnswers.push_back(true);
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        QVERIFY(QTest::qWaitFor([&] { return form_->CurrentPage() == 3; }));
        QCOMPARE(fixture_->Dialogs().Questions.size(), 1);
        QVERIFY2(fixture_->Dialogs().Questions[0].contains(written),
                 qPrintable(fixture_->Dialogs().Questions[0]));
        QCOMPARE(form_->PageCount(), 2);
        QCOMPARE(form_->paper_box_->currentIndex(), 8);
        QCOMPARE(form_->PdfChosen(), !postscript);
        // The strip shows the kept pictures: the second page is the orange drawing.
        const QImage thumbnail =
            form_->Pages()->data(form_->Pages()->index(1), Qt::DecorationRole).value<QImage>();
        QCOMPARE(thumbnail.size(), QSize(64, 48));
        QCOMPARE(thumbnail.pixelColor(32, 24), QColor(0xF5, 0xB0, 0x2E));
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);
        QVERIFY(ReadAll(written) == uninterrupted);
        QVERIFY2(!QFileInfo::exists(kept), "a finished document leaves nothing kept");
        QVERIFY(!QFileInfo::exists(kept + ".old"));
        delete form_;

        // Finished, it is not offered again.
        QVERIFY(fixture_->Start());
        QCoreApplication::processEvents();
        QCOMPARE(fixture_->Dialogs().Questions.size(), 1);
    }

    // An arrangement stored while the document was open orders the recovered pages; pages it
    // names that were never kept are left out.
    void storedArrangementOrdersTheRecoveredPages() {
        AddPages(false);
        // The small picture first and turned right, the photograph after it; page 7 was never kept.
        QVERIFY(form_->Recovery().StoreArrangement({{1, 1}, {0, 0}, {7, 0}}, 2));
        const QString snapshot = saved_.filePath("arranged");
        QVERIFY(CopyFolder(TRecoveryFolder::Location(), snapshot));
        delete form_;
        const QString written = fixture_->Documents() + "/Velmora_PDF.pdf";
        QVERIFY(QFile::remove(written));
        QVERIFY(CopyFolder(snapshot, TRecoveryFolder::Location()));
        const std::optional<TRecoveredDocument> document = TRecoveryFolder::Find();
        QVERIFY(document.has_value());
        QCOMPARE(static_cast<int>(document->Arrangement.size()), 2);

        fixture_->Dialogs().QuestionAnswers.push_back(true);
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        QVERIFY(QTest::qWaitFor([&] { return form_->CurrentPage() == 3; }));
        QCOMPARE(form_->PageCount(), 2);
        // The pages are appended again as first added, and the stored order and turn restored.
        const std::vector<im::TImArrangedPage> arranged{{1, im::TImPageTurn::Right},
                                                        {0, im::TImPageTurn::None}};
        QVERIFY(form_->Pages()->Arrangement().Pages() == arranged);
        ClickAt(form_, kNextCentre);
        const auto list =
            im::test::RunCommand("pdfimages -list " + im::test::ShellQuote(written.toStdString()));
        QStringList sizes;
        for (const im::test::TToolRow& image : im::test::ToolTable(list.Output)) {
            sizes << QString::fromStdString(image.at("width") + "x" + image.at("height"));
        }
        QCOMPARE(sizes, (QStringList{"120x90", "300x200"}));
    }

    // What a kill leaves between the writer's index and the stored arrangement: a page whose
    // index entry was cut off is not resumed (and neither the strip nor the document shows it);
    // pages the writer kept after the arrangement was stored go after it.
    void resumedPagesFollowTheWritersIndex_data() {
        QTest::addColumn<int>("cut");           // bytes cut off the writer's index
        QTest::addColumn<QByteArray>("stored"); // arrangement.txt, or none
        QTest::addColumn<QStringList>("images");
        const QByteArray turned = "pages 2\n1 1\n0 0\n";
        QTest::newRow("last entry cut off") << 5 << turned << QStringList{"300x200"};
        QTest::newRow("whole index") << 0 << turned << QStringList{"120x90", "300x200"};
        QTest::newRow("second page after the arrangement")
            << 0 << QByteArray("pages 1\n0 2\n") << QStringList{"300x200", "120x90"};
        QTest::newRow("no arrangement") << 0 << QByteArray() << QStringList{"300x200", "120x90"};
        // A damaged arrangement naming a page twice keeps its first place (the writer would
        // drop the whole document).
        QTest::newRow("page named twice")
            << 0 << QByteArray("pages 2\n1 0\n1 2\n0 0\n") << QStringList{"120x90", "300x200"};
    }
    void resumedPagesFollowTheWritersIndex() {
        QFETCH(int, cut);
        QFETCH(QByteArray, stored);
        QFETCH(QStringList, images);
        AddPages(false);
        const QString kept = TRecoveryFolder::Location();
        const QString snapshot = saved_.filePath(QTest::currentDataTag());
        QVERIFY(CopyFolder(kept, snapshot));
        delete form_;
        const QString written = fixture_->Documents() + "/Velmora_PDF.pdf";
        QVERIFY(QFile::remove(written));
        QVERIFY(CopyFolder(snapshot, kept));
        QFile index(kept + "/index");
        QVERIFY(index.resize(index.size() - cut));
        QFile arrangement(kept + "/arrangement.txt");
        if (stored.isEmpty()) {
            QVERIFY(arrangement.remove());
        } else {
            QVERIFY(arrangement.open(QIODevice::WriteOnly | QIODevice::Truncate));
            QCOMPARE(arrangement.write(stored), stored.size());
            arrangement.close();
        }

        fixture_->Dialogs().QuestionAnswers.push_back(true);
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        QVERIFY(QTest::qWaitFor([&] { return form_->CurrentPage() == 3; }));
        QCOMPARE(form_->PageCount(), images.size());
        QCOMPARE(form_->Pages()->rowCount(), images.size());
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);
        const auto list =
            im::test::RunCommand("pdfimages -list " + im::test::ShellQuote(written.toStdString()));
        QStringList sizes;
        for (const im::test::TToolRow& image : im::test::ToolTable(list.Output)) {
            sizes << QString::fromStdString(image.at("width") + "x" + image.at("height"));
        }
        QCOMPARE(sizes, images);
        QVERIFY(!QFileInfo::exists(kept));
    }

    // A folder kept by an earlier version (copies of the pages' files) is not resumed: the
    // person is told which document it was, and it goes with its temporary file.
    void earlierVersionsFolderIsDiscardedWithAMessage() {
        const QString kept = TRecoveryFolder::Location();
        QVERIFY(QDir().mkpath(kept));
        const QString documents = QDir::home().filePath("Documents");
        QVERIFY(QDir().mkpath(documents));
        const QString part = documents + "/.Velmora_PDF.pdf.a1b2c3.part";
        QFile part_file(part);
        QVERIFY(part_file.open(QIODevice::WriteOnly));
        part_file.close();
        QFile ini(kept + "/document.ini");
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.write("[document]\nkind=pdf\ntarget=" + documents.toUtf8() +
                  "/Velmora_PDF.pdf\npart=" + part.toUtf8() + "\n");
        ini.close();
        QVERIFY(QFile::copy(files_[1], kept + "/page-0001.png"));
        QFile pages(kept + "/pages.txt");
        QVERIFY(pages.open(QIODevice::WriteOnly));
        pages.write("file\tpage-0001.png\t0\n");
        pages.close();

        fixture_->Dialogs().ExpectedMessages = 1;
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        QVERIFY(QTest::qWaitFor([&] { return fixture_->Dialogs().Messages.size() == 1; }));
        QVERIFY2(fixture_->Dialogs().Messages[0].contains("earlier version") &&
                     fixture_->Dialogs().Messages[0].contains("Velmora_PDF.pdf"),
                 qPrintable(fixture_->Dialogs().Messages[0]));
        QCOMPARE(fixture_->Dialogs().Questions.size(), 0);
        QCOMPARE(form_->CurrentPage(), 1);
        QVERIFY(!QFileInfo::exists(kept));
        QVERIFY(!QFileInfo::exists(part));
    }

    // Cancel discards the kept document and the temporary file of its run.
    void discardedDocumentLeavesNothing() {
        AddPages(false);
        const std::optional<TRecoveredDocument> document = TRecoveryFolder::Find();
        QVERIFY(document.has_value());
        const QString part = document->Choices.PartFile;
        QVERIFY(QFileInfo::exists(part));
        const QString snapshot = saved_.filePath("discard");
        QVERIFY(CopyFolder(TRecoveryFolder::Location(), snapshot));
        // A kill now: the window goes (and finishes its document), then the temporary file and
        // the kept pages are put back as a killed run leaves them.
        QFile part_copy(part);
        QVERIFY(part_copy.copy(part + ".saved"));
        delete form_;
        QVERIFY(QFile::rename(part + ".saved", part));
        QVERIFY(CopyFolder(snapshot, TRecoveryFolder::Location()));

        fixture_->Dialogs().QuestionAnswers.push_back(false);
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        QVERIFY(QTest::qWaitFor([&] { return fixture_->Dialogs().Questions.size() == 1; }));
        QCOMPARE(form_->CurrentPage(), 1);
        QVERIFY(!QFileInfo::exists(TRecoveryFolder::Location()));
        QVERIFY(!QFileInfo::exists(part));
    }
};

int main(int argc, char** argv) {
    TOrvandelApplication application(argc, argv);
    WizardRecoveryTest test;
    return test::RunWizardTests(test, argc, argv);
}

#include "wizard_recovery_test.moc"
