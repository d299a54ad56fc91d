// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/streams.h"

#include "bitmap/global_settings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace im {

namespace {

// Function-local statics are built on first use, so callers from any static initialiser find them
// ready.
std::mutex& NameSourceMutex() {
    static std::mutex mutex;
    return mutex;
}

// Holds the source installed by SetTemporaryNameSource, if any.
TImRandomSource& NameSource() {
    static TImRandomSource source;
    return source;
}

std::uint32_t DrawNameNumber() {
    std::lock_guard lock(NameSourceMutex());
    // An installed source is used, reduced modulo 0x7FFFFFFF; otherwise a random_device-seeded
    // engine draws from the same range 0 .. 0x7FFFFFFE, so the number fits the eight hex digits of
    // a name.
    if (NameSource()) { return NameSource()() % 0x7FFFFFFFu; }
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<std::uint32_t>(0, 0x7FFFFFFEu)(engine);
}

// Documents reach the device in steps of this size as they are written (StartWritesEvery).
constexpr std::int64_t kWriteBehindStep = std::int64_t{8} << 20;

} // namespace

// If absolute fails it yields an empty path and the name is returned as given; otherwise "." and
// ".." segments are removed, e.g. "/a/./b/../c" becomes "/a/c".
std::string AbsolutePath(const std::string& file_name) {
    std::error_code ignored;
    const std::filesystem::path absolute = std::filesystem::absolute(file_name, ignored);
    return absolute.empty() ? file_name : absolute.lexically_normal().string();
}

// Message form: what, the quoted absolute path, then the system text, e.g. Cannot open file
// "/w/x.png". No such file or directory; the error number travels with the exception.
[[noreturn]] void RaiseFileError(const char* what, const std::string& file_name, int error) {
    throw EImFileError(
        std::string(what) + " \"" + AbsolutePath(file_name) + "\". " + std::strerror(error), error);
}

// --- TImMemoryStream -------------------------------------------------------------------------

namespace {

// Storage above this size is not kept for the next page: a page this large is rare, and the
// memory would stay with the thread.
constexpr std::size_t kLargestSpare = std::size_t{64} << 20;

// One spare buffer per thread, so no locking is needed.
std::vector<std::uint8_t>& Spare() {
    thread_local std::vector<std::uint8_t> spare;
    return spare;
}

} // namespace

// Leaves the thread with no spare; a buffer given back is always empty, so only its capacity is
// reused.
std::vector<std::uint8_t> TakeSpareBytes() { return std::exchange(Spare(), {}); }

void GiveSpareBytes(std::vector<std::uint8_t>&& bytes) {
    // Only a larger buffer up to 64 MiB replaces the spare, e.g. a 4 MiB one over a 1 MiB spare;
    // otherwise it is not taken and stays with the caller.
    if (bytes.capacity() <= Spare().capacity() || bytes.capacity() > kLargestSpare) { return; }
    bytes.clear();
    Spare() = std::move(bytes);
}

std::int64_t TImMemoryStream::Write(const void* data, std::int64_t count) {
    if (count <= 0) { return 0; }
    // Writing past the end after a Seek zero-fills the gap: at position 10 of 4 bytes, 2 bytes
    // make the size 12 with bytes 4..9 zero.
    const auto end = static_cast<std::size_t>(position_ + count);
    if (end > bytes_.size()) { bytes_.resize(end); }
    std::memcpy(bytes_.data() + position_, data, static_cast<std::size_t>(count));
    position_ += count;
    return count;
}

std::int64_t TImMemoryStream::Read(void* data, std::int64_t count) {
    // available is negative when the position lies past the end; the clamp then makes the read
    // return 0.
    const std::int64_t available = Size() - position_;
    const std::int64_t n = std::clamp<std::int64_t>(count, 0, std::max<std::int64_t>(0, available));
    if (n > 0) { std::memcpy(data, bytes_.data() + position_, static_cast<std::size_t>(n)); }
    position_ += n;
    return n;
}

bool TImMemoryStream::Seek(std::int64_t position) {
    // Any position from 0 up is accepted, even past the end.
    if (position < 0) { return false; }
    position_ = position;
    return true;
}

std::vector<std::uint8_t> TImMemoryStream::TakeBytes() {
    // Leaves the stream empty and at position 0.
    position_ = 0;
    return std::exchange(bytes_, {});
}

void TImMemoryStream::Clear() {
    // clear keeps the capacity for the next writes.
    bytes_.clear();
    position_ = 0;
}

// --- TImBufferedReadStream ------------------------------------------------------------------

TImBufferedReadStream::TImBufferedReadStream(TImStream& source, std::size_t buffer_size)
    : source_(source), buffer_(buffer_size), position_(source.Position()) {}

// A read-only stream: every write reports zero bytes taken.
std::int64_t TImBufferedReadStream::Write(const void*, std::int64_t) { return 0; }

std::int64_t TImBufferedReadStream::Read(void* data, std::int64_t count) {
    auto* out = static_cast<std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < count) {
        if (begin_ == end_) {
            // Large reads bypass the buffer.
            if (count - done >= static_cast<std::int64_t>(buffer_.size())) {
                const std::int64_t n = source_.Read(out + done, count - done);
                // A zero or negative read means end or error; the loop stops and returns the bytes
                // gathered so far.
                if (n <= 0) { break; }
                done += n;
                continue;
            }
            const std::int64_t n =
                source_.Read(buffer_.data(), static_cast<std::int64_t>(buffer_.size()));
            if (n <= 0) { break; }
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
        }
        const std::size_t n =
            std::min<std::size_t>(end_ - begin_, static_cast<std::size_t>(count - done));
        std::memcpy(out + done, buffer_.data() + begin_, n);
        begin_ += n;
        done += static_cast<std::int64_t>(n);
    }
    // position_ is the caller's view: the source stands ahead of it by the bytes still buffered.
    position_ += done;
    return done;
}

bool TImBufferedReadStream::Seek(std::int64_t position) {
    // Buffered bytes are dropped even when the seek fails, so none are served from the old place.
    begin_ = end_ = 0;
    if (!source_.Seek(position)) { return false; }
    position_ = position;
    return true;
}

// --- TImFileDescriptor -----------------------------------------------------------------------

TImFileDescriptor& TImFileDescriptor::operator=(TImFileDescriptor&& other) noexcept {
    // The check stops a self-move from closing the descriptor it would keep.
    if (this != &other) { Reset(other.Release()); }
    return *this;
}

// Hands the descriptor to the caller and leaves -1, so Reset never closes it here.
int TImFileDescriptor::Release() noexcept { return std::exchange(fd_, -1); }

void TImFileDescriptor::Reset(int fd) noexcept {
    // Only a valid descriptor (0 or more) is closed before the new one is held.
    if (fd_ >= 0) { ::close(fd_); }
    fd_ = fd;
}

// --- TImFileStream ---------------------------------------------------------------------------

std::int64_t TImFileStream::Write(const void* data, std::int64_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int64_t done = 0;
    // write may take fewer bytes than asked; the loop retries after EINTR and stops on any other
    // error or a zero result, returning a short count.
    while (done < count) {
        const ssize_t n = ::write(fd_.Get(), bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) { continue; }
        if (n <= 0) { break; }
        done += n;
    }
    // Partial writes count too, so write-behind follows the bytes that reached the file.
    CountWritten(done);
    return done;
}

void TImFileStream::CountWritten(std::int64_t count) {
    // A step of 0 or less leaves write-behind off.
    if (write_behind_step_ <= 0) { return; }
    unstarted_ += count;
    // E.g. with an 8 MiB step, writes of 3, 3 and 3 MiB reach 9 MiB on the third, which resets the
    // count and starts the device writes without waiting for them.
    if (unstarted_ < write_behind_step_) { return; }
    unstarted_ = 0;
    // The whole file: pages already on their way are skipped, so this costs only the new ones.
    (void)::sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::int64_t TImFileStream::Read(void* data, std::int64_t count) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::int64_t done = 0;
    // Loops until count bytes, end of file or an error other than EINTR; a short result means one
    // of the last two.
    while (done < count) {
        const ssize_t n = ::read(fd_.Get(), bytes + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) { continue; }
        if (n <= 0) { break; }
        done += n;
    }
    return done;
}

std::int64_t TImFileStream::WriteAt(std::int64_t offset, const void* data, std::int64_t count) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < count) {
        // pwrite leaves the file position alone, so threads writing their own ranges do not
        // disturb each other; these bytes do not count toward write-behind.
        const ssize_t n = ::pwrite(fd_.Get(), bytes + done, static_cast<std::size_t>(count - done),
                                   offset + done);
        if (n < 0 && errno == EINTR) { continue; }
        if (n <= 0) { break; }
        done += n;
    }
    return done;
}

std::int64_t TImFileStream::ReadAt(std::int64_t offset, void* data, std::int64_t count) {
    auto* bytes = static_cast<std::uint8_t*>(data);
    std::int64_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(fd_.Get(), bytes + done, static_cast<std::size_t>(count - done), offset + done);
        if (n < 0 && errno == EINTR) { continue; }
        if (n <= 0) { break; }
        done += n;
    }
    return done;
}

std::int64_t TImFileStream::Position() const {
    // An lseek failure is reported as position 0.
    const off_t position = ::lseek(fd_.Get(), 0, SEEK_CUR);
    return position < 0 ? 0 : position;
}

bool TImFileStream::Seek(std::int64_t position) {
    // True only when lseek lands exactly on the requested position.
    return position >= 0 && ::lseek(fd_.Get(), position, SEEK_SET) == position;
}

std::int64_t TImFileStream::Size() const {
    struct stat info {};
    // An fstat failure is reported as size 0.
    return ::fstat(fd_.Get(), &info) == 0 ? info.st_size : 0;
}

bool TImFileStream::Truncate(std::int64_t size) { return ::ftruncate(fd_.Get(), size) == 0; }

bool TImFileStream::Sync() { return ::fsync(fd_.Get()) == 0; }

// --- TImTemporaryFileStream ------------------------------------------------------------------

std::unique_ptr<TImTemporaryFileStream> TImTemporaryFileStream::Create(const std::string& prefix,
                                                                       std::string* error,
                                                                       std::string* failed_name) {
    const std::string folder = TemporaryFolder();
    // A bounded number of draws: a folder where every name is taken, or a name source that
    // keeps repeating itself, must end in failure rather than a hang.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        char digits[9];
        // The name is the prefix, a dash, eight hex digits and ".tmp", e.g. prefix "imtemp" and
        // number 0x1A2B give "imtemp-00001A2B.tmp".
        std::snprintf(digits, sizeof digits, "%08X", DrawNameNumber());
        std::string name = folder + prefix + "-" + digits + ".tmp";
        // O_EXCL makes the open fail when the name exists, so a file is never shared; 0600 limits
        // it to the owner.
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0) {
            // A taken name only costs a new draw; failed_name records the last name tried.
            if (errno == EEXIST) {
                if (failed_name != nullptr) { *failed_name = name; }
                continue;
            }
            // Any other error ends the search at once, reporting its text and the name.
            if (error != nullptr) { *error = std::strerror(errno); }
            if (failed_name != nullptr) { *failed_name = std::move(name); }
            return nullptr;
        }
        ::unlink(name.c_str());
        return std::unique_ptr<TImTemporaryFileStream>(
            new TImTemporaryFileStream(TImFileDescriptor(fd), std::move(name)));
    }
    // After 1000 taken names the error text is that of EEXIST, and failed_name holds the last name
    // tried.
    if (error != nullptr) { *error = std::strerror(EEXIST); }
    return nullptr;
}

TImRandomSource SetTemporaryNameSource(TImRandomSource source) {
    // Under the same mutex as DrawNameNumber; the previous source is returned so that the caller
    // can put it back.
    std::lock_guard lock(NameSourceMutex());
    return std::exchange(NameSource(), std::move(source));
}

// --- TImNamedFileStream -----------------------------------------------------------------------

std::unique_ptr<TImNamedFileStream> TImNamedFileStream::Create(const std::string& file_name) {
    // Not O_TRUNC: truncating a file, even an empty one, has ext4 write all its data out when it
    // is closed, a second time for a document that is synced anyway. Only a file with bytes in
    // it is cut.
    const int fd = ::open(file_name.c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0666);
    if (fd < 0) { RaiseFileError("Cannot create file", file_name, errno); }
    // Owned at once, so the descriptor is closed when the truncation below throws.
    TImFileDescriptor owned(fd);
    struct stat info {};
    // Only a regular file with bytes is cut, and not when fstat fails; a failed ftruncate raises
    // with its errno.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        ::ftruncate(fd, 0) != 0) {
        RaiseFileError("Cannot create file", file_name, errno);
    }
    std::unique_ptr<TImNamedFileStream> stream(new TImNamedFileStream(std::move(owned), file_name));
    // Starts device writes after every 8 MiB written.
    stream->StartWritesEvery(kWriteBehindStep);
    return stream;
}

std::unique_ptr<TImNamedFileStream> TImNamedFileStream::OpenRead(const std::string& file_name) {
    const int fd = ::open(file_name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) { RaiseFileError("Cannot open file", file_name, errno); }
    TImFileDescriptor owned(fd);
    // A folder opens for reading on this platform but has no bytes to give.
    struct stat info {};
    // Reported as EISDIR, so the message names the folder problem rather than a failure at the
    // first read.
    if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        RaiseFileError("Cannot open file", file_name, EISDIR);
    }
    return std::unique_ptr<TImNamedFileStream>(new TImNamedFileStream(std::move(owned), file_name));
}

} // namespace im
