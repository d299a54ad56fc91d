// SPDX-License-Identifier: GPL-3.0-or-later
// The PDF writer behind the document-writer interface: pages are registered as records in the
// document's spill file as they are appended, and the whole file is written at the end.
#pragma once

#include "bitmap/kept_pages.h"
#include "params/document_writer.h"
#include "params/io_params.h"
#include "pdf/pdf_writer.h"

#include <memory>

namespace im {

// A PDF page's record: the encoded image XObject and what its page needs.
struct TImPdfEncodedPageRecord final : TImEncodedPage::TRecord {
    TImPdfEncodedPage Page;
};

class TImPdfDocumentWriter : public TImDocumentWriter {
public:
    TImPdfDocumentWriter() = default;
    TImPdfDocumentWriter(const TImPdfDocumentWriter&) = delete;
    TImPdfDocumentWriter& operator=(const TImPdfDocumentWriter&) = delete;
    ~TImPdfDocumentWriter() override;

    TImDocumentKind Kind() const override { return TImDocumentKind::Pdf; }
    void Begin(const std::string& file_name, const TImDocumentSettings& settings) override;
    bool IsOpen() const override { return output_ != nullptr; }
    // The image data move into the open document's spill file as soon as they are encoded.
    TImEncodedPage EncodePage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                              IOProgress& progress) const override;
    TImEncodedPage EncodeJpegPage(std::vector<std::uint8_t> jpeg, const TImJpegFrame& frame,
                                  std::optional<TImPagePlacement> placement) const override;
    // The data stay in their file until End copies them (EImPdfSourceChanged when it changed).
    TImEncodedPage EncodeJpegFilePage(const std::vector<std::uint8_t>& head,
                                      const TImJpegFrame& frame, const TImFileBytes& source,
                                      std::optional<TImPagePlacement> placement) const override;
    void SetText(TImEncodedPage& page, const TImTextLayer& layer) const override;
    // Raises the TImFileError of a temporary file that could not be created (the image then
    // stays in the document unused).
    void AppendPage(TImEncodedPage page) override;
    std::size_t AppendedCount() const override { return appended_; }
    void End() override;
    void End(const std::vector<TImArrangedPage>& pages) override;
    void Abort() noexcept override;
    void KeepPages(const std::string& folder) override;
    std::size_t Resume(const std::string& file_name, const TImDocumentSettings& settings,
                       const std::string& folder) override;

private:
    void EndWith(const std::vector<TImArrangedPage>* pages);
    // Adds the registered page's entry to the kept pages' index.
    void KeepRecord(const TImPdfPageRecord& record);
    // Registers again a kept page; false when its entry or bytes are not all there.
    bool Restore(const std::vector<std::uint8_t>& entry);

    TImDocumentFile file_;
    std::unique_ptr<PdfOutput> output_;
    // The record the writer's functions read the paper and the document information from.
    TIOParams params_;
    std::size_t appended_ = 0;
    TImKeptPages keeping_;
};

} // namespace im
