// SPDX-License-Identifier: GPL-3.0-or-later
// The handlers that touch the output document: open it when page 2 is left, add one page per
// picture on page 3, close it when page 3 is left. They reach pictures and documents only
// through the viewer's I/O component.
#include "app/wizard_window.h"

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>

#include <cstring>
#include <filesystem>
#include <optional>

#include "app/application.h"
#include "app/open_filter.h"
#include "app/wizard_dialogs.h"
#include "bitmap/bitmap.h"
#include "bitmap/page_picture.h"
#include "io/batch_converter.h"
#include "io/document_writers.h"
#include "io/naming.h"
#include "io/output_file.h"
#include "io/page_cleanup.h"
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

// "Cannot write file "/home/a/.Velmora_PDF.pdf.x1Yz2a.part". …" as the user knows the file:
// "Cannot write file "/home/a/Velmora_PDF.pdf". …".
std::string NamingTarget(std::string message, const im::TImOutputFile& file) {
    const std::string part =
        "/" + std::filesystem::path(file.WritePath()).filename().string() + "\"";
    const std::string target =
        "/" + std::filesystem::path(file.Target()).filename().string() + "\"";
    if (const auto at = message.find(part); at != std::string::npos) {
        message.replace(at, part.size(), target);
    }
    return message;
}

} // namespace

QString TWizardWindow::CleanupNoteText(const std::string& note) {
    QStringList parts;
    static const QRegularExpression turned("^straightened by (-?[0-9.]+) degrees$");
    for (const QString& part : QString::fromStdString(note).split("; ", Qt::SkipEmptyParts)) {
        if (const QRegularExpressionMatch match = turned.match(part); match.hasMatch()) {
            parts << tr("straightened by %1 degrees")
                         .arg(QLocale().toString(match.captured(1).toDouble(), 'f',
                                                 static_cast<int>(match.captured(1).size() -
                                                                  match.captured(1).indexOf('.') -
                                                                  1)));
        } else if (part == "already straight") {
            parts << tr("already straight");
        } else if (part == "not straightened: no clear text lines") {
            parts << tr("not straightened: no clear text lines");
        } else if (part == "not straightened: not enough memory") {
            parts << tr("not straightened: not enough memory");
        } else if (part == "black and white by a local threshold") {
            parts << tr("black and white by a local threshold");
        } else if (part == "kept in gray or colour: not enough memory") {
            parts << tr("kept in gray or colour: not enough memory");
        } else {
            parts << part;
        }
    }
    return parts.join(tr("; "));
}

template <class Action> void TWizardWindow::OnDocument(Action&& action) {
    try {
        action();
    } catch (const im::EImFileError& error) {
        if (output_file_ == nullptr) { throw; }
        throw im::EImFileError(NamingTarget(error.what(), *output_file_), error.SystemError());
    }
}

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

void TWizardWindow::StartDocument() { (void)OpenDocument(false); }

std::size_t TWizardWindow::OpenDocument(bool resume) {
    im::TImageIO& io = IO();
    const auto paper = static_cast<std::size_t>(paper_box_->currentIndex());
    // The box keeps showing the plain name even when a numbered one is created.
    const std::string name = im::MakeUniqueFileName(EditFileName->text().toStdString());
    page_count_ = 0;
    document_path_.clear();
    finished_path_.clear();
    ShowPageCount();
    if (document_ != nullptr) { document_->Abort(); }
    // The document is written under a temporary name beside its file, so that a run ended
    // before it is finished leaves nothing under the document's name.
    auto output_file = std::make_unique<im::TImOutputFile>();
    if (std::string error; !output_file->Create(name, false, error)) {
        im::RaiseFileError("Cannot create file", name, output_file->SystemError());
    }
    output_file_ = std::move(output_file);
    // The record keeps the paper as the design's fields of both kinds; the writer reads those
    // of its own.
    io.Params().PdfPaperWidth = io.Params().PsPaperWidth = PaperWidths.at(paper);
    io.Params().PdfPaperHeight = io.Params().PsPaperHeight = PaperHeights.at(paper);
    document_ = im::MakeDocumentWriter(DocumentKind());
    const std::string kept = TRecoveryFolder::Location().toStdString();
    std::size_t resumed = 0;
    try {
        OnDocument([&] {
            const im::TImDocumentSettings settings =
                im::DocumentSettingsOf(io.Params(), DocumentKind());
            if (resume) {
                resumed = document_->Resume(output_file_->WritePath(), settings, kept);
            } else {
                document_->Begin(output_file_->WritePath(), settings);
            }
        });
    } catch (...) {
        output_file_.reset();
        throw;
    }
    // Pages recognised one at a time on this thread, under page 3's wait cursor and bar.
    recognize_ = {};
    if (!CheckOcr->isHidden() && CheckOcr->isChecked()) {
        recognize_ = im::MakePageRecognizer(ocr_languages_box_->currentText().toStdString(), false);
    }
    io.Recognize = recognize_;
    document_path_ = QFileInfo(QString::fromStdString(name)).absoluteFilePath();
    pages_->Clear();
    shown_.reset();
    // Kept against a crash from now on, the encoded pages by the writer itself; a folder that
    // cannot be written keeps nothing and the document goes on.
    const TRecoveredChoices choices{
        .Pdf = PdfChosen(),
        .Paper = paper_box_->currentIndex(),
        .Compression = QLatin1String(
            kCompressionItems.at(static_cast<std::size_t>(compression_box_->currentIndex()))),
        .Ocr = !CheckOcr->isHidden() && CheckOcr->isChecked(),
        .OcrLanguages = ocr_languages_box_->currentText(),
        .Target = EditFileName->text(),
        .PartFile = QString::fromStdString(output_file_->WritePath())};
    if (resume) {
        (void)recovery_.Continue(choices, resumed);
    } else if (recovery_.Begin(choices)) {
        try {
            document_->KeepPages(kept);
        } catch (const im::EImFileError&) {
            recovery_.Stop();
            TRecoveryFolder::Remove();
        }
    }
    page_view_->Blank();
    page_view_->setAccessibleDescription(tr("No page yet"));
    return resumed;
}

bool TWizardWindow::AddPageToOutput(const std::string* picture_file) {
    im::TImageIO& io = IO();
    const im::TImCompression compression =
        kCompressionByIndex.at(static_cast<std::size_t>(compression_box_->currentIndex()));
    const bool automatic = compression == im::TImCompression::Automatic;
    // The design's fields of both kinds; the page is encoded as those of the document's kind say.
    io.Params().PdfCompression = im::PdfCompressionValue(compression);
    io.Params().PsCompression = *im::PsCompressionValue(compression);
    // The automatic choice makes its JPEG pages as small as the command line's.
    io.Params().JpegOptimalHuffman = automatic ? 1 : 0;
    if (!DocumentOpen()) {
        // No document open (it could not be created): nothing was added.
        return false;
    }
    // The clean-up checked on page 2 (or in the scanner dialog), as the command line makes it.
    // With black and white and OCR both, the words are read on the gray page, before it is
    // made 1-bit, as the command line reads them.
    const im::TImPageSteps steps =
        im::MakePageSteps(CheckStraighten->isChecked(), CheckBlackWhite->isChecked(), recognize_);
    const im::TImPageCleanup& cleanup = steps.Cleanup;
    io.Recognize = steps.Recognize;
    const std::size_t appended = document_->AppendedCount();
    // The page picture as read, for the organiser's blank check: a copy the worker drops once it
    // has looked, taken before the clean-up changes the picture (as the command line looks).
    std::shared_ptr<im::TImBitmap> measured;
    const std::int32_t dpi = io.Params().DpiX();
    std::string note;
    {
        const TBusyIndicator busy(ProgressPage3);
        if (im::MakePagePicture(io.Bitmap())) {
            measured = std::make_shared<im::TImBitmap>();
            if (!measured->Assign(io.Bitmap())) { measured.reset(); }
            if (cleanup) {
                note = cleanup(io.Bitmap(), dpi);
                page_view_->RefreshViewer();
            }
        }
    }
    // The organiser's pictures are made from the pixels as they are before the page is encoded.
    QImage picture = page_view_->Picture().copy();
    {
        const TBusyIndicator busy(ProgressPage3);
        OnDocument([&] {
            // A cleaned page goes through its pixels: neither the file's data nor its
            // coefficients carry the change.
            if (automatic && picture_file != nullptr && !cleanup) {
                // The command line's automatic choice for the pages of JPEG files.
                im::TImBatchOptions options;
                options.Compression = compression;
                options.ExactColours = true;
                options.OptimizeJpeg = true;
                options.JpegQuality = io.Params().JpegQuality;
                options.AutoOrient = io.Params().AutoAdjustOrientation != 0;
                options.KeepJpeg = true;
                options.CoefficientReencode = true;
                options.Recognize = io.Recognize;
                if (auto page = im::EncodeUndecodedJpegPage(*picture_file, options, *document_)) {
                    document_->AppendPage(std::move(page->Page));
                    return;
                }
            }
            io.AddPage(*document_);
        });
    }
    // A picture the writer could not make a page of gives none.
    if (document_->AppendedCount() == appended) { return false; }
    page_view_->KeepShown();
    shown_ = im::TImArrangedPage{appended, im::TImPageTurn::None};
    pages_->AddPage(appended, std::move(picture), std::move(measured), dpi);
    LabelPageStatus->setText(
        note.empty() ? QString() : tr("Page %1: %2").arg(page_count_).arg(CleanupNoteText(note)));
    LabelPageStatus->setToolTip(LabelPageStatus->text());
    return true;
}

void TWizardWindow::CommitDocument() {
    if (document_ == nullptr || output_file_ == nullptr) { return; }
    const std::unique_ptr<im::TImOutputFile> file = std::move(output_file_);
    if (!document_->IsOpen()) { return; }
    try {
        document_->End(pages_->Arrangement().Pages());
    } catch (const im::EImFileError& error) {
        throw im::EImFileError(NamingTarget(error.what(), *file), error.SystemError());
    }
    // The name chosen when the document was begun, unless another file took it since.
    file->Retarget(im::MakeUniqueFileName(file->Target()));
    if (std::string error; !file->Commit(error)) {
        im::RaiseFileError("Cannot create file", file->Target(), file->SystemError());
    }
    document_path_ = QFileInfo(QString::fromStdString(file->Target())).absoluteFilePath();
    // The document is safe under its name: nothing is kept for it any more.
    recovery_.Stop();
    TRecoveryFolder::Remove();
}

void TWizardWindow::OfferRecovery() {
    const std::optional<TRecoveredDocument> kept = TRecoveryFolder::Find();
    if (!kept) { return; }
    const QString title = QCoreApplication::applicationName();
    if (kept->OldFormat) {
        // Kept as copies of the pages' files, which this version no longer reads: the person
        // is told which document it was before it goes.
        WizardDialogs().ShowMessage(
            this,
            tr("A document was not finished when %1 last ended:\n%2\nIt was kept by an earlier "
               "version of %1 and cannot be finished by this one; its kept pages were "
               "discarded.")
                .arg(title, kept->Choices.Target),
            title, TWizardDialogs::TIcon::Warning);
        TRecoveryFolder::Discard(kept->Choices);
        return;
    }
    if (!kept->HasPages) {
        // Ended before its first page was kept: there is nothing to finish.
        TRecoveryFolder::Discard(kept->Choices);
        return;
    }
    const QString text =
        tr("A document was not finished when %1 last ended:\n%2\nPages kept: %3\n\nOK opens it "
           "on step 3 to be finished; Cancel discards it.")
            .arg(title, kept->Choices.Target)
            .arg(kept->Arrangement.size());
    if (!WizardDialogs().AskOkCancel(this, text, title)) {
        TRecoveryFolder::Discard(kept->Choices);
        return;
    }
    RecoverDocument(*kept);
}

void TWizardWindow::RecoverDocument(const TRecoveredDocument& document) {
    const TRecoveredChoices& choices = document.Choices;
    // The killed run's temporary file, cut off or complete: the document is written afresh.
    TRecoveryFolder::RemovePartFile(choices);
    if (choices.Pdf) {
        btnChoosePDFClick();
    } else {
        btnChoosePSClick();
    }
    EditFileName->setText(choices.Target);
    paper_box_->setCurrentIndex(choices.Paper);
    for (std::size_t i = 0; i < kCompressionItems.size(); ++i) {
        if (choices.Compression == QLatin1String(kCompressionItems[i])) {
            compression_box_->setCurrentIndex(static_cast<int>(i));
        }
    }
    CheckOcr->setChecked(choices.Ocr);
    if (const int languages = ocr_languages_box_->findText(choices.OcrLanguages); languages >= 0) {
        ocr_languages_box_->setCurrentIndex(languages);
    }
    BringToFront(Page3, Page3Next);
    // The writer takes up the pages it kept, up to the first one a kill cut off.
    const std::size_t resumed = OpenDocument(true);
    for (std::size_t appended = 0; appended < resumed; ++appended) {
        pages_->SetPictures(appended, TRecoveryFolder::KeptThumbnail(appended),
                            TRecoveryFolder::KeptPreview(appended));
    }
    // The stored order, turns and deletions, of the pages that resumed; pages the writer kept
    // after the arrangement was stored were added just before the run ended and go last.
    im::TImArrangement arrangement;
    std::vector<bool> placed(resumed, false);
    const auto place = [&](std::size_t appended, int turn) {
        if (appended >= resumed || placed[appended]) { return; }
        placed[appended] = true;
        arrangement.Pages.push_back({appended, static_cast<im::TImPageTurn>(turn & 3)});
    };
    for (const TRecoveredPlace& kept : document.Arrangement) {
        place(static_cast<std::size_t>(kept.Page), kept.Turn);
    }
    for (auto appended = static_cast<std::size_t>(document.Added); appended < resumed; ++appended) {
        place(appended, 0);
    }
    // The last page is the one selected, as after adding it.
    if (!arrangement.Pages.empty()) {
        arrangement.Selected = {static_cast<std::int32_t>(arrangement.Pages.size()) - 1};
    }
    pages_->Restore(std::move(arrangement));
    page_view_->RefreshViewer();
}

void TWizardWindow::KeepArrangement() {
    if (!recovery_.Active() || !DocumentOpen()) { return; }
    std::vector<TRecoveredPlace> places;
    for (const im::TImArrangedPage& page : pages_->Arrangement().Pages()) {
        places.push_back({static_cast<int>(page.Appended), static_cast<int>(page.Turn)});
    }
    (void)recovery_.StoreArrangement(places, document_->AppendedCount());
}

void TWizardWindow::KeepPictures(std::size_t appended) {
    if (!recovery_.Active() || !DocumentOpen()) { return; }
    (void)recovery_.KeepPictures(appended, pages_->Thumbnail(appended),
                                 pages_->PreviewJpeg(appended));
}

bool TWizardWindow::FinishDocument() {
    try {
        CommitDocument();
    } catch (const std::exception& error) {
        // The cut-off document and its temporary file are removed: nothing stays under its name.
        document_path_.clear();
        finished_path_.clear();
        ShowApplicationError(error);
        return false;
    }
    finished_path_ = std::exchange(document_path_, {});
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
        if (AddPageToOutput(pages == 1 ? &name : nullptr)) {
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
