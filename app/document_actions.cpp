// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers that touch the output document: open it when page 2 is left, add one page per
// picture on page 3, close it when page 3 is left. They reach pictures and documents only
// through the viewer's I/O component.
#include "app/wizard_window.h"

#include <QApplication>
#include <QFileInfo>

#include <cstring>

#include "app/application.h"
#include "app/open_filter.h"
#include "app/wizard_dialogs.h"
#include "bitmap/bitmap.h"
#include "io/document_writers.h"
#include "io/naming.h"
#include "io/picture_loading.h"
#include "io/wizard_tables.h"
#include "ocr/text_recognizer.h"
#include "params/io_progress.h"
#include "readers/file_formats.h"
#include "scan/scanner.h"

namespace orvandel {

namespace {

// The wait cursor and the page-3 progress bar while a picture loads or a page is written.
class TBusyIndicator {
public:
    explicit TBusyIndicator(QProgressBar* bar) : bar_(bar) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        bar_->setValue(0);
        bar_->show();
    }
    ~TBusyIndicator() {
        bar_->hide();
        QApplication::restoreOverrideCursor();
    }
    TBusyIndicator(const TBusyIndicator&) = delete;
    TBusyIndicator& operator=(const TBusyIndicator&) = delete;

private:
    QProgressBar* bar_;
};

} // namespace

im::TImageIO& TWizardWindow::IO() {
    const bool created = page_view_->HasIO();
    im::TImageIO& io = page_view_->IO();
    if (!created) {
        io.OnProgress = [this](im::TImageIO*, int percent) {
            ProgressPage3->setValue(percent);
            // Loads and writes run on this thread: paint the bar now.
            ProgressPage3->repaint();
        };
    }
    return io;
}

void TWizardWindow::StartDocument() {
    im::TImageIO& io = IO();
    const auto paper = static_cast<std::size_t>(paper_box_->currentIndex());
    // The box keeps showing the plain name even when a numbered one is created.
    const std::string name = im::MakeUniqueFileName(EditFileName->text().toStdString());
    page_count_ = 0;
    document_path_.clear();
    finished_path_.clear();
    ShowPageCount();
    // The record keeps the paper as the design's fields of both kinds; the writer reads those
    // of its own.
    io.Params().PdfPaperWidth = io.Params().PsPaperWidth = PaperWidths.at(paper);
    io.Params().PdfPaperHeight = io.Params().PsPaperHeight = PaperHeights.at(paper);
    document_ = im::MakeDocumentWriter(DocumentKind());
    document_->Begin(name, im::DocumentSettingsOf(io.Params(), DocumentKind()));
    // Pages recognised one at a time on this thread, under page 3's wait cursor and bar.
    io.Recognize = {};
    if (!CheckOcr->isHidden() && CheckOcr->isChecked()) {
        io.Recognize =
            im::MakePageRecognizer(ocr_languages_box_->currentText().toStdString(), false);
    }
    document_path_ = QFileInfo(QString::fromStdString(name)).absoluteFilePath();
    pages_->Clear();
    shown_.reset();
    page_view_->Blank();
    page_view_->setAccessibleDescription(tr("No page yet"));
}

bool TWizardWindow::AddPageToOutput() {
    im::TImageIO& io = IO();
    const im::TImCompression compression =
        kCompressionByIndex.at(static_cast<std::size_t>(compression_box_->currentIndex()));
    // The design's fields of both kinds; the page is encoded as those of the document's kind say.
    io.Params().PdfCompression = im::PdfCompressionValue(compression);
    io.Params().PsCompression = *im::PsCompressionValue(compression);
    if (!DocumentOpen()) {
        // No document open (it could not be created): nothing was added.
        return false;
    }
    // The organiser's pictures are made from the pixels as they are before the page is encoded.
    QImage picture = page_view_->Picture().copy();
    const std::size_t appended = document_->AppendedCount();
    {
        const TBusyIndicator busy(ProgressPage3);
        io.AddPage(*document_);
    }
    // A picture the writer could not make a page of gives none.
    if (document_->AppendedCount() == appended) { return false; }
    page_view_->KeepShown();
    shown_ = im::TImArrangedPage{appended, im::TImPageTurn::None};
    pages_->AddPage(appended, std::move(picture));
    return true;
}

bool TWizardWindow::FinishDocument() {
    const QString path = std::exchange(document_path_, {});
    try {
        if (document_ != nullptr) { document_->End(pages_->Arrangement().Pages()); }
    } catch (const std::exception& error) {
        // The writer has removed the cut-off document: nothing stays under its name.
        finished_path_.clear();
        ShowApplicationError(error);
        return false;
    }
    finished_path_ = path;
    return true;
}

void TWizardWindow::FileButtonClick() {
    AddPagesFromFiles(WizardDialogs().OpenImageFiles(this, OpenDialogFilter()));
}

void TWizardWindow::AddPagesFromFiles(const QStringList& file_names) {
    QStringList failures;
    const auto report = [this, &failures] {
        if (failures.isEmpty()) { return; }
        const QString heading = failures.size() == 1 ? tr("This file could not be added:")
                                                     : tr("These files could not be added:");
        WizardDialogs().ShowMessage(this, heading + "\n\n" + failures.join('\n'),
                                    QCoreApplication::applicationName(),
                                    TWizardDialogs::TIcon::Warning);
    };
    try {
        for (const QString& file_name : file_names) {
            AddPageFromFile(file_name, failures);
        }
    } catch (...) {
        // The document cannot take more pages; the files that failed before are still told.
        report();
        throw;
    }
    report();
}

void TWizardWindow::QueuePages(const QStringList& file_names) { queued_pages_ << file_names; }

QString TWizardWindow::LoadFailureText(const im::TImLoadFailure& failure) {
    using TKind = im::TImLoadFailure::TKind;
    switch (failure.Kind) {
    case TKind::None:
    case TKind::SystemError:
        return QString::fromLocal8Bit(std::strerror(failure.SystemError));
    case TKind::Folder:
        return tr("is a folder, not a picture");
    case TKind::NoExtension:
        return tr("unknown format (the name has no extension)");
    case TKind::UnknownExtension:
        return tr("unknown format (no reader for \"%1\")")
            .arg(QString::fromStdString(failure.Extension));
    case TKind::NotReadable:
        return tr("this program does not read %1 files").arg(FormatDisplayName(failure.FormatName));
    case TKind::TooLarge:
        return tr("picture too large (%1 x %2 pixels; the limit is %3 pixels)")
            .arg(failure.Width)
            .arg(failure.Height)
            .arg(failure.PixelLimit);
    case TKind::Damaged:
        return tr("damaged data or not a %1 file").arg(FormatDisplayName(failure.FormatName));
    }
    return {};
}

void TWizardWindow::AddPageFromFile(const QString& file_name, QStringList& failures) {
    const std::string name = file_name.toStdString();
    im::TImageIO& io = IO();
    std::int32_t pages = 1;
    for (std::int32_t image = 0; image < pages; ++image) {
        im::TImLoadFailure failure;
        bool loaded = false;
        {
            const TBusyIndicator busy(ProgressPage3);
            // The first image is read as any single picture is; the others by their number.
            loaded = im::LoadPictureFile(io, name, image == 0 ? -1 : image, failure);
        }
        if (!loaded) {
            failures << (image == 0 ? tr("%1: %2").arg(file_name, LoadFailureText(failure))
                                    : tr("%1, image %2: %3")
                                          .arg(file_name)
                                          .arg(image + 1)
                                          .arg(LoadFailureText(failure)));
            // The viewer keeps showing the last page added.
            page_view_->RefreshViewer();
            if (image == 0) { return; }
            continue;
        }
        if (image == 0) { pages = im::LoadedPageCount(io.Params()); }
        if (AddPageToOutput()) {
            page_view_->setAccessibleDescription(
                pages > 1
                    ? tr("Page %1: image %2 of %3")
                          .arg(page_count_)
                          .arg(image + 1)
                          .arg(QFileInfo(file_name).fileName())
                    : tr("Page %1: %2").arg(page_count_).arg(QFileInfo(file_name).fileName()));
        }
    }
}

bool TWizardWindow::AddScannedPage(im::TScannedPage page) {
    im::TImageIO& io = IO();
    // The parameters are not reset: the paper size chosen on page 2 must survive.
    if (page.Bitmap == nullptr || !io.Bitmap().Assign(*page.Bitmap)) { return false; }
    if (page.DpiX > 0) {
        io.Params().SetDpiX(page.DpiX);
        io.Params().SetDpiY(page.DpiY);
    }
    page_view_->RefreshViewer();
    // A gray scan is written in its exact colours, one gray channel, as it was scanned; pages
    // from files keep the document's setting.
    im::TIOParams& params = io.Params();
    const bool gray = page.Bitmap->GetPixelFormat() == im::pf8g;
    const std::uint8_t pdf_exact = std::exchange(params.PdfExactColours, gray ? 1 : 0);
    const std::uint8_t ps_exact = std::exchange(params.PsExactColours, gray ? 1 : 0);
    bool added = false;
    try {
        added = AddPageToOutput();
    } catch (...) {
        params.PdfExactColours = pdf_exact;
        params.PsExactColours = ps_exact;
        throw;
    }
    params.PdfExactColours = pdf_exact;
    params.PsExactColours = ps_exact;
    if (!added) { return false; }
    page_view_->setAccessibleDescription(tr("Page %1: scanned").arg(page_count_));
    return true;
}

QString TWizardWindow::OpenDialogFilter() {
    std::vector<TOpenFilterEntry> readable;
    for (const im::TImFileFormatInfo& format : im::FileFormats()) {
        if (format.Readable) {
            readable.push_back(
                {FormatDisplayName(format.DisplayName), QString::fromStdString(format.Extensions)});
        }
    }
    return BuildOpenDialogFilter(readable);
}

} // namespace orvandel
