// SPDX-License-Identifier: GPL-3.0-or-later
#include "bitmap/kept_pages.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace im {

namespace {

constexpr std::string_view kMagic = "ORVKEPT1";
constexpr std::size_t kHeaderSize = 16; // magic, kind, entry size (4 bytes, little-endian)
constexpr std::size_t kSumSize = 8;

std::string SpillPath(const std::string& folder) { return folder + "/pages"; }
std::string IndexPath(const std::string& folder) { return folder + "/index"; }

// FNV-1a over the entry's bytes.
std::uint64_t CheckSum(const std::uint8_t* bytes, std::size_t count) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 0x100000001B3u;
    }
    return hash;
}

// Resume compares all 16 bytes, so another magic, kind or entry size means no pages are kept. A
// kind longer than 4 bytes is cut, and a shorter one is zero-padded.
std::vector<std::uint8_t> Header(std::string_view kind, std::size_t entry_size) {
    std::vector<std::uint8_t> header(kHeaderSize, 0);
    std::memcpy(header.data(), kMagic.data(), kMagic.size());
    std::memcpy(header.data() + 8, kind.data(), std::min<std::size_t>(kind.size(), 4));
    for (int i = 0; i < 4; ++i) {
        header[12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(entry_size >> (8 * i));
    }
    return header;
}

} // namespace

void TImKeptPages::Start(const std::string& folder, std::string_view kind, std::size_t entry_size,
                         TImSpillFile& spill) {
    spill.Keep(SpillPath(folder));
    const std::string path = IndexPath(folder);
    // O_EXCL makes Start fail when an index already exists in the folder, so an earlier kept set
    // is never overwritten.
    TImFileDescriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.IsOpen()) { RaiseFileError("Cannot create file", path, errno); }
    auto index = std::make_unique<TImFileStream>(std::move(fd));
    const std::vector<std::uint8_t> header = Header(kind, entry_size);
    // The header is synced at once, so it is on disk before the first entry.
    if (index->WriteAt(0, header.data(), kHeaderSize) != kHeaderSize || !index->Sync()) {
        RaiseFileError("Cannot write file", path, errno != 0 ? errno : EIO);
    }
    folder_ = folder;
    index_ = std::move(index);
    entry_size_ = entry_size;
    end_ = kHeaderSize;
}

std::vector<std::vector<std::uint8_t>>
TImKeptPages::Resume(const std::string& folder, std::string_view kind, std::size_t entry_size,
                     std::string_view what, TImSpillFile& spill) {
    const std::string path = IndexPath(folder);
    TImFileDescriptor fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    const auto none = [&] {
        throw EImFileError("No pages of a " + std::string(what) + " document are kept in \"" +
                           AbsolutePath(folder) + "\"");
    };
    if (!fd.IsOpen()) {
        // Only a missing index means nothing is kept. Other open errors are reported as such.
        if (errno == ENOENT) { none(); }
        RaiseFileError("Cannot open file", path, errno);
    }
    auto index = std::make_unique<TImFileStream>(std::move(fd));
    std::vector<std::uint8_t> header(kHeaderSize);
    if (index->ReadAt(0, header.data(), kHeaderSize) != kHeaderSize ||
        header != Header(kind, entry_size)) {
        none();
    }
    spill.Keep(SpillPath(folder), true);
    std::vector<std::vector<std::uint8_t>> entries;
    std::vector<std::uint8_t> entry(entry_size + kSumSize);
    const auto step = static_cast<std::int64_t>(entry.size());
    std::int64_t at = kHeaderSize;
    // Each record is entry_size bytes followed by an 8-byte sum. Reading stops at the first short
    // record or wrong sum, such as a record cut off when writing stopped midway.
    while (index->ReadAt(at, entry.data(), step) == step) {
        std::uint64_t sum = 0;
        // The sum is read in the machine's byte order, as Add writes it.
        std::memcpy(&sum, entry.data() + entry_size, kSumSize);
        if (sum != CheckSum(entry.data(), entry_size)) { break; }
        entries.emplace_back(entry.begin(),
                             entry.begin() + static_cast<std::ptrdiff_t>(entry_size));
        at += step;
    }
    folder_ = folder;
    index_ = std::move(index);
    entry_size_ = entry_size;
    // Truncating to the valid records drops a cut or damaged tail, so the next Add appends right
    // after them. With entry size 24, three valid records give end_ = 16 + 3 × 32 = 112.
    KeepFirst(entries.size());
    return entries;
}

void TImKeptPages::KeepFirst(std::size_t count) {
    if (index_ == nullptr) { return; }
    end_ = static_cast<std::int64_t>(kHeaderSize + count * (entry_size_ + kSumSize));
    if (!index_->Truncate(end_) || !index_->Sync()) {
        RaiseFileError("Cannot write file", IndexPath(folder_), errno != 0 ? errno : EIO);
    }
}

void TImKeptPages::Add(const void* entry, TImSpillFile& spill) {
    if (index_ == nullptr) { return; }
    // errno is cleared so a Sync that fails without setting it reports EIO, not a stale error.
    errno = 0;
    // The spill file is synced before its index entry is written, so an entry on disk never refers
    // to page data that is not on disk.
    if (!spill.Sync()) {
        RaiseFileError("Cannot write file", SpillPath(folder_), errno != 0 ? errno : EIO);
    }
    const auto* first = static_cast<const std::uint8_t*>(entry);
    std::vector<std::uint8_t> bytes(first, first + entry_size_);
    const std::uint64_t sum = CheckSum(bytes.data(), entry_size_);
    const auto* sum_bytes = reinterpret_cast<const std::uint8_t*>(&sum);
    bytes.insert(bytes.end(), sum_bytes, sum_bytes + kSumSize);
    const auto size = static_cast<std::int64_t>(bytes.size());
    // Entry and sum go in one write at end_, and end_ advances only after that write and the sync
    // both succeed.
    if (index_->WriteAt(end_, bytes.data(), size) != size || !index_->Sync()) {
        RaiseFileError("Cannot write file", IndexPath(folder_), errno != 0 ? errno : EIO);
    }
    end_ += size;
}

void TImKeptPages::Remove() noexcept {
    if (index_ == nullptr) { return; }
    // Unlink failures are ignored, since this method cannot throw.
    index_.reset();
    (void)::unlink(IndexPath(folder_).c_str());
    (void)::unlink(SpillPath(folder_).c_str());
}

// This closes the index but leaves both files on disk, so a later Resume finds the pages.
void TImKeptPages::Close() noexcept { index_.reset(); }

} // namespace im
