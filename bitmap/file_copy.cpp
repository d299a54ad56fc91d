// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/file_copy.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace im {

namespace {

constexpr std::int64_t kBufferSize = std::int64_t{1} << 20;
// copy_file_range is asked for at most 1 GiB per call, so a larger length takes several calls.
constexpr std::int64_t kKernelChunk = std::int64_t{1} << 30;

// Errors after which the buffer does what copy_file_range cannot: file systems or file kinds it
// does not serve, kernels without it.
bool KernelCannotCopy(int error) {
    return error == EXDEV || error == ENOSYS || error == EINVAL || error == EOPNOTSUPP ||
           error == EBADF || error == ETXTBSY;
}

} // namespace

std::optional<TImFileIdentity> FileIdentity(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) { return std::nullopt; }
    // The modification time is folded into nanoseconds as seconds × 1 000 000 000 plus the
    // nanosecond part.
    return TImFileIdentity{static_cast<std::uint64_t>(info.st_dev),
                           static_cast<std::uint64_t>(info.st_ino),
                           static_cast<std::int64_t>(info.st_size),
                           static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                               static_cast<std::int64_t>(info.st_mtim.tv_nsec)};
}

std::optional<std::vector<std::uint8_t>> ReadUnchangedFileBytes(const std::string& file_name,
                                                                std::int64_t offset,
                                                                std::int64_t length,
                                                                const TImFileIdentity& identity) {
    TImFileStream file(TImFileDescriptor(::open(file_name.c_str(), O_RDONLY | O_CLOEXEC)));
    // A failed open leaves no descriptor, so fstat fails and the empty result compares unequal,
    // and nothing is returned.
    if (FileIdentity(file.Descriptor()) != identity) { return std::nullopt; }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    // The second identity check catches a change made while the bytes were being read.
    if (file.ReadAt(offset, bytes.data(), length) != length ||
        FileIdentity(file.Descriptor()) != identity) {
        return std::nullopt;
    }
    return bytes;
}

std::int64_t CopyFileBytes(int fd, std::int64_t offset, std::int64_t length, TImStream& target) {
    std::int64_t done = 0;
    if (auto* file = dynamic_cast<TImFileStream*>(&target); file != nullptr) {
        while (done < length) {
            // This is a local offset for the source, so the source descriptor's own position never
            // moves while the target's advances.
            loff_t from = offset + done;
            const auto chunk = static_cast<std::size_t>(std::min(length - done, kKernelChunk));
            const ssize_t n = ::copy_file_range(fd, &from, file->Descriptor(), nullptr, chunk, 0);
            if (n < 0 && errno == EINTR) { continue; }
            // Breaking keeps done, so the buffer loop below resumes where the kernel stopped.
            if (n < 0 && KernelCannotCopy(errno)) { break; }
            // Zero means the source ended. Other errors end the copy with what was done so far.
            if (n <= 0) { return done; }
            done += n;
            file->CountWritten(n);
        }
    }
    std::vector<std::uint8_t> buffer;
    while (done < length) {
        const std::int64_t chunk = std::min(length - done, kBufferSize);
        // The buffer is allocated once at the first chunk's size, the largest any chunk reaches,
        // since the remaining length only shrinks: 300 KiB to copy takes a 300 KiB buffer.
        if (buffer.empty()) { buffer.resize(static_cast<std::size_t>(chunk)); }
        const ssize_t n =
            ::pread(fd, buffer.data(), static_cast<std::size_t>(chunk), offset + done);
        if (n < 0 && errno == EINTR) { continue; }
        // A read that ends or fails, or a target refusing bytes, stops the copy with the count so
        // far.
        if (n <= 0 || !target.WriteAll(buffer.data(), n)) { break; }
        done += n;
    }
    return done;
}

} // namespace im
