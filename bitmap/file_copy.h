// SPDX-License-Identifier: GPL-3.0-or-later
// Moving bytes from one file into another without passing them through user space where the
// kernel can (copy_file_range), and the identity of a file, to tell whether it changed between
// two looks at it.
#pragma once

#include "bitmap/streams.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace im {

// Device, inode, size and modification time (nanoseconds): a file rewritten, replaced by
// another under the same name, cut or extended has another identity.
struct TImFileIdentity {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNs = 0;
    bool operator==(const TImFileIdentity&) const = default;
};

// The identity of the open file `fd`; nothing when fstat fails.
std::optional<TImFileIdentity> FileIdentity(int fd);

// The `length` bytes from `offset` of the file `file_name`, or nothing when the file cannot be
// opened, gives fewer bytes, or has or takes on another identity than `identity` meanwhile.
std::optional<std::vector<std::uint8_t>> ReadUnchangedFileBytes(const std::string& file_name,
                                                                std::int64_t offset,
                                                                std::int64_t length,
                                                                const TImFileIdentity& identity);

// Copies `length` bytes of the open file `fd` from `offset` to `target` at its position, and
// returns the bytes copied: fewer when the file ends first or `target` takes no more. A target
// that is a TImFileStream gets them through copy_file_range, inside the kernel; another stream,
// or a pair of file systems the call does not serve, through a 1 MiB buffer.
std::int64_t CopyFileBytes(int fd, std::int64_t offset, std::int64_t length, TImStream& target);

} // namespace im
