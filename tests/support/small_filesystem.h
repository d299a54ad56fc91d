// SPDX-License-Identifier: GPL-3.0-or-later
// A small tmpfs mounted for one test, for real disk-full and read-only faults: writes beyond its
// size fail with ENOSPC, and a read-only mount refuses every new file, also to root (for whom
// folder permissions mean nothing). Mounting needs root (CAP_SYS_ADMIN); tests skip when the
// mount is refused, and fail in CI, which runs as root.
#pragma once

#include "tests/support/test_support.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace im::test {

class TSmallFilesystem {
public:
    struct TOptions {
        std::int64_t Size = 256 * 1024;
        bool ReadOnly = false;
        // Fill every byte with one file ("filler") right after mounting.
        bool Full = false;
    };
    TSmallFilesystem() : TSmallFilesystem(TOptions{}) {}
    explicit TSmallFilesystem(const TOptions& options);
    ~TSmallFilesystem();
    TSmallFilesystem(const TSmallFilesystem&) = delete;
    TSmallFilesystem& operator=(const TSmallFilesystem&) = delete;

    bool Mounted() const { return mounted_; }
    // Why the mount failed, for the skip message.
    const std::string& Error() const { return error_; }
    const std::filesystem::path& Path() const { return folder_.Path(); }
    std::string File(const std::string& name) const { return folder_.File(name); }
    // The names in the mounted folder (the filler excluded), sorted.
    std::vector<std::string> Entries() const;

private:
    TTempDir folder_;
    bool mounted_ = false;
    std::string error_;
};

} // namespace im::test

// Skips the current test when the file system could not be mounted.
#define ORVANDEL_REQUIRE_MOUNT(fs)                                                                 \
    if (!(fs).Mounted()) { ORVANDEL_SKIP("cannot mount a tmpfs here: " + (fs).Error()); }
