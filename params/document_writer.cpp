// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/document_writer.h"

#include "params/io_params.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace im {

// PostScript fills only paper and title, so its Author, Subject and Keywords stay empty;
// PagesOwnPaper keeps its default for the caller to set.
TImDocumentSettings DocumentSettingsOf(const TIOParams& params, TImDocumentKind kind) {
    TImDocumentSettings settings;
    if (kind == TImDocumentKind::Pdf) {
        settings.PaperWidth = params.PdfPaperWidth;
        settings.PaperHeight = params.PdfPaperHeight;
        settings.Title = params.PdfTitle;
        settings.Author = params.PdfAuthor;
        settings.Subject = params.PdfSubject;
        settings.Keywords = params.PdfKeywords;
    } else {
        settings.PaperWidth = params.PsPaperWidth;
        settings.PaperHeight = params.PsPaperHeight;
        settings.Title = params.PsTitle;
    }
    return settings;
}

void TImDocumentFile::Create(const std::string& file_name) {
    Close();
    // Forgotten before creating, so that when Create raises, a later Remove deletes nothing.
    created_.reset();
    stream_ = TImNamedFileStream::Create(file_name);
    file_name_ = file_name;
    struct stat status {};
    // Only a regular file gets an identity: a device written in place leaves created_ empty, and
    // Remove never unlinks it.
    if (::fstat(stream_->Descriptor(), &status) == 0 && S_ISREG(status.st_mode)) {
        created_ = FileIdentity(stream_->Descriptor());
    }
}

void TImDocumentFile::Close() noexcept { stream_.reset(); }

void TImDocumentFile::Remove() noexcept {
    Close();
    if (!created_) { return; }
    // Only the file made here: not one that took its name since.
    struct stat status {};
    // Device and inode must both match the identity taken at creation before the name is unlinked.
    if (::stat(file_name_.c_str(), &status) == 0 &&
        static_cast<std::uint64_t>(status.st_dev) == created_->Device &&
        static_cast<std::uint64_t>(status.st_ino) == created_->Inode) {
        (void)::unlink(file_name_.c_str());
    }
    // Cleared so that a second Remove does nothing.
    created_.reset();
}

void TImDocumentFile::RaiseWriteError() const {
    // RaiseWriteErrors sets errno to 0 before writing, so a short write that set no errno reports
    // EIO.
    RaiseFileError("Cannot write file", file_name_, errno != 0 ? errno : EIO);
}

} // namespace im
