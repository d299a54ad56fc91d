// SPDX-License-Identifier: GPL-3.0-or-later
// The PostScript writer behind the document-writer interface: the header is written at Begin
// and every page is appended to the file as it arrives, its record (the encoded page) freed once
// its bytes are in the file.
#pragma once

#include "params/document_writer.h"
#include "params/io_params.h"
#include "ps/ps_writer.h"

#include <memory>

namespace im {

// A PostScript page's record: the encoded picture and what its page needs.
struct TImPsEncodedPageRecord final : TImEncodedPage::TRecord {
    TImPsEncodedPage Page;
};

class TImPsDocumentWriter : public TImDocumentWriter {
public:
    TImPsDocumentWriter() = default;
    TImPsDocumentWriter(const TImPsDocumentWriter&) = delete;
    TImPsDocumentWriter& operator=(const TImPsDocumentWriter&) = delete;
    ~TImPsDocumentWriter() override;

    TImDocumentKind Kind() const override { return TImDocumentKind::PostScript; }
    void Begin(const std::string& file_name, const TImDocumentSettings& settings) override;
    bool IsOpen() const override { return output_ != nullptr; }
    TImEncodedPage EncodePage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                              IOProgress& progress) const override;
    TImEncodedPage EncodeJpegPage(std::vector<std::uint8_t> jpeg, const TImJpegFrame& frame,
                                  std::optional<TImPagePlacement> placement) const override;
    // Reads the rest of the file's bytes now, when `head` does not hold them all.
    TImEncodedPage EncodeJpegFilePage(const std::vector<std::uint8_t>& head,
                                      const TImJpegFrame& frame, const TImFileBytes& source,
                                      std::optional<TImPagePlacement> placement) const override;
    void SetText(TImEncodedPage& page, const TImTextLayer& layer) const override;
    void AppendPage(TImEncodedPage page) override;
    void End() override;
    void Abort() noexcept override;

private:
    TImDocumentFile file_;
    std::unique_ptr<PsOutput> output_;
    // The record the writer's functions read the paper and the title from.
    TIOParams params_;
};

} // namespace im
