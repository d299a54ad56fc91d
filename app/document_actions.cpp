// The handlers that touch the output document: open it when page 2 is left, add one page per
// picture on page 3, close it when page 3 is left. They reach pictures and documents only
// through the viewer's I/O component.
#include "app/umain.h"

#include <QApplication>

#include "app/open_filter.h"
#include "app/wizard_dialogs.h"
#include "bitmap/bitmap.h"
#include "io/naming.h"
#include "io/wizard_tables.h"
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

im::TImageIO& Tmainform::IO() {
    const bool created = ImageView1->HasIO();
    im::TImageIO& io = ImageView1->IO();
    if (!created) {
        io.OnProgress = [this](im::TImageIO*, int percent) {
            ProgressPage3->setValue(percent);
            // Loads and writes run on this thread: paint the bar now.
            ProgressPage3->repaint();
        };
    }
    return io;
}

void Tmainform::StartDocument() {
    im::TImageIO& io = IO();
    const auto paper = static_cast<std::size_t>(cbb1->currentIndex());
    // The box keeps showing the plain name even when a numbered one is created.
    const std::string name = im::MakeUniqueFileName(EditFileName->text().toStdString());
    if (PdfChosen()) {
        io.Params().PdfPaperWidth = PaperWidths.at(paper);
        io.Params().PdfPaperHeight = PaperHeights.at(paper);
        io.OpenPdfOutput(name);
    } else {
        io.Params().PsPaperWidth = PaperWidths.at(paper);
        io.Params().PsPaperHeight = PaperHeights.at(paper);
        io.OpenPsOutput(name);
    }
    ImageView1->Blank();
}

void Tmainform::AddPageToOutput() {
    im::TImageIO& io = IO();
    const auto compression = static_cast<std::size_t>(cbb2->currentIndex());
    const TBusyIndicator busy(ProgressPage3);
    if (PdfChosen()) {
        io.Params().PdfCompression = PdfCompressionByIndex.at(compression);
        io.AddPdfPage();
    } else {
        io.Params().PsCompression = PsCompressionByIndex.at(compression);
        io.AddPsPage();
    }
}

void Tmainform::FinishDocument() {
    if (PdfChosen()) {
        IO().ClosePdfOutput();
    } else {
        IO().ClosePsOutput();
    }
}

void Tmainform::Button2Click() {
    AddPagesFromFiles(WizardDialogs().OpenImageFiles(this, OpenDialogFilter()));
}

void Tmainform::AddPagesFromFiles(const QStringList& file_names) {
    for (const QString& file_name : file_names) {
        AddPageFromFile(file_name);
    }
}

void Tmainform::QueuePages(const QStringList& file_names) { queued_pages_ << file_names; }

bool Tmainform::AddPageFromFile(const QString& file_name) {
    bool loaded = false;
    {
        const TBusyIndicator busy(ProgressPage3);
        loaded = IO().LoadImageFile(file_name.toStdString(), -1);
    }
    ImageView1->RefreshViewer();
    if (!loaded) { return false; }
    AddPageToOutput();
    return true;
}

void Tmainform::Button3Click() {
    const std::vector<im::TScanSource> sources = im::ListScanSources();
    if (sources.empty()) {
        WizardDialogs().ShowMessage(
            this, "No acquisition devices could be located on your computer.",
            QCoreApplication::applicationName(), TWizardDialogs::TIcon::Warning);
        return;
    }
    QStringList names;
    for (const im::TScanSource& source : sources) {
        names << QString::fromStdString(source.Description);
    }
    const int chosen = WizardDialogs().SelectScanSource(this, names);
    if (chosen < 0 || chosen >= static_cast<int>(sources.size())) { return; }

    im::TImageIO& io = IO();
    bool acquired = false;
    {
        const TBusyIndicator busy(ProgressPage3);
        io.AbortFlag = false;
        im::IOProgress progress(io.AbortFlag);
        progress.Sender = &io;
        progress.ProgressHandler = [&io](im::TImageIO* sender, int percent) {
            io.ReportProgress(sender, percent);
        };
        // The parameters are not reset: the paper size chosen on page 2 must survive.
        acquired = im::AcquireImage(sources[static_cast<std::size_t>(chosen)].Name, io.Bitmap(),
                                    io.Params(), progress);
    }
    ImageView1->RefreshViewer();
    if (acquired) { AddPageToOutput(); }
}

QString Tmainform::OpenDialogFilter() {
    std::vector<TOpenFilterEntry> readable;
    for (const im::TImFileFormatInfo& format : im::FileFormats()) {
        if (format.Readable) {
            readable.push_back({QString::fromStdString(format.DisplayName),
                                QString::fromStdString(format.Extensions)});
        }
    }
    return BuildOpenDialogFilter(readable);
}

} // namespace orvandel
