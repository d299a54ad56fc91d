// SPDX-License-Identifier: GPL-3.0-or-later
// The PostScript writer behind the document-writer interface: the header is written at Begin,
// every page appended is kept as a record in a spill file (its text and data there, a plain
// record in memory or in blocks in the same file), and End writes the pages in the order asked.
#pragma once

#include "bitmap/kept_pages.h"
#include "bitmap/spill_file.h"
#include "params/document_writer.h"
#include "params/io_params.h"
#include "ps/ps_writer.h"

#include <map>
#include <memory>

namespace im {

// A PostScript page's record: the encoded picture and what its page needs.
struct TImPsEncodedPageRecord final : TImEncodedPage::TRecord {
    TImPsEncodedPage Page;
};

// Where an appended page's bytes lie in the spill file and what its page needs.
struct TImPsPageRecord {
    std::int64_t Offset = 0; // the head, the data and the text, one after the other
    std::int64_t HeadLength = 0;
    std::int64_t DataLength = 0;
    std::int64_t TextLength = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool HasPlacement = false;
    TImPagePlacement Placement;
    // The spill file could not take the page (no temporary folder, a full disk): it is held in
    // TImPsKeptPages::Held, and Offset is -1.
    bool Held = false;
};

// The appended pages of an open document.
struct TImPsKeptPages {
    TImSpillFile Spill; // first, so that it goes last
    TImSpilledList<TImPsPageRecord> Records{Spill};
    // The pages the spill file could not take, by their index.
    std::map<std::size_t, TImPsEncodedPage> Held;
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
    // A page the spill file cannot take stays in memory; kept pages (KeepPages) do not hold it,
    // so a resumed document ends before it.
    void AppendPage(TImEncodedPage page) override;
    std::size_t AppendedCount() const override;
    void End() override;
    void End(const std::vector<TImArrangedPage>& pages) override;
    void Abort() noexcept override;
    void KeepPages(const std::string& folder) override;
    std::size_t Resume(const std::string& file_name, const TImDocumentSettings& settings,
                       const std::string& folder) override;

private:
    // The appended page `index` of `record` as it was encoded (a held page moves out); nothing
    // when the spill file fails.
    std::optional<TImPsEncodedPage> ReadPage(std::size_t index, const TImPsPageRecord& record);
    void WritePages(const std::vector<TImArrangedPage>& pages);

    TImDocumentFile file_;
    std::unique_ptr<PsOutput> output_;
    std::unique_ptr<TImPsKeptPages> kept_;
    TImKeptPages keeping_;
    // The record the writer's functions read the paper and the title from.
    TIOParams params_;
};

} // namespace im
