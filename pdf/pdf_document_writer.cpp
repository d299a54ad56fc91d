// SPDX-License-Identifier: GPL-3.0-or-later
#include "pdf/pdf_document_writer.h"

#include "bitmap/file_copy.h"
#include "jpeg/jpeg_file_info.h"
#include "params/io_progress.h"
#include "pdf/pdf_text_layer.h"

#include <cstring>
#include <exception>
#include <string_view>
#include <utility>

namespace im {

namespace {

TImEncodedPage Wrap(TImPdfEncodedPage page) {
    TImEncodedPage encoded;
    // Without an image the result keeps its defaults and carries no record for SetText or
    // AppendPage to use.
    if (page.Image == nullptr) { return encoded; }
    encoded.Width = page.Width;
    encoded.Height = page.Height;
    encoded.Description = page.Description;
    encoded.Written = page.Written;
    // The length is read before the page, and its image with it, is moved into the record.
    encoded.DataBytes = page.Image->DataLength();
    auto record = std::make_unique<TImPdfEncodedPageRecord>();
    record->Page = std::move(page);
    encoded.Record = std::move(record);
    return encoded;
}

// One kept page: its record and, at the first use of a colour profile, the profile's record.
struct TKeptEntry {
    // The entry is zeroed, filled and restored as raw bytes of sizeof(TKeptEntry). Its fields and
    // layout are therefore exactly what keeping_ stores, and they must stay trivially copyable.
    TImPdfPageRecord Record;
    // This is filled only at a profile's first use; otherwise it stays zero from the memset in
    // KeepRecord.
    TImPdfProfileRecord Profile;
    // 0 for a page whose bytes are held in memory (the spill file refused them): it cannot be
    // recovered, nor any after it.
    std::uint8_t Kept = 1;
};

// The kind tag given to both Start and Resume.
constexpr std::string_view kKeptKind = "PDF ";

// Whether `length` bytes from `offset` lie in a file of `size` bytes.
bool Within(std::int64_t offset, std::int64_t length, std::int64_t size) {
    // The comparison is written as length <= size - offset so that no sum can overflow, and offset
    // <= size keeps that difference non-negative. Offset 100 and length 50 in 120 bytes fail,
    // because 50 > 20.
    return offset >= 0 && length >= 0 && offset <= size && length <= size - offset;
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
        // With no open document End returns at once; otherwise it finishes the file and may throw.
        End();
    } catch (...) {
        // A destructor cannot report; End has removed the cut-off file.
    }
}

void TImPdfDocumentWriter::Begin(const std::string& file_name,
                                 const TImDocumentSettings& settings) {
    // A document still open is finished and written before the new one starts.
    End();
    file_.Create(file_name);
    // params_ carries the settings that PdfRegisterPage and PdfEndDocument read.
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
    // The placement and the compression are set here, as the encoder takes neither.
    page.Placement = placement;
    page.Written = TImCompression::Jpeg;
    return Wrap(std::move(page));
}

TImEncodedPage
TImPdfDocumentWriter::EncodeJpegFilePage(const std::vector<std::uint8_t>& head,
                                         const TImJpegFrame& frame, const TImFileBytes& source,
                                         std::optional<TImPagePlacement> placement) const {
    if (keeping_.IsKeeping()) {
        // A kept page is resumed by another run, perhaps after the file has been moved or
        // changed: it keeps the bytes themselves. A file that no longer gives them is left to
        // the reference, which End reports.
        std::optional<std::vector<std::uint8_t>> bytes =
            ReadUnchangedFileBytes(source.FileName, source.Offset, source.Length, source.Identity);
        if (bytes) { return EncodeJpegPage(std::move(*bytes), frame, placement); }
    }
    // Otherwise the page holds its head bytes and a reference to the source range and its identity
    // instead of the image bytes.
    TImPdfEncodedPage page = EncodePdfJpegFileReference(
        head, FileInfoOf(frame), {source.FileName, source.Offset, source.Length, source.Identity});
    page.Placement = placement;
    page.Written = TImCompression::Jpeg;
    return Wrap(std::move(page));
}

void TImPdfDocumentWriter::SetText(TImEncodedPage& page, const TImTextLayer& layer) const {
    if (!page.IsPage()) { return; }
    // The cast holds only for records made by this writer's Wrap; a text layer set earlier is
    // replaced.
    static_cast<TImPdfEncodedPageRecord&>(*page.Record).Page.Text = PdfTextLayerOperators(layer);
}

void TImPdfDocumentWriter::AppendPage(TImEncodedPage page) {
    // With no open document or no page the call does nothing, and appended_ stays the same.
    if (output_ == nullptr || !page.IsPage()) { return; }
    TImPdfPageRecord record;
    try {
        PdfRegisterPage(*output_,
                        std::move(static_cast<TImPdfEncodedPageRecord&>(*page.Record).Page),
                        params_, &record);
    } catch (const EImFileError&) {
        // The image stays in the document unused: a resumed document must number it too.
        KeepRecord(record);
        throw;
    }
    // appended_ counts only pages registered without an error, although a failed one is still
    // kept.
    KeepRecord(record);
    ++appended_;
}

void TImPdfDocumentWriter::KeepRecord(const TImPdfPageRecord& record) {
    if (!keeping_.IsKeeping()) { return; }
    TKeptEntry entry;
    // Zeroing the whole entry, padding included, makes the kept bytes deterministic and leaves
    // Profile zero when no profile is first used.
    std::memset(static_cast<void*>(&entry), 0, sizeof entry);
    entry.Record = record;
    // PdfRegisterPage has just pushed this page's record, so it is the last in Pages.
    const std::size_t index = output_->Pages.Size() - 1;
    const bool profile_held =
        record.FirstUseOfProfile &&
        output_->UnspilledProfiles.contains(static_cast<std::size_t>(record.Profile));
    // The entry cannot be resumed when its image data, its text or its newly used profile stayed
    // in memory instead of the spill.
    entry.Kept = record.Unspilled || output_->UnspilledText.contains(index) || profile_held ? 0 : 1;
    if (record.FirstUseOfProfile) {
        entry.Profile = output_->Profiles[static_cast<std::size_t>(record.Profile)];
    }
    keeping_.Add(&entry, output_->Spill);
}

void TImPdfDocumentWriter::KeepPages(const std::string& folder) {
    if (output_ == nullptr) { return; }
    keeping_.Start(folder, kKeptKind, sizeof(TKeptEntry), output_->Spill);
}

bool TImPdfDocumentWriter::Restore(const std::vector<std::uint8_t>& bytes) {
    TKeptEntry entry;
    // bytes must hold at least sizeof(TKeptEntry) bytes; keeping_.Resume is given that size.
    std::memcpy(static_cast<void*>(&entry), bytes.data(), sizeof entry);
    const TImPdfPageRecord& record = entry.Record;
    const std::int64_t size = output_->Spill.Size();
    PdfOutput& output = *output_;
    // An entry is restored only when it was fully spilled and every range it names lies within the
    // spill as it is now. A file reference needs its name range; an embedded image needs its data
    // range.
    const bool in_spill =
        entry.Kept == 1 && Within(record.HeadOffset, record.HeadLength, size) &&
        Within(record.TextOffset, record.TextLength, size) &&
        (record.InSourceFile ? Within(record.NameOffset, record.NameLength, size)
                             : Within(record.DataOffset, record.DataLength, size));
    if (!in_spill) { return false; }
    if (record.FirstUseOfProfile) {
        const TImPdfProfileRecord& profile = entry.Profile;
        // A first-used profile must be the next in the list and take the next object number,
        // exactly as when it was written; otherwise restoring stops here.
        if (static_cast<std::size_t>(record.Profile) != output.Profiles.size() ||
            profile.Number != output.NextNumber ||
            !Within(profile.DataOffset, profile.DataLength, size)) {
            return false;
        }
        output.Profiles.push_back(profile);
        ++output.NextNumber;
    } else if (record.Profile >= static_cast<std::int32_t>(output.Profiles.size())) {
        return false;
    }
    // An entry with a page takes 3 object numbers; one without, such as an image kept after a
    // failed registration, takes 1.
    output.NextNumber += record.HasPage ? 3 : 1;
    output.HasText = output.HasText || (record.HasPage && record.TextLength > 0);
    output.Pages.Push(record);
    // Only entries with a page count as appended, which matches AppendPage.
    appended_ += record.HasPage ? 1 : 0;
    return true;
}

std::size_t TImPdfDocumentWriter::Resume(const std::string& file_name,
                                         const TImDocumentSettings& settings,
                                         const std::string& folder) {
    Begin(file_name, settings);
    try {
        const std::vector<std::vector<std::uint8_t>> entries =
            keeping_.Resume(folder, kKeptKind, sizeof(TKeptEntry), "PDF", output_->Spill);
        std::size_t restored = 0;
        // Restoring stops at the first entry that fails, and later entries are dropped even if
        // they are whole, since object numbers and profile indices depend on the order.
        while (restored < entries.size() && Restore(entries[restored])) {
            ++restored;
        }
        // Only the restored prefix stays kept, so the next KeepRecord adds after it.
        keeping_.KeepFirst(restored);
    } catch (...) {
        // On any failure the new document is discarded and its file removed, and the kept entries
        // are closed rather than removed.
        keeping_.Close();
        output_.reset();
        appended_ = 0;
        file_.Remove();
        throw;
    }
    // The result counts restored entries that have a page.
    return appended_;
}

void TImPdfDocumentWriter::End() { EndWith(nullptr); }

void TImPdfDocumentWriter::End(const std::vector<TImArrangedPage>& pages) { EndWith(&pages); }

void TImPdfDocumentWriter::EndWith(const std::vector<TImArrangedPage>* pages) {
    // output_ is taken first, so a second End, or the destructor after a throwing End, returns at
    // once.
    std::unique_ptr<PdfOutput> output = std::move(output_);
    if (output == nullptr) { return; }
    appended_ = 0;
    try {
        // errno is cleared so that a value it holds afterwards comes from the writes below.
        errno = 0;
        // A short write leaves a cut-off document: say so instead of closing quietly.
        const bool written =
            pages != nullptr ? PdfEndDocument(std::move(output), file_.Stream(), params_, *pages)
                             : PdfEndDocument(std::move(output), file_.Stream(), params_);
        if (!written) { file_.RaiseWriteError(); }
    } catch (...) {
        // A failed finish removes the cut-off file, but only closes the kept entries.
        keeping_.Close();
        file_.Remove();
        throw;
    }
    file_.Close();
    // The kept entries are removed only after the file was written and closed.
    keeping_.Remove();
}

void TImPdfDocumentWriter::Abort() noexcept {
    // No trailer is written: the document is dropped along with its kept entries and its file.
    output_.reset();
    appended_ = 0;
    keeping_.Remove();
    file_.Remove();
}

} // namespace im
