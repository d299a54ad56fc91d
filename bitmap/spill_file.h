// SPDX-License-Identifier: GPL-3.0-or-later
// Append-only temporary files that keep a document's pages out of memory until it is written.
#pragma once

#include "bitmap/streams.h"

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace im {

// The temporary file of one document into which its streams move, so that a document holds
// one descriptor whatever its number of pages. Append-only: every stream's bytes stay where
// they were put until the file goes with the object, and several threads may append at once.
// The file is "imtemp-XXXXXXXX.tmp" in the temporary folder, created with O_EXCL on the first
// append and removed from the folder at once, so that nothing remains however the run ends.
class TImSpillFile {
public:
    TImSpillFile() = default;
    TImSpillFile(const TImSpillFile&) = delete;
    TImSpillFile& operator=(const TImSpillFile&) = delete;
    ~TImSpillFile();

    // Appends the pieces one after the other and returns the offset of the first byte. Throws
    // EImFileError("Unable to create <name>") when the file cannot be created (the next append
    // tries again); returns -1 when the file took fewer bytes (full disk), in which case none
    // of them are kept.
    [[nodiscard]] std::int64_t Append(std::initializer_list<std::string_view> pieces);

    // Copies `length` bytes from `offset` to `stream`; false on a short read or write.
    [[nodiscard]] bool CopyTo(std::int64_t offset, std::int64_t length, TImStream& stream) const;

    // The bytes the file holds (failed appends at its end given back).
    std::int64_t Size() const;
    bool IsOpen() const;

    // Makes the file `path` instead of a temporary one, and leaves it there when the object
    // goes: a new file (it must not exist), or with `existing` the file such a run left, whose
    // bytes stay and are appended to. Before the first append only. Raises EImFileError
    // "Cannot create file ..." or "Cannot open file ...".
    void Keep(const std::string& path, bool existing = false);
    // Writes the file's bytes through to the disk; false when the system reports an error.
    [[nodiscard]] bool Sync();

private:
    mutable std::mutex mutex_;
    std::unique_ptr<TImFileStream> file_;
    std::int64_t end_ = 0;
};

// A list of plain records that grows without holding them all in memory: every full block of
// them moves to a spill file, and ForEach reads them back in order. A block the file cannot take
// (full disk, no file) stays in memory, so nothing is lost.
template <class T> class TImSpilledList {
    static_assert(std::is_trivially_copyable_v<T>);

public:
    explicit TImSpilledList(TImSpillFile& file) : file_(file) {}

    void Push(const T& item) {
        newest_.push_back(item);
        if (newest_.size() < kBlock) { return; }
        TBlock block;
        try {
            block.Offset = file_.Append({std::string_view(
                reinterpret_cast<const char*>(newest_.data()), newest_.size() * sizeof(T))});
        } catch (const EImFileError&) { block.Offset = -1; }
        if (block.Offset < 0) { block.Held = std::move(newest_); }
        blocks_.push_back(std::move(block));
        newest_ = {};
    }
    std::size_t Size() const { return blocks_.size() * kBlock + newest_.size(); }
    bool Empty() const { return Size() == 0; }

    // Calls `visit(item)` for every item in order until it returns false; false then, or when
    // a block cannot be read back.
    template <class Visit> bool ForEach(Visit visit) const {
        std::vector<T> buffer;
        for (const TBlock& block : blocks_) {
            const std::vector<T>* items = &block.Held;
            if (block.Offset >= 0) {
                TImMemoryStream read;
                read.Reserve(kBlock * sizeof(T));
                if (!file_.CopyTo(block.Offset, kBlock * sizeof(T), read)) { return false; }
                buffer.resize(kBlock);
                std::memcpy(buffer.data(), read.Bytes().data(), kBlock * sizeof(T));
                items = &buffer;
            }
            for (const T& item : *items) {
                if (!visit(item)) { return false; }
            }
        }
        for (const T& item : newest_) {
            if (!visit(item)) { return false; }
        }
        return true;
    }

private:
    static constexpr std::size_t kBlock = 4096;
    struct TBlock {
        std::int64_t Offset = -1; // in the file, or -1 when the items are held
        std::vector<T> Held;
    };
    TImSpillFile& file_;
    std::vector<TBlock> blocks_;
    std::vector<T> newest_;
};

} // namespace im
