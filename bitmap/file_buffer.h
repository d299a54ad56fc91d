// SPDX-License-Identifier: GPL-3.0-or-later
// The temporary-file store of file-located bitmaps: one private temporary file "IMG-XXXXXXXX.tmp"
// sized to the whole picture, and row buffers mapped from it and written back on release.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace im {

class TImTemporaryFileStream;

class TImFileBuffer {
public:
    TImFileBuffer();
    ~TImFileBuffer();
    TImFileBuffer(const TImFileBuffer&) = delete;
    TImFileBuffer& operator=(const TImFileBuffer&) = delete;

    // Creates the temporary file with room for `size` bytes (the space is reserved where the
    // file system can, so later write-backs do not run out of disk). Closes any previous file
    // first. False when the file cannot be created or sized.
    [[nodiscard]] bool Create(std::int64_t size);
    // Releases every mapped buffer (writing back per its access) and deletes the file.
    void Close();
    bool IsOpen() const { return stream_ != nullptr; }
    std::int64_t Size() const { return size_; }
    // The name the file was created under (it is unlinked at once), or empty.
    std::string FileName() const;

    // A buffer of `length` bytes for the file range at `offset`, read from the file when
    // `access` has the read bit. Valid until released. nullptr when the range is outside the
    // file.
    std::uint8_t* Map(std::int64_t offset, std::int64_t length, std::uint8_t access);
    // Writes the buffer back when it was mapped with the write bit (and, when it was also read,
    // only if it changed), then lets it go.
    void Release(std::uint8_t* address);
    void ReleaseAll();

    // Copies the whole of `source` into this file in 1 MiB chunks (both already created with
    // the same size; mapped buffers of both are written back first). False on an I/O error.
    [[nodiscard]] bool CopyFrom(TImFileBuffer& source);

    // True once a write-back failed (the file system refused bytes): the picture is damaged.
    bool WriteFailed() const { return write_failed_; }

private:
    struct TMappedRange {
        std::int64_t offset = 0;
        std::int64_t length = 0;
        std::uint8_t access = 0;
        std::unique_ptr<std::uint8_t[]> buffer;
        // The bytes as read, for rows mapped to be read and written: a row that comes back
        // unchanged is not written, so a reading loop costs one read per row and nothing more.
        std::unique_ptr<std::uint8_t[]> shadow;
    };

    void WriteBack(TMappedRange& range);
    void FlushOverlapping(std::int64_t offset, std::int64_t length);

    std::unique_ptr<TImTemporaryFileStream> stream_;
    std::int64_t size_ = 0;
    std::vector<TMappedRange> mapped_;
    // One released buffer kept for the next Map of the same length, so a row loop reuses one
    // buffer instead of allocating per row.
    std::unique_ptr<std::uint8_t[]> spare_;
    std::unique_ptr<std::uint8_t[]> spare_shadow_;
    std::int64_t spare_length_ = 0;
    bool write_failed_ = false;
};

} // namespace im
