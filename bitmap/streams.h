// SPDX-License-Identifier: GPL-3.0-or-later
// Byte streams shared by the bitmap store, the encoders and the document writers: growable
// memory, POSIX files, and temporary files that vanish when the stream object is destroyed.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace im {

// A file that cannot be created, opened or completely written. The message is the one shown
// to the user, e.g. "Cannot create file "/abs/out.pdf". No such file or directory";
// SystemError is the errno behind it, 0 when there was none. The one error the imaging layer
// raises: the streams below report by result, the document writers and the I/O component
// raise this.
class EImFileError : public std::runtime_error {
public:
    explicit EImFileError(const std::string& message, int system_error = 0)
        : std::runtime_error(message), system_error_(system_error) {}
    int SystemError() const { return system_error_; }

private:
    int system_error_ = 0;
};

// Raises EImFileError "<what> "<file_name as an absolute path>". <the system's text for error>":
// ("Cannot create file", "out.pdf", ENOENT) → Cannot create file "/home/a/out.pdf". No such file
// or directory.
[[noreturn]] void RaiseFileError(const char* what, const std::string& file_name, int error);

// `file_name` as an absolute path without "." and ".." parts (as it is, when there is none).
std::string AbsolutePath(const std::string& file_name);

// Write returns the number of bytes taken: fewer than asked is a short write (disk full, I/O
// error), which callers turn into their abort flag. Nothing here throws on I/O failure.
class TImStream {
public:
    virtual ~TImStream() = default;
    [[nodiscard]] virtual std::int64_t Write(const void* data, std::int64_t count) = 0;
    [[nodiscard]] virtual std::int64_t Read(void* data, std::int64_t count) = 0;
    virtual std::int64_t Position() const = 0;
    [[nodiscard]] virtual bool Seek(std::int64_t position) = 0;
    virtual std::int64_t Size() const = 0;

    // True when every byte was taken.
    [[nodiscard]] bool WriteAll(const void* data, std::int64_t count) {
        return Write(data, count) == count;
    }
    [[nodiscard]] bool WriteText(std::string_view text) {
        return WriteAll(text.data(), static_cast<std::int64_t>(text.size()));
    }
};

class TImMemoryStream final : public TImStream {
public:
    TImMemoryStream() = default;
    // Writes into `storage`'s memory (its bytes are dropped, its capacity used).
    explicit TImMemoryStream(std::vector<std::uint8_t> storage) : bytes_(std::move(storage)) {
        bytes_.clear();
    }
    [[nodiscard]] std::int64_t Write(const void* data, std::int64_t count) override;
    [[nodiscard]] std::int64_t Read(void* data, std::int64_t count) override;
    std::int64_t Position() const override { return position_; }
    [[nodiscard]] bool Seek(std::int64_t position) override;
    std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t> TakeBytes();
    void Clear();
    void Reserve(std::size_t bytes) { bytes_.reserve(bytes); }

private:
    std::vector<std::uint8_t> bytes_;
    std::int64_t position_ = 0;
};

// The calling thread's spare byte storage: the largest page data the thread let go of, kept so
// that the next page's stream grows into memory already in place. A page's data are megabytes,
// which the C library maps from the system and gives back on every free, so without it each
// page faults its stream in again, 4 KiB at a time.
std::vector<std::uint8_t> TakeSpareBytes();             // empty, with the kept capacity (or none)
void GiveSpareBytes(std::vector<std::uint8_t>&& bytes); // kept when larger than the spare

// Owns one POSIX file descriptor.
class TImFileDescriptor {
public:
    TImFileDescriptor() = default;
    explicit TImFileDescriptor(int fd) noexcept : fd_(fd) {}
    TImFileDescriptor(TImFileDescriptor&& other) noexcept : fd_(other.Release()) {}
    TImFileDescriptor& operator=(TImFileDescriptor&& other) noexcept;
    TImFileDescriptor(const TImFileDescriptor&) = delete;
    TImFileDescriptor& operator=(const TImFileDescriptor&) = delete;
    ~TImFileDescriptor() { Reset(); }

    int Get() const { return fd_; }
    bool IsOpen() const { return fd_ >= 0; }
    int Release() noexcept;
    void Reset(int fd = -1) noexcept;

private:
    int fd_ = -1;
};

// A stream over an open file descriptor, unbuffered: each Write is one or more write(2) calls.
class TImFileStream : public TImStream {
public:
    explicit TImFileStream(TImFileDescriptor fd) : fd_(std::move(fd)) {}
    [[nodiscard]] std::int64_t Write(const void* data, std::int64_t count) override;
    [[nodiscard]] std::int64_t Read(void* data, std::int64_t count) override;
    std::int64_t Position() const override;
    [[nodiscard]] bool Seek(std::int64_t position) override;
    std::int64_t Size() const override;

    // Positional access that leaves the stream position alone.
    [[nodiscard]] std::int64_t WriteAt(std::int64_t offset, const void* data, std::int64_t count);
    [[nodiscard]] std::int64_t ReadAt(std::int64_t offset, void* data, std::int64_t count);
    [[nodiscard]] bool Truncate(std::int64_t size);
    // Forces written data to the device; false when the kernel reports an error (full disk on
    // network file systems, I/O error).
    [[nodiscard]] bool Sync();
    int Descriptor() const { return fd_.Get(); }

    // Has the kernel start writing the file's data to the device every `step` bytes written
    // (0, the default: never), so that the device works while the program goes on and a final
    // Sync waits only for the last part. Only a hint: errors surface at Sync.
    void StartWritesEvery(std::int64_t step) { write_behind_step_ = step; }
    // Counts `count` bytes that reached the file other than through Write (copy_file_range).
    void CountWritten(std::int64_t count);

protected:
    TImFileDescriptor fd_;

private:
    std::int64_t write_behind_step_ = 0;
    std::int64_t unstarted_ = 0; // bytes written since the last start
};

// The output and input file stream of a named file. Create replaces an existing file's bytes
// (callers choose a unique name first); OpenRead opens for reading. Both raise EImFileError with
// the absolute path and the system's text.
class TImNamedFileStream final : public TImFileStream {
public:
    static std::unique_ptr<TImNamedFileStream> Create(const std::string& file_name);
    static std::unique_ptr<TImNamedFileStream> OpenRead(const std::string& file_name);
    const std::string& FileName() const { return file_name_; }

private:
    TImNamedFileStream(TImFileDescriptor fd, std::string name)
        : TImFileStream(std::move(fd)), file_name_(std::move(name)) {}
    std::string file_name_;
};

// Reads another stream through a read-ahead buffer (loads read files through 64 KiB blocks).
// Seeking drops the buffer; writing is not supported (returns 0).
class TImBufferedReadStream final : public TImStream {
public:
    explicit TImBufferedReadStream(TImStream& source, std::size_t buffer_size = 65536);
    [[nodiscard]] std::int64_t Write(const void* data, std::int64_t count) override;
    [[nodiscard]] std::int64_t Read(void* data, std::int64_t count) override;
    std::int64_t Position() const override { return position_; }
    [[nodiscard]] bool Seek(std::int64_t position) override;
    std::int64_t Size() const override { return source_.Size(); }

private:
    TImStream& source_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0; // next unread byte of buffer_
    std::size_t end_ = 0;   // one past the last valid byte of buffer_
    std::int64_t position_ = 0;
};

// A private temporary file named "<prefix>-XXXXXXXX.tmp" (8 upper-case hex digits of a random
// number below 2^31 - 1) in the temporary folder, created exclusively with owner-only
// permissions and unlinked at once, so it is gone when the stream is destroyed and also when
// the process dies first.
class TImTemporaryFileStream final : public TImFileStream {
public:
    // nullptr when the file cannot be created; `error` then holds the system's text and
    // `failed_name` the last name tried (for messages naming the file).
    static std::unique_ptr<TImTemporaryFileStream> Create(const std::string& prefix,
                                                          std::string* error = nullptr,
                                                          std::string* failed_name = nullptr);
    // The name the file had when it was created (it no longer exists in the folder).
    const std::string& FileName() const { return file_name_; }

private:
    TImTemporaryFileStream(TImFileDescriptor fd, std::string name)
        : TImFileStream(std::move(fd)), file_name_(std::move(name)) {}
    std::string file_name_;
};

// The source of the random numbers in temporary file names; tests replace it to force name
// collisions. Returns the previous source. An empty function restores the default.
using TImRandomSource = std::function<std::uint32_t()>;
TImRandomSource SetTemporaryNameSource(TImRandomSource source);

} // namespace im
