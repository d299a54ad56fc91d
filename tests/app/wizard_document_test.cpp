// SPDX-License-Identifier: GPL-3.0-or-later
// Whole wizard runs that write real documents from real picture files, checked with qpdf,
// poppler and Ghostscript, and a run that adds a page from SANE's test scanner.
#include "app/application.h"
#include "app/scanner_memory.h"
#include "app/wizard_window.h"
#include "bitmap/bitmap.h"
#include "io/image_io.h"
#include "io/wizard_tables.h"
#include "tests/app/wizard_fixture.h"
#include "tests/support/sane_test_backend.h"
#include "tests/support/small_filesystem.h"
#include "tests/support/test_support.h"
#include "tests/support/tool_output.h"

#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QMimeData>
#include <QPainter>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace orvandel;
using test::Click;
using test::ClickAt;
using test::kNextCentre;

namespace {

// A JPEG written by Qt's own encoder: a gradient with a dark bar, `width` × `height`.
QString WriteJpeg(const QString& folder, const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor(0x87, 0xC5, 0xF5));
    gradient.setColorAt(1, QColor(0x1D, 0x4F, 0xA0));
    painter.fillRect(image.rect(), gradient);
    painter.fillRect(QRect(width / 8, height / 3, width / 2, height / 6), Qt::black);
    painter.end();
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path, "JPEG", 90)) { return {}; }
    return path;
}

// A picture in any format Qt writes (PNG here), one colour, `width` × `height`.
QString WritePicture(const QString& folder, const QString& name, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(0x2E, 0x8B, 0x57));
    const QString path = QDir(folder).filePath(name);
    if (!image.save(path)) { return {}; }
    return path;
}

// A file of `bytes` under `name`: a damaged picture or a text that is none.
// A line of words in 36-point DejaVu Sans, `ink` on `paper`, saved as words.png in `folder`.
QString WriteWords(const QString& folder, const QString& words, const QColor& paper,
                   const QColor& ink) {
    QImage image(1400, 300, QImage::Format_RGB32);
    image.fill(paper);
    {
        QPainter painter(&image);
        painter.setPen(ink);
        painter.setFont(QFont("DejaVu Sans", 36));
        painter.drawText(QPoint(40, 150), words);
    }
    const QString path = folder + "/words.png";
    return image.save(path) ? path : QString();
}

QString WriteBytes(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) { return {}; }
    return path;
}

im::test::TCommandResult Run(const std::string& tool, const std::string& arguments) {
    const std::string path = im::test::FindTool(tool);
    if (path.empty()) { return {127, tool + " is not installed"}; }
    return im::test::RunCommand(im::test::ShellQuote(path) + " " + arguments + " 2>&1");
}

std::string Quote(const QString& path) { return im::test::ShellQuote(path.toStdString()); }

// The number of pages, as qpdf counts them (poppler refuses a document without pages).
QString PageCount(const QString& pdf) {
    const auto result = Run("qpdf", "--show-npages " + Quote(pdf));
    return QString::fromStdString(result.Output).trimmed();
}

// The value of `key` in pdfinfo's report ("Page size").
QString PdfInfo(const QString& pdf, const QString& key) {
    const auto result = Run("pdfinfo", Quote(pdf));
    return QString::fromStdString(im::test::ToolFields(result.Output)[key.toStdString()]);
}

// Width × height of each page's image, in page order, from pdfimages -list.
QStringList PdfImageSizes(const QString& pdf) {
    const auto result = Run("pdfimages", "-list " + Quote(pdf));
    QStringList sizes;
    for (const im::test::TToolRow& image : im::test::ToolTable(result.Output)) {
        sizes << QString::fromStdString(image.at("width") + "x" + image.at("height"));
    }
    return sizes;
}

} // namespace

class WizardDocumentTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<test::TWizardFixture> fixture_;
    std::unique_ptr<QTemporaryDir> pictures_;
    TWizardWindow* form_ = nullptr;

    test::TScriptedDialogs& Dialogs() { return fixture_->Dialogs(); }
    QString Documents() const { return fixture_->Documents(); }

    // Page 1 → page 3 with the given kind, paper and compression.
    void OpenDocument(bool postscript, int paper, im::TImCompression compression) {
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        if (postscript) { Click(form_, form_->btnChoosePS); }
        ClickAt(form_, kNextCentre);
        form_->paper_box_->setCurrentIndex(paper);
        SelectCompression(compression);
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 3);
    }

    void SelectCompression(im::TImCompression compression) {
        const auto item =
            std::find(kCompressionByIndex.begin(), kCompressionByIndex.end(), compression);
        QVERIFY(item != kCompressionByIndex.end());
        form_->compression_box_->setCurrentIndex(
            static_cast<int>(item - kCompressionByIndex.begin()));
    }

    void AddFiles(const QStringList& files) {
        Dialogs().OpenAnswers.push_back(files);
        Click(form_, form_->file_button_);
    }

private slots:
    void init() {
        fixture_ = std::make_unique<test::TWizardFixture>();
        pictures_ = std::make_unique<QTemporaryDir>();
    }

    void cleanup() {
        // Counted before the window goes, checked after: a failed check must not leave the
        // window to the next case.
        const int unexpected = Dialogs().Unexpected;
        fixture_.reset();
        pictures_.reset();
        form_ = nullptr;
        QCOMPARE(unexpected, 0);
    }

    void pdfRunOnLegalWithG4() {
        const QString wide = WriteJpeg(pictures_->path(), "wide.jpg", 400, 200);
        const QString tall = WriteJpeg(pictures_->path(), "tall.jpg", 150, 450);
        OpenDocument(false, 9, im::TImCompression::FaxGroup4);
        im::TImageIO& io = form_->page_view_->IO();
        QCOMPARE(io.Params().PdfPaperWidth, 612);
        QCOMPARE(io.Params().PdfPaperHeight, 1008);
        QVERIFY(form_->DocumentOpen());
        // Two files chosen together become two pages in the order listed.
        AddFiles({wide, tall});
        QCOMPARE(int(io.Params().PdfCompression), 2);
        QCOMPARE(Dialogs().OpenFilters.size(), 1);
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);
        QVERIFY(!form_->DocumentOpen());

        const QString pdf = Documents() + "/Velmora_PDF.pdf";
        const auto check = Run("qpdf", "--check " + Quote(pdf));
        QVERIFY2(check.ExitCode == 0, check.Output.c_str());
        QCOMPARE(PageCount(pdf), QString("2"));
        QVERIFY2(PdfInfo(pdf, "Page size").startsWith("612 x 1008"),
                 qPrintable(PdfInfo(pdf, "Page size")));
        QCOMPARE(PdfImageSizes(pdf), (QStringList{"400x200", "150x450"}));
        const auto render =
            Run("pdftoppm", "-r 10 -png " + Quote(pdf) + " " + Quote(pictures_->filePath("page")));
        QVERIFY2(render.ExitCode == 0, render.Output.c_str());
    }

    void postscriptRunOnLedgerWithG3() {
        const QString photo = WriteJpeg(pictures_->path(), "photo.jpg", 320, 240);
        OpenDocument(true, 10, im::TImCompression::FaxGroup3);
        im::TImageIO& io = form_->page_view_->IO();
        QCOMPARE(io.Params().PsPaperWidth, 1224);
        QCOMPARE(io.Params().PsPaperHeight, 792);
        AddFiles({photo});
        QCOMPARE(int(io.Params().PsCompression), 2);
        ClickAt(form_, kNextCentre);

        const QString ps = Documents() + "/Velmora_PS.ps";
        const QByteArray text = [&] {
            QFile file(ps);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        QVERIFY(text.startsWith("%!PS-Adobe-3.0"));
        QVERIFY(text.contains("%%Pages: 1"));
        QVERIFY(text.contains("%%EOF"));
        const auto gs = Run("gs", "-q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=nullpage " + Quote(ps));
        QVERIFY2(gs.ExitCode == 0 && gs.Output.empty(), gs.Output.c_str());
    }

    void takenNameGetsANumberButTheBoxKeepsThePlainName() {
        QFile taken(Documents() + "/Velmora_PDF.pdf");
        QVERIFY(taken.open(QIODevice::WriteOnly));
        taken.write("keep me");
        taken.close();
        OpenDocument(false, 4, im::TImCompression::RunLength);
        QCOMPARE(form_->EditFileName->text(), Documents() + "/Velmora_PDF.pdf");
        ClickAt(form_, kNextCentre);
        QVERIFY(QFile::exists(Documents() + "/Velmora_PDF(1).pdf"));
        QVERIFY(taken.open(QIODevice::ReadOnly));
        QCOMPARE(taken.readAll(), QByteArray("keep me"));
        QCOMPARE(PageCount(Documents() + "/Velmora_PDF(1).pdf"), QString("0"));
    }

    void cancelledDialogAndUnknownExtensionAddNoPage() {
        const QString unknown = pictures_->filePath("notes.xyz");
        {
            QFile file(unknown);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        OpenDocument(false, 4, im::TImCompression::RunLength);
        AddFiles({}); // the dialog was cancelled
        QCOMPARE(Dialogs().Messages, QStringList());
        // No format lists .xyz: a single file that gives no page says so too.
        Dialogs().ExpectedMessages = 1;
        AddFiles({unknown});
        QCOMPARE(Dialogs().Messages,
                 QStringList{"Orvandel|This file could not be added:\n\n" + unknown +
                             ": unknown format (no reader for \".xyz\")"});
        QCOMPARE(form_->PageCount(), 0);
        ClickAt(form_, kNextCentre);
        const QString pdf = Documents() + "/Velmora_PDF.pdf";
        const auto check = Run("qpdf", "--check " + Quote(pdf));
        QVERIFY2(check.ExitCode == 0, check.Output.c_str());
        QCOMPARE(PageCount(pdf), QString("0"));
    }

    void droppedFilesBecomePagesInTheOrderDropped() {
        const QString first = WriteJpeg(pictures_->path(), "first.jpg", 120, 60);
        const QString second = WriteJpeg(pictures_->path(), "second.jpg", 60, 120);
        OpenDocument(false, 4, im::TImCompression::Jpeg);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
        const QPoint where = form_->page_view_->geometry().center();
        QDragEnterEvent enter(where, Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form_->Page3, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(where), Qt::CopyAction, data, Qt::LeftButton, {});
        QCoreApplication::sendEvent(form_->Page3, &drop);
        delete data;
        // The drop returns to the program the files came from before any page is written.
        QVERIFY(drop.isAccepted());
        QCOMPARE(form_->PageCount(), 0);
        QCOMPARE(form_->page_view_->Bitmap().GetWidth(), 1);
        QTRY_COMPARE(form_->PageCount(), 2);
        ClickAt(form_, kNextCentre);
        QCOMPARE(PdfImageSizes(Documents() + "/Velmora_PDF.pdf"),
                 (QStringList{"120x60", "60x120"}));
    }

    // The files the wizard was started with ("orvandel FILE...") are the first pages of the
    // first document, before those added on page 3, and of that document only.
    void startingFilesBecomeTheFirstPagesOnce() {
        const QString first = WriteJpeg(pictures_->path(), "first.jpg", 120, 60);
        const QString second = WriteJpeg(pictures_->path(), "second.jpg", 60, 120);
        const QString later = WriteJpeg(pictures_->path(), "later.jpg", 90, 90);
        const QString notes = pictures_->filePath("notes.xyz");
        {
            QFile file(notes);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not a picture");
        }
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        form_->QueuePages({first, notes, second});
        ClickAt(form_, kNextCentre);
        Dialogs().ExpectedMessages = 1;
        ClickAt(form_, kNextCentre);
        AddFiles({later});
        ClickAt(form_, kNextCentre);
        QCOMPARE(PdfImageSizes(Documents() + "/Velmora_PDF.pdf"),
                 (QStringList{"120x60", "60x120", "90x90"}));
        QCOMPARE(Dialogs().Messages,
                 QStringList{"Orvandel|This file could not be added:\n\n" + notes +
                             ": unknown format (no reader for \".xyz\")"});

        // Round again: the next document starts empty.
        for (int step = 0; step < 3; ++step) {
            ClickAt(form_, kNextCentre);
        }
        QCOMPARE(form_->CurrentPage(), 3);
        ClickAt(form_, kNextCentre);
        QCOMPARE(PageCount(Documents() + "/Velmora_PDF(1).pdf"), QString("0"));
    }

    // A document that cannot be created takes none of the files: they wait for the next one.
    void startingFilesWaitForADocumentThatOpens() {
        const QString photo = WriteJpeg(pictures_->path(), "photo.jpg", 80, 40);
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        form_->QueuePages({photo});
        ClickAt(form_, kNextCentre);
        Dialogs().FolderAnswers.push_back(Documents() + "/gone");
        Click(form_, form_->ButtonBrowse);
        Dialogs().ExpectedMessages = 1;
        ClickAt(form_, kNextCentre);
        QCOMPARE(Dialogs().Messages.size(), 1);
        for (int step = 0; step < 3; ++step) {
            ClickAt(form_, kNextCentre);
        }
        QCOMPARE(form_->CurrentPage(), 2);
        Dialogs().FolderAnswers.push_back(Documents());
        Click(form_, form_->ButtonBrowse);
        ClickAt(form_, kNextCentre);
        ClickAt(form_, kNextCentre);
        QCOMPARE(PdfImageSizes(Documents() + "/Velmora_PDF.pdf"), QStringList{"80x40"});
    }

    void closingOnPage3LeavesAFinishedDocument() {
        const QString photo = WriteJpeg(pictures_->path(), "photo.jpg", 200, 200);
        OpenDocument(false, 4, im::TImCompression::Jpeg);
        AddFiles({photo});
        Dialogs().QuestionAnswers.push_back(true);
        Click(form_, form_->ButtonClose);
        QVERIFY(QTest::qWaitFor([&] { return fixture_->FormPointer().isNull(); }));
        const QString pdf = Documents() + "/Velmora_PDF.pdf";
        const auto check = Run("qpdf", "--check " + Quote(pdf));
        QVERIFY2(check.ExitCode == 0, check.Output.c_str());
        QCOMPARE(PageCount(pdf), QString("1"));
    }

    void outputThatCannotBeCreatedIsReportedAndNothingIsOpen() {
        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        ClickAt(form_, kNextCentre);
        Dialogs().FolderAnswers.push_back(Documents() + "/gone");
        Click(form_, form_->ButtonBrowse);
        Dialogs().ExpectedMessages = 1;
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 3);
        QCOMPARE(Dialogs().Messages,
                 QStringList{"Orvandel|Cannot create file \"" + Documents() +
                             "/gone/Velmora_PDF.pdf\". No such file or directory"});
        QVERIFY(!form_->DocumentOpen());
        // Adding a page then writes nothing and reports nothing.
        AddFiles({WriteJpeg(pictures_->path(), "photo.jpg", 50, 50)});
        ClickAt(form_, kNextCentre);
        QCOMPARE(Dialogs().Messages.size(), 1);
        QVERIFY(!QFile::exists(Documents() + "/gone"));
    }

    // Files chosen together: every one that can be read becomes a page, in order, and one
    // message then names each file that could not be added and why; the view and page 3 show
    // the last page added.
    void everyReadableFileIsAddedAndTheOthersAreToldOnce() {
        const QString a = WritePicture(pictures_->path(), "a.png", 30, 20);
        const QString missing = pictures_->filePath("missing.jpg");
        const QString damaged =
            WriteBytes(pictures_->path(), "b.png", QByteArray("\x89PNG\r\n\x1a\n", 8) + "torn");
        const QString c = WriteJpeg(pictures_->path(), "c.jpg", 40, 30);
        const QString folder = pictures_->filePath("d.png");
        QVERIFY(QDir().mkdir(folder));
        OpenDocument(false, 4, im::TImCompression::Jpeg);
        Dialogs().ExpectedMessages = 1;
        AddFiles({a, missing, damaged, c, folder});
        QCOMPARE(Dialogs().Messages,
                 QStringList{"Orvandel|These files could not be added:\n\n" + missing +
                             ": No such file or directory\n" + damaged +
                             ": damaged data or not a Portable Network Graphics file\n" + folder +
                             ": is a folder, not a picture"});
        QCOMPARE(form_->PageCount(), 2);
        QCOMPARE(form_->LabelPageCount->text(), QString("2 pages"));
        // The view shows c.jpg (4:3), not what the failed loads left behind.
        QCOMPARE(form_->page_view_->PictureRect().size(), QSize(328, 246));
        ClickAt(form_, kNextCentre);
        QCOMPARE(PdfImageSizes(Documents() + "/Velmora_PDF.pdf"), (QStringList{"30x20", "40x30"}));
    }

    // Every image of a multi-page TIFF or GIF becomes a page, in order.
    void multiPageFilesGiveEveryImage_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("TIFF") << "three.tif";
        QTest::newRow("GIF") << "three.gif";
    }
    void multiPageFilesGiveEveryImage() {
        QFETCH(QString, name);
        const QString path = pictures_->filePath(name);
        const auto made = Run("convert", "-size 30x20 xc:red -size 40x30 xc:blue -size 50x40 "
                                         "xc:green -adjoin " +
                                             Quote(path));
        QVERIFY2(made.ExitCode == 0, made.Output.c_str());
        const QString single = WriteJpeg(pictures_->path(), "after.jpg", 60, 50);
        OpenDocument(false, 4, im::TImCompression::RunLength);
        AddFiles({path, single});
        QCOMPARE(form_->PageCount(), 4);
        QCOMPARE(form_->LabelPageCount->text(), QString("4 pages"));
        ClickAt(form_, kNextCentre);
        QCOMPARE(PdfImageSizes(Documents() + "/Velmora_PDF.pdf"),
                 (QStringList{"30x20", "40x30", "50x40", "60x50"}));
    }

    // Page 4 names the document written and page count, and opens it or its folder.
    void lastPageNamesTheDocumentAndOpensIt() {
        OpenDocument(false, 4, im::TImCompression::RunLength);
        AddFiles({WriteJpeg(pictures_->path(), "one.jpg", 30, 30)});
        QCOMPARE(form_->LabelPageCount->text(), QString("1 page"));
        ClickAt(form_, kNextCentre);
        const QString pdf = Documents() + "/Velmora_PDF.pdf";
        QCOMPARE(form_->LabelDocument->text(), "Saved as " + pdf + " (1 page)");
        Click(form_, form_->ButtonOpenDocument);
        Click(form_, form_->ButtonShowFolder);
        QCOMPARE(Dialogs().Opened,
                 (QList<QUrl>{QUrl::fromLocalFile(pdf), QUrl::fromLocalFile(Documents())}));
        // Next starts another document.
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 1);
    }

    // A document that the disk cannot take when it is finished, by Next or by Close: the user is
    // told, and no cut-off file stays under its name.
    void documentThatCannotBeFinishedIsReportedAndRemoved_data() {
        QTest::addColumn<bool>("close");
        QTest::newRow("Next") << false;
        QTest::newRow("Close") << true;
    }
    void documentThatCannotBeFinishedIsReportedAndRemoved() {
        QFETCH(bool, close);
        const im::test::TSmallFilesystem disk({.Size = 64 * 1024});
        if (!disk.Mounted()) {
            ORVANDEL_QSKIP(QString::fromStdString("cannot mount a tmpfs here: " + disk.Error()));
        }
        const QString folder = QString::fromStdString(disk.Path().string());
        // Noise does not compress: its page is far larger than the disk.
        QImage noise(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            for (int x = 0; x < noise.width(); ++x) {
                noise.setPixel(x, y,
                               qRgb((x * 7919 + y * 104729) % 251, (x * y) % 253, (x ^ y) % 256));
            }
        }
        const QString picture = pictures_->filePath("noise.png");
        QVERIFY(noise.save(picture));

        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        ClickAt(form_, kNextCentre);
        Dialogs().FolderAnswers.push_back(folder);
        Click(form_, form_->ButtonBrowse);
        // Raw rows: far larger than the disk whatever the noise.
        SelectCompression(im::TImCompression::RunLength);
        ClickAt(form_, kNextCentre);
        AddFiles({picture});
        QCOMPARE(form_->PageCount(), 1);
        const QString pdf = folder + "/Velmora_PDF.pdf";
        Dialogs().ExpectedMessages = 1;
        if (close) {
            Dialogs().QuestionAnswers.push_back(true);
            Click(form_, form_->ButtonClose);
            QVERIFY(QTest::qWaitFor([&] { return fixture_->FormPointer().isNull(); }));
        } else {
            ClickAt(form_, kNextCentre);
            QCOMPARE(form_->CurrentPage(), 4);
            QCOMPARE(form_->LabelDocument->text(), QString("The document could not be saved."));
            QVERIFY(!form_->ButtonOpenDocument->isEnabled());
        }
        QCOMPARE(Dialogs().Messages, QStringList{"Orvandel|Cannot write file \"" + pdf +
                                                 "\". No space left on device"});
        QVERIFY(!QFile::exists(pdf));
    }

    // With "Searchable text (OCR)" checked, a page from a file gets its words as text; a blank
    // page from the scanner gets none and no complaint.
    void searchableTextForPagesFromFilesAndScanner() {
        const QString words =
            WriteWords(pictures_->path(), "Searchable wizard page", Qt::white, Qt::black);
        QVERIFY(!words.isEmpty());

        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        ClickAt(form_, kNextCentre);
        // Installed languages one by one and all together; the list follows the box.
        QVERIFY(form_->CheckOcr->isVisible());
        QVERIFY(!form_->ocr_languages_box_->isEnabled());
        QCOMPARE(form_->ocr_languages_box_->currentText(), QString("eng"));
        QVERIFY(form_->ocr_languages_box_->findText("deu+eng") >= 0);
        Click(form_, form_->CheckOcr);
        QVERIFY(form_->CheckOcr->isChecked());
        QVERIFY(form_->ocr_languages_box_->isEnabled());
        form_->ocr_languages_box_->setCurrentIndex(form_->ocr_languages_box_->findText("deu+eng"));
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 3);
        AddFiles({words});
        QVERIFY(test::ScanAndClose(test::OpenScanDialog(form_)));
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);

        const QString pdf = Documents() + "/Velmora_PDF.pdf";
        QCOMPARE(PageCount(pdf), QString("2"));
        const auto text = Run("pdftotext", "-f 1 -l 1 " + Quote(pdf) + " -");
        QVERIFY2(text.Output.find("Searchable wizard page") != std::string::npos,
                 text.Output.c_str());
        QCOMPARE(Run("pdftotext", "-f 2 -l 2 " + Quote(pdf) + " -").Output, std::string("\f"));
        const auto fonts = Run("pdffonts", Quote(pdf));
        const std::vector<im::test::TToolRow> font_rows = im::test::ToolTable(fonts.Output);
        QVERIFY2(font_rows.size() == 1, fonts.Output.c_str());
        QCOMPARE(QString::fromStdString(font_rows[0].at("encoding") + " " + font_rows[0].at("emb") +
                                        " " + font_rows[0].at("sub") + " " +
                                        font_rows[0].at("uni")),
                 QString("Identity-H yes no yes"));
    }

    // "Text document: black and white" with OCR: the page is stored 1-bit, and its words, read
    // on the gray page before it was made 1-bit (as the command line reads them), are its text.
    void blackAndWhitePagesKeepTheirWords() {
        const QString words = WriteWords(pictures_->path(), "Thresholded wizard page",
                                         QColor(0xF2, 0xE6, 0xC8), QColor(0x40, 0x40, 0x60));
        QVERIFY(!words.isEmpty());

        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        ClickAt(form_, kNextCentre);
        Click(form_, form_->CheckOcr);
        Click(form_, form_->CheckBlackWhite);
        QVERIFY(form_->CheckOcr->isChecked() && form_->CheckBlackWhite->isChecked());
        ClickAt(form_, kNextCentre);
        AddFiles({words});
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->CurrentPage(), 4);

        const QString pdf = Documents() + "/Velmora_PDF.pdf";
        const auto text = Run("pdftotext", Quote(pdf) + " -");
        QVERIFY2(text.Output.find("Thresholded wizard page") != std::string::npos,
                 text.Output.c_str());
        const auto images = Run("pdfimages", "-list " + Quote(pdf));
        const std::vector<im::test::TToolRow> rows = im::test::ToolTable(images.Output);
        QVERIFY2(rows.size() == 1, images.Output.c_str());
        QCOMPARE(QString::fromStdString(rows[0].at("bpc")), QString("1"));
    }

    // A first run's compression, the automatic choice, on a mixed folder (a photograph, a
    // screenshot and a text scan): each page is encoded as the command line's -c auto encodes
    // it, and the document is no larger than the command line's.
    void automaticDefaultIsNoLargerThanTheCommandLine() {
        const QString photo = WriteJpeg(pictures_->path(), "photo.jpg", 640, 480);
        QImage screen(800, 600, QImage::Format_RGB32);
        screen.fill(QColor(0xEE, 0xEE, 0xEC));
        QImage scan(1240, 1754, QImage::Format_Grayscale8);
        scan.fill(Qt::white);
        {
            QPainter painter(&screen);
            painter.fillRect(0, 0, 800, 32, QColor(0x35, 0x84, 0xE4));
            painter.fillRect(40, 80, 300, 200, QColor(0xFF, 0xFF, 0xFF));
            painter.setPen(Qt::black);
            painter.setFont(QFont("DejaVu Sans", 12));
            painter.drawText(QPoint(60, 120), "Settings");
            QPainter text(&scan);
            text.setPen(Qt::black);
            text.setFont(QFont("DejaVu Serif", 28));
            for (int line = 0; line < 30; ++line) {
                text.drawText(QPoint(120, 200 + line * 48), "The quick brown fox jumps over it.");
            }
        }
        const QString screenshot = pictures_->filePath("screenshot.png");
        const QString text_scan = pictures_->filePath("scan.png");
        QVERIFY(screen.save(screenshot) && scan.save(text_scan));

        QVERIFY(fixture_->Start());
        form_ = fixture_->Form();
        ClickAt(form_, kNextCentre);
        QCOMPARE(form_->compression_box_->currentText(), QString("Automatic (smallest)"));
        ClickAt(form_, kNextCentre);
        AddFiles({photo, screenshot, text_scan});
        QCOMPARE(form_->PageCount(), 3);
        ClickAt(form_, kNextCentre);
        const QString wizard_pdf = Documents() + "/Velmora_PDF.pdf";

        const QString convert_pdf = pictures_->filePath("convert.pdf");
        const auto convert = im::test::RunCommand(
            im::test::ShellQuote(ORVANDEL_CONVERT) + " -c auto -o " + Quote(convert_pdf) + " " +
            Quote(photo) + " " + Quote(screenshot) + " " + Quote(text_scan) + " 2>&1");
        QVERIFY2(convert.ExitCode == 0, convert.Output.c_str());
        const auto check = Run("qpdf", "--check " + Quote(wizard_pdf));
        QVERIFY2(check.ExitCode == 0, check.Output.c_str());
        // Page by page the same kind of image: size, colour, bits and encoding.
        const auto images = [](const QString& pdf) {
            QStringList rows;
            for (const im::test::TToolRow& image :
                 im::test::ToolTable(Run("pdfimages", "-list " + Quote(pdf)).Output)) {
                rows << QString::fromStdString(image.at("width") + "x" + image.at("height") + " " +
                                               image.at("color") + " " + image.at("bpc") + " " +
                                               image.at("enc"));
            }
            return rows;
        };
        QCOMPARE(images(wizard_pdf), images(convert_pdf));
        QVERIFY2(QFileInfo(wizard_pdf).size() <= QFileInfo(convert_pdf).size(),
                 qPrintable(QString("%1 > %2 bytes")
                                .arg(QFileInfo(wizard_pdf).size())
                                .arg(QFileInfo(convert_pdf).size())));
    }

    // The scanner dialog applies the settings remembered for the device: 50 dpi gray over
    // 80 × 100 mm gives a 157 × 196 page. Closing the dialog without scanning adds nothing.
    void scannerPageComesFromTheTestDevice() {
        RememberScanSettings(
            {.Name = "test:0",
             .Description = {},
             .Vendor = "Noname",
             .Model = "frontend-tester",
             .Type = "virtual device"},
            "mode=Gray\ndepth=8\nresolution=50\ntl-x=0\ntl-y=0\nbr-x=80\nbr-y=100\n");
        OpenDocument(false, 4, im::TImCompression::RunLength);
        TScanDialog* dialog = test::OpenScanDialog(form_);
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->device_box_->count(), 2);
        QCOMPARE(dialog->device_box_->currentIndex(), 0);
        QVERIFY(test::ScanAndClose(dialog));
        QCOMPARE(form_->page_view_->Bitmap().GetWidth(), 157);
        dialog = test::OpenScanDialog(form_);
        QVERIFY(dialog != nullptr);
        QPointer<TScanDialog> alive(dialog);
        dialog->close_button_->click();
        QVERIFY(QTest::qWaitFor([&] { return alive.isNull(); }, test::kScannerWait));
        ClickAt(form_, kNextCentre);
        const QString pdf = Documents() + "/Velmora_PDF.pdf";
        QCOMPARE(PageCount(pdf), QString("1"));
        QCOMPARE(PdfImageSizes(pdf), QStringList{"157x196"});
    }
};

int main(int argc, char** argv) {
    // Two test devices, 8-bit gray, 50 dpi over 80 × 100 mm (157 × 196 pixels).
    QTemporaryDir sane;
    if (!test::ConfigureSane(sane.path(),
                             "number_of_devices 2\nmode Gray\ndepth 8\nresolution 50.0\n"
                             "test-picture \"Solid white\"\ngeometry_min 0.0\n"
                             "geometry_max 200.0\ngeometry_quant 1.0\ntl_x 0.0\ntl_y 0.0\n"
                             "br_x 80.0\nbr_y 100.0\nresolution_min 1.0\nresolution_max 1200.0\n"
                             "resolution_quant 1.0\n")) {
        return 1;
    }
    im::test::KeepSaneTestBackendLoaded();
    TOrvandelApplication application(argc, argv);
    WizardDocumentTest test;
    return test::RunWizardTests(test, argc, argv);
}

#include "wizard_document_test.moc"
