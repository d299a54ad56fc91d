// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/spill_file.h"

#include "bitmap/file_copy.h"

#include <cerrno>
#include <fcntl.h>

namespace im {

TImSpillFile::~TImSpillFile() = default;

std::int64_t TImSpillFile::Append(std::initializer_list<std::string_view> pieces) {
    std::int64_t length = 0;
    for (const std::string_view piece : pieces) {
        length += static_cast<std::int64_t>(piece.size());
    }
    std::int64_t offset = 0;
    {
        const std::lock_guard lock(mutex_);
        if (file_ == nullptr) {
            std::string error;
            std::string name;
            file_ = TImTemporaryFileStream::Create("imtemp", &error, &name);
            if (file_ == nullptr) { throw EImFileError("Unable to create " + name); }
        }
        offset = end_;
        end_ += length;
    }
    // The bytes go in outside the lock: appends of other threads write their own ranges.
    std::int64_t at = offset;
    for (const std::string_view piece : pieces) {
        const auto size = static_cast<std::int64_t>(piece.size());
        if (file_->WriteAt(at, piece.data(), size) != size) {
            const std::lock_guard lock(mutex_);
            // The last range given out goes back, so that a full disk leaves no bytes of
            // ours on it; a range followed by others stays unused until the file goes.
            if (end_ == offset + length) {
                end_ = offset;
                (void)file_->Truncate(offset);
            }
            return -1;
        }
        at += size;
    }
    return offset;
}

bool TImSpillFile::CopyTo(std::int64_t offset, std::int64_t length, TImStream& stream) const {
    if (length == 0) { return true; }
    if (file_ == nullptr) { return false; }
    // A spill file that gives back fewer bytes than it took fails the document. Into a file,
    // the bytes go inside the kernel.
    return CopyFileBytes(file_->Descriptor(), offset, length, stream) == length;
}

std::int64_t TImSpillFile::Size() const {
    const std::lock_guard lock(mutex_);
    return end_;
}

bool TImSpillFile::IsOpen() const {
    const std::lock_guard lock(mutex_);
    return file_ != nullptr;
}

void TImSpillFile::Keep(const std::string& path, bool existing) {
    const int flags = existing ? O_RDWR | O_CLOEXEC : O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC;
    TImFileDescriptor fd(::open(path.c_str(), flags, 0600));
    if (!fd.IsOpen()) {
        RaiseFileError(existing ? "Cannot open file" : "Cannot create file", path, errno);
    }
    auto file = std::make_unique<TImFileStream>(std::move(fd));
    const std::int64_t size = file->Size();
    const std::lock_guard lock(mutex_);
    file_ = std::move(file);
    end_ = size;
}

bool TImSpillFile::Sync() {
    const std::lock_guard lock(mutex_);
    return file_ == nullptr || file_->Sync();
}

} // namespace im
