// SPDX-License-Identifier: GPL-3.0-or-later
#include "ps/ps_document_writer.h"

#include "bitmap/file_copy.h"
#include "jpeg/jpeg_file_info.h"
#include "params/io_progress.h"
#include "ps/ps_text_layer.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

namespace im {

namespace {

// Moves a PostScript page into the generic encoded page. An invalid page gives a default result
// with no Record. For a valid page, the size, description, compression and data length are read
// before the page is moved into the record, because the page's fields are gone after the move.
TImEncodedPage Wrap(TImPsEncodedPage page) {
    TImEncodedPage encoded;
    if (!page.Valid) { return encoded; }
    encoded.Width = page.Width;
    encoded.Height = page.Height;
    encoded.Description = page.Description;
    encoded.Written = page.Compression;
    encoded.DataBytes = static_cast<std::int64_t>(page.Data.size());
    auto record = std::make_unique<TImPsEncodedPageRecord>();
    record->Page = std::move(page);
    encoded.Record = std::move(record);
    return encoded;
}

// Builds the JPEG info from only the frame's width, height and component count, so the bytes are
// carried unchanged. The caller's placement and the Jpeg compression are then stamped on the page
// before wrapping.
TImEncodedPage JpegPage(const std::vector<std::uint8_t>& jpeg, const TImJpegFrame& frame,
                        std::optional<TImPagePlacement> placement) {
    TImJpegFileInfo info;
    info.Width = frame.Width;
    info.Height = frame.Height;
    info.Components = frame.Components;
    TImPsEncodedPage page = EncodePsJpegFilePage(jpeg, info);
    page.Placement = placement;
    page.Compression = TImCompression::Jpeg;
    return Wrap(std::move(page));
}

// The kind tag given with the record size both to KeepPages and to Resume.
constexpr std::string_view kKeptKind = "PS  ";

} // namespace

// Ending writes every appended page in appended order. Any failure is swallowed here.
TImPsDocumentWriter::~TImPsDocumentWriter() {
    try {
        End();
    } catch (...) {
        // A destructor cannot report; End has removed the cut-off file.
    }
}

// Any open document is ended, which writes it, before a new file is created. kept_ is made only
// after PsBeginDocument succeeds. A failure removes the created file and rethrows.
void TImPsDocumentWriter::Begin(const std::string& file_name, const TImDocumentSettings& settings) {
    End();
    file_.Create(file_name);
    params_.PsPaperWidth = settings.PaperWidth;
    params_.PsPaperHeight = settings.PaperHeight;
    params_.PsTitle = settings.Title;
    try {
        file_.RaiseWriteErrors<EImPsWriteError>(
            [&] { output_ = PsBeginDocument(file_.Stream(), params_, settings.PagesOwnPaper); });
        kept_ = std::make_unique<TImPsKeptPages>();
    } catch (...) {
        file_.Remove();
        throw;
    }
}

TImEncodedPage TImPsDocumentWriter::EncodePage(TImBitmap& bitmap, const TImPageEncoding& encoding,
                                               IOProgress& progress) const {
    return Wrap(EncodePsPage(bitmap, encoding, progress));
}

TImEncodedPage
TImPsDocumentWriter::EncodeJpegPage(std::vector<std::uint8_t> jpeg, const TImJpegFrame& frame,
                                    std::optional<TImPagePlacement> placement) const {
    return JpegPage(jpeg, frame, placement);
}

TImEncodedPage
TImPsDocumentWriter::EncodeJpegFilePage(const std::vector<std::uint8_t>& head,
                                        const TImJpegFrame& frame, const TImFileBytes& source,
                                        std::optional<TImPagePlacement> placement) const {
    // When the head already holds the whole file (offset 0, length equal), no second read is
    // needed. Otherwise the bytes are read again, checked against the file's identity. A file that
    // no longer matches gives an empty result, as an invalid page does in Wrap.
    if (source.Offset == 0 && static_cast<std::int64_t>(head.size()) == source.Length) {
        return JpegPage(head, frame, placement);
    }
    const std::optional<std::vector<std::uint8_t>> bytes =
        ReadUnchangedFileBytes(source.FileName, source.Offset, source.Length, source.Identity);
    if (!bytes) { return {}; }
    return JpegPage(*bytes, frame, placement);
}

// Pages without a record are left alone. The layer is turned into lines sized in the picture's
// pixels.
void TImPsDocumentWriter::SetText(TImEncodedPage& page, const TImTextLayer& layer) const {
    if (!page.IsPage()) { return; }
    TImPsEncodedPage& encoded = static_cast<TImPsEncodedPageRecord&>(*page.Record).Page;
    encoded.Text = PsTextLayerLines(layer, encoded.Width, encoded.Height);
}

// Ignores pages arriving with no open document or with no page. Head, data and text go to the
// spill file in one append, so the record needs only one offset and three lengths to find them
// again.
void TImPsDocumentWriter::AppendPage(TImEncodedPage page) {
    if (output_ == nullptr || !page.IsPage()) { return; }
    const TImPsEncodedPage& encoded = static_cast<const TImPsEncodedPageRecord&>(*page.Record).Page;
    TImPsPageRecord record;
    // The index entry is the record's bytes: no stray bytes between its fields.
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.HeadLength = static_cast<std::int64_t>(encoded.Head.size());
    record.DataLength = static_cast<std::int64_t>(encoded.Data.size());
    record.TextLength = static_cast<std::int64_t>(encoded.Text.size());
    record.Width = encoded.Width;
    record.Height = encoded.Height;
    record.HasPlacement = encoded.Placement.has_value();
    record.Placement = encoded.Placement.value_or(TImPagePlacement{});
    const auto bytes = [](const std::vector<std::uint8_t>& data) {
        return std::string_view(reinterpret_cast<const char*>(data.data()), data.size());
    };
    try {
        record.Offset =
            kept_->Spill.Append({bytes(encoded.Head), bytes(encoded.Data), encoded.Text});
    } catch (const EImFileError&) { record.Offset = -1; }
    // A page the spill file could not take is held in memory, keyed by Records.Size() before the
    // push, so the key equals the record's index. For example, with 2 records present, it goes to
    // Held[2] and its record becomes Records[2].
    if (record.Offset < 0) {
        record.Held = true;
        kept_->Held[kept_->Records.Size()] =
            std::move(static_cast<TImPsEncodedPageRecord&>(*page.Record).Page);
    }
    keeping_.Add(&record, kept_->Spill);
    kept_->Records.Push(record);
}

// Without an open document, nothing is kept.
void TImPsDocumentWriter::KeepPages(const std::string& folder) {
    if (output_ == nullptr) { return; }
    keeping_.Start(folder, kKeptKind, sizeof(TImPsPageRecord), kept_->Spill);
}

// Begins a fresh document, then rebuilds records from the kept entries. Restoring stops at the
// first entry that was held in memory, has a negative field, or runs past the spill file. For
// example, with a spill size of 1000, offset 900 and lengths totalling 150, 150 > 100, so it stops
// there. KeepFirst then keeps only the restored entries.
std::size_t TImPsDocumentWriter::Resume(const std::string& file_name,
                                        const TImDocumentSettings& settings,
                                        const std::string& folder) {
    Begin(file_name, settings);
    try {
        const std::vector<std::vector<std::uint8_t>> entries =
            keeping_.Resume(folder, kKeptKind, sizeof(TImPsPageRecord), "PostScript", kept_->Spill);
        const std::int64_t size = kept_->Spill.Size();
        std::size_t restored = 0;
        for (const std::vector<std::uint8_t>& entry : entries) {
            TImPsPageRecord record;
            std::memcpy(static_cast<void*>(&record), entry.data(), sizeof record);
            const std::int64_t length = record.HeadLength + record.DataLength + record.TextLength;
            if (record.Held || record.Offset < 0 || record.HeadLength < 0 ||
                record.DataLength < 0 || record.TextLength < 0 || length > size - record.Offset) {
                break;
            }
            kept_->Records.Push(record);
            ++restored;
        }
        // On failure the keeping is closed, not removed, and the document is aborted before
        // rethrowing.
        keeping_.KeepFirst(restored);
    } catch (...) {
        // The kept pages stay for another try.
        keeping_.Close();
        Abort();
        throw;
    }
    return kept_->Records.Size();
}

std::size_t TImPsDocumentWriter::AppendedCount() const {
    return kept_ != nullptr ? kept_->Records.Size() : 0;
}

// A held page is moved out of the map, so it can be read only once. Otherwise the head, data and
// text bytes are copied from the spill file and split at HeadLength and at HeadLength +
// DataLength. The result is nullopt when the copy fails.
std::optional<TImPsEncodedPage> TImPsDocumentWriter::ReadPage(std::size_t index,
                                                              const TImPsPageRecord& record) {
    if (record.Held) { return std::move(kept_->Held.at(index)); }
    TImMemoryStream bytes;
    bytes.Reserve(
        static_cast<std::size_t>(record.HeadLength + record.DataLength + record.TextLength));
    if (!kept_->Spill.CopyTo(record.Offset,
                             record.HeadLength + record.DataLength + record.TextLength, bytes)) {
        return std::nullopt;
    }
    const std::vector<std::uint8_t>& all = bytes.Bytes();
    const auto head_end = all.begin() + record.HeadLength;
    const auto data_end = head_end + record.DataLength;
    TImPsEncodedPage page;
    page.Valid = true;
    page.Width = record.Width;
    page.Height = record.Height;
    page.Head.assign(all.begin(), head_end);
    page.Data.assign(head_end, data_end);
    page.Text.assign(data_end, all.end());
    if (record.HasPlacement) { page.Placement = record.Placement; }
    return page;
}

// All records are loaded first; a failed walk raises a write error. CheckArrangement checks the
// arrangement against the record count. Each arranged page is then read by its appended index and
// written with its turn.
void TImPsDocumentWriter::WritePages(const std::vector<TImArrangedPage>& pages) {
    std::vector<TImPsPageRecord> records;
    records.reserve(kept_->Records.Size());
    if (!kept_->Records.ForEach([&records](const TImPsPageRecord& record) {
            records.push_back(record);
            return true;
        })) {
        file_.RaiseWriteError();
    }
    CheckArrangement(pages, records.size());
    for (const TImArrangedPage& arranged : pages) {
        // errno is reset before each read, so a value left by an earlier call is not taken for
        // this read's.
        errno = 0;
        const std::optional<TImPsEncodedPage> page =
            ReadPage(arranged.Appended, records[arranged.Appended]);
        if (!page) { file_.RaiseWriteError(); }
        file_.RaiseWriteErrors<EImPsWriteError>(
            [&] { PsAppendPage(*output_, file_.Stream(), *page, params_, arranged.Turn); });
    }
}

// Writes every appended page, in the order appended and unturned.
void TImPsDocumentWriter::End() { End(AppendedOrder(AppendedCount())); }

// output_ is moved out and kept_ reset before PsEndDocument, so a later End or the destructor does
// nothing. On any failure, all state is dropped, the kept pages stay for Resume, and the partly
// written file is removed. On success the file is closed and the kept pages are removed.
void TImPsDocumentWriter::End(const std::vector<TImArrangedPage>& pages) {
    if (output_ == nullptr) { return; }
    try {
        WritePages(pages);
        std::unique_ptr<PsOutput> output = std::move(output_);
        kept_.reset();
        file_.RaiseWriteErrors<EImPsWriteError>(
            [&] { PsEndDocument(std::move(output), file_.Stream()); });
    } catch (...) {
        output_.reset();
        kept_.reset();
        keeping_.Close();
        file_.Remove();
        throw;
    }
    file_.Close();
    keeping_.Remove();
}

// Writes nothing. It drops the document and removes both the kept pages and the file.
void TImPsDocumentWriter::Abort() noexcept {
    output_.reset();
    kept_.reset();
    keeping_.Remove();
    file_.Remove();
}

} // namespace im
