// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_document_writer.h"

#include "jpeg/jpeg_file_info.h"
#include "params/io_progress.h"
#include "pdf/pdf_text_layer.h"

#include <exception>
#include <utility>

namespace im {

namespace {

TImEncodedPage Wrap(TImPdfEncodedPage page) {
    TImEncodedPage encoded;
    if (page.Image == nullptr) { return encoded; }
    encoded.Width = page.Width;
    encoded.Height = page.Height;
    encoded.Description = page.Description;
    encoded.Written = page.Written;
    encoded.DataBytes = page.Image->DataLength();
    auto record = std::make_unique<TImPdfEncodedPageRecord>();
    record->Page = std::move(page);
    encoded.Record = std::move(record);
    return encoded;
}

TImJpegFileInfo FileInfoOf(const TImJpegFrame& frame) {
    TImJpegFileInfo info;
    info.Width = frame.Width;
    info.Height = frame.Height;
    info.Components = frame.Components;
    return info;
}

} // namespace

TImPdfDocumentWriter::~TImPdfDocumentWriter() {
    try {
        End();
    } catch (...) {
        // A destructor cannot report; End has removed the cut-off file.
    }
}

void TImPdfDocumentWriter::Begin(const std::string& file_name,
                                 const TImDocumentSettings& settings) {
    End();
    file_.Create(file_name);
    params_.PdfPaperWidth = settings.PaperWidth;
    params_.PdfPaperHeight = settings.PaperHeight;
    params_.PdfTitle = settings.Title;
    params_.PdfAuthor = settings.Author;
    params_.PdfSubject = settings.Subject;
    params_.PdfKeywords = settings.Keywords;
    output_ = PdfBeginDocument();
    appended_ = 0;
}

TImEncodedPage TImPdfDocumentWriter::EncodePage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                                                IOProgress& progress) const {
    return Wrap(
        EncodePdfPage(bitmap, encoding, progress, output_ != nullptr ? &output_->Spill : nullptr));
}

TImEncodedPage
TImPdfDocumentWriter::EncodeJpegPage(std::vector<std::uint8_t> jpeg, const TImJpegFrame& frame,
                                     std::optional<TImPagePlacement> placement) const {
    TImPdfEncodedPage page = EncodePdfJpegFilePage(std::move(jpeg), FileInfoOf(frame),
                                                   output_ != nullptr ? &output_->Spill : nullptr);
    page.Placement = placement;
    page.Written = TImCompression::Jpeg;
    return Wrap(std::move(page));
}

TImEncodedPage
TImPdfDocumentWriter::EncodeJpegFilePage(const std::vector<std::uint8_t>& head,
                                         const TImJpegFrame& frame, const TImFileBytes& source,
                                         std::optional<TImPagePlacement> placement) const {
    TImPdfEncodedPage page = EncodePdfJpegFileReference(
        head, FileInfoOf(frame), {source.FileName, source.Offset, source.Length, source.Identity});
    page.Placement = placement;
    page.Written = TImCompression::Jpeg;
    return Wrap(std::move(page));
}

void TImPdfDocumentWriter::SetText(TImEncodedPage& page, const TImTextLayer& layer) const {
    if (!page.IsPage()) { return; }
    static_cast<TImPdfEncodedPageRecord&>(*page.Record).Page.Text = PdfTextLayerOperators(layer);
}

void TImPdfDocumentWriter::AppendPage(TImEncodedPage page) {
    if (output_ == nullptr || !page.IsPage()) { return; }
    PdfRegisterPage(*output_, std::move(static_cast<TImPdfEncodedPageRecord&>(*page.Record).Page),
                    params_);
    ++appended_;
}

void TImPdfDocumentWriter::End() { EndWith(nullptr); }

void TImPdfDocumentWriter::End(const std::vector<TImArrangedPage>& pages) { EndWith(&pages); }

void TImPdfDocumentWriter::EndWith(const std::vector<TImArrangedPage>* pages) {
    std::unique_ptr<PdfOutput> output = std::move(output_);
    if (output == nullptr) { return; }
    appended_ = 0;
    try {
        errno = 0;
        // A short write leaves a cut-off document: say so instead of closing quietly.
        const bool written =
            pages != nullptr ? PdfEndDocument(std::move(output), file_.Stream(), params_, *pages)
                             : PdfEndDocument(std::move(output), file_.Stream(), params_);
        if (!written) { file_.RaiseWriteError(); }
    } catch (...) {
        file_.Remove();
        throw;
    }
    file_.Close();
}

void TImPdfDocumentWriter::Abort() noexcept {
    output_.reset();
    appended_ = 0;
    file_.Remove();
}

} // namespace im
