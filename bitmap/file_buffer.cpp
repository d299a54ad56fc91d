// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/file_buffer.h"

#include "bitmap/streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace im {

namespace {

constexpr std::int64_t kCopyChunk = 1'048'576;

} // namespace

TImFileBuffer::TImFileBuffer() = default;

TImFileBuffer::~TImFileBuffer() { Close(); }

bool TImFileBuffer::Create(std::int64_t size) {
    // Closing first means a failed Create leaves the object closed, with size 0, since the members
    // are set only at the end.
    Close();
    if (size < 0) { return false; }
    auto stream = TImTemporaryFileStream::Create("IMG");
    if (!stream) { return false; }
    // Reserve the blocks now: a sparse file would fail only later, when a row is written back
    // and the disk turns out to be full. File systems without fallocate get a plain size.
    if (size > 0) {
        const int result = ::posix_fallocate(stream->Descriptor(), 0, size);
        // posix_fallocate returns the error number instead of setting errno. EOPNOTSUPP and EINVAL
        // mean the call is not served here, and any other error, such as a full disk, fails the
        // Create.
        if (result != 0 && (result != EOPNOTSUPP && result != EINVAL)) { return false; }
        if (result != 0 && !stream->Truncate(size)) { return false; }
    }
    stream_ = std::move(stream);
    size_ = size;
    write_failed_ = false;
    return true;
}

void TImFileBuffer::Close() {
    ReleaseAll();
    stream_.reset();
    size_ = 0;
    spare_.reset();
    spare_shadow_.reset();
    spare_length_ = 0;
}

std::string TImFileBuffer::FileName() const { return stream_ ? stream_->FileName() : ""; }

void TImFileBuffer::WriteBack(TMappedRange& range) {
    // Bit 2 of access is the write bit, so read-only ranges are never written back.
    if ((range.access & 2) == 0 || !stream_) { return; }
    const auto length = static_cast<std::size_t>(range.length);
    if (range.shadow && std::memcmp(range.shadow.get(), range.buffer.get(), length) == 0) {
        return;
    }
    if (stream_->WriteAt(range.offset, range.buffer.get(), range.length) != range.length) {
        write_failed_ = true;
    }
    // Refreshing the shadow means a later write-back of the same unchanged buffer, as
    // FlushOverlapping followed by Release, writes nothing.
    if (range.shadow) { std::memcpy(range.shadow.get(), range.buffer.get(), length); }
}

void TImFileBuffer::FlushOverlapping(std::int64_t offset, std::int64_t length) {
    for (TMappedRange& range : mapped_) {
        // This is a half-open overlap test: a range at 100 of length 100 overlaps a request at 150
        // of length 10 (100 < 160 and 150 < 200), but not one at 200.
        if (range.offset < offset + length && offset < range.offset + range.length) {
            WriteBack(range);
        }
    }
}

std::uint8_t* TImFileBuffer::Map(std::int64_t offset, std::int64_t length, std::uint8_t access) {
    if (!stream_ || offset < 0 || length <= 0 || offset + length > size_) { return nullptr; }
    TMappedRange range;
    range.offset = offset;
    range.length = length;
    range.access = access;
    const auto bytes = static_cast<std::size_t>(length);
    // The spare is reused only for the same length. Without the read bit the buffer keeps whatever
    // bytes it held, and all of them are written on release when the write bit is set.
    if (spare_length_ != length) {
        spare_.reset();
        spare_shadow_.reset();
    }
    range.buffer =
        spare_ ? std::move(spare_) : std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
    if ((access & 1) != 0) {
        // A row still held elsewhere (the current row and a kept copy of it) may carry
        // unsaved changes: save them before reading.
        FlushOverlapping(offset, length);
        // A short read yields zeros rather than stale bytes of a reused spare.
        if (stream_->ReadAt(offset, range.buffer.get(), length) != length) {
            std::memset(range.buffer.get(), 0, bytes);
        }
        if ((access & 2) != 0) {
            range.shadow = spare_shadow_ ? std::move(spare_shadow_)
                                         : std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
            std::memcpy(range.shadow.get(), range.buffer.get(), bytes);
        }
    }
    std::uint8_t* address = range.buffer.get();
    // The returned address stays valid as mapped_ grows, because the bytes live in the
    // unique_ptr's array, not in the vector.
    mapped_.push_back(std::move(range));
    return address;
}

void TImFileBuffer::Release(std::uint8_t* address) {
    const auto found = std::find_if(mapped_.begin(), mapped_.end(), [&](const TMappedRange& r) {
        return r.buffer.get() == address;
    });
    if (found == mapped_.end()) { return; }
    WriteBack(*found);
    // The released buffer becomes the single spare, replacing any earlier one. A shadow of another
    // length is dropped.
    if (spare_length_ != found->length) { spare_shadow_.reset(); }
    spare_length_ = found->length;
    spare_ = std::move(found->buffer);
    if (found->shadow) { spare_shadow_ = std::move(found->shadow); }
    mapped_.erase(found);
}

void TImFileBuffer::ReleaseAll() {
    while (!mapped_.empty()) {
        Release(mapped_.back().buffer.get());
    }
}

bool TImFileBuffer::CopyFrom(TImFileBuffer& source) {
    if (!stream_ || !source.stream_ || source.size_ != size_) { return false; }
    for (TMappedRange& range : source.mapped_) {
        source.WriteBack(range);
    }
    // Every buffer of this file is released, and its address invalidated, before the copy
    // overwrites the file.
    ReleaseAll();
    auto chunk = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyChunk);
    for (std::int64_t offset = 0; offset < size_; offset += kCopyChunk) {
        const std::int64_t count = std::min(kCopyChunk, size_ - offset);
        if (source.stream_->ReadAt(offset, chunk.get(), count) != count ||
            stream_->WriteAt(offset, chunk.get(), count) != count) {
            // A failed read or write stops the copy and marks this file as damaged. Chunks already
            // written stay.
            write_failed_ = true;
            return false;
        }
    }
    return true;
}

} // namespace im
