// SPDX-License-Identifier: GPL-3.0-or-later
#include "ps/ps_document_writer.h"

#include "jpeg/jpeg_file_info.h"
#include "params/io_progress.h"
#include "ps/ps_text_layer.h"

#include <fcntl.h>
#include <utility>

namespace im {

namespace {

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

// The `source` bytes of its file, or nothing when the file is no longer the one described.
std::optional<std::vector<std::uint8_t>> ReadFileBytes(const TImFileBytes& source) {
    TImFileStream file(TImFileDescriptor(::open(source.FileName.c_str(), O_RDONLY | O_CLOEXEC)));
    if (FileIdentity(file.Descriptor()) != source.Identity) { return std::nullopt; }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(source.Length));
    if (file.ReadAt(source.Offset, bytes.data(), source.Length) != source.Length ||
        FileIdentity(file.Descriptor()) != source.Identity) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

TImPsDocumentWriter::~TImPsDocumentWriter() {
    try {
        End();
    } catch (...) {
        // A destructor cannot report; End has removed the cut-off file.
    }
}

void TImPsDocumentWriter::Begin(const std::string& file_name, const TImDocumentSettings& settings) {
    End();
    file_.Create(file_name);
    params_.PsPaperWidth = settings.PaperWidth;
    params_.PsPaperHeight = settings.PaperHeight;
    params_.PsTitle = settings.Title;
    try {
        file_.RaiseWriteErrors<EImPsWriteError>(
            [&] { output_ = PsBeginDocument(file_.Stream(), params_, settings.PagesOwnPaper); });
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
    if (source.Offset == 0 && static_cast<std::int64_t>(head.size()) == source.Length) {
        return JpegPage(head, frame, placement);
    }
    const std::optional<std::vector<std::uint8_t>> bytes = ReadFileBytes(source);
    if (!bytes) { return {}; }
    return JpegPage(*bytes, frame, placement);
}

void TImPsDocumentWriter::SetText(TImEncodedPage& page, const TImTextLayer& layer) const {
    if (!page.IsPage()) { return; }
    TImPsEncodedPage& encoded = static_cast<TImPsEncodedPageRecord&>(*page.Record).Page;
    encoded.Text = PsTextLayerLines(layer, encoded.Width, encoded.Height);
}

void TImPsDocumentWriter::AppendPage(TImEncodedPage page) {
    if (output_ == nullptr || !page.IsPage()) { return; }
    file_.RaiseWriteErrors<EImPsWriteError>([&] {
        PsAppendPage(*output_, file_.Stream(),
                     static_cast<const TImPsEncodedPageRecord&>(*page.Record).Page, params_);
    });
}

void TImPsDocumentWriter::End() {
    std::unique_ptr<PsOutput> output = std::move(output_);
    if (output == nullptr) { return; }
    try {
        file_.RaiseWriteErrors<EImPsWriteError>(
            [&] { PsEndDocument(std::move(output), file_.Stream()); });
    } catch (...) {
        file_.Remove();
        throw;
    }
    file_.Close();
}

void TImPsDocumentWriter::Abort() noexcept {
    output_.reset();
    file_.Remove();
}

} // namespace im
