// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/small_filesystem.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace im::test {

namespace {

// The file FillUp creates when Full is set; Entries leaves it out.
constexpr char kFiller[] = "filler";

// Writes zeros into `path` until the file system refuses more.
void FillUp(const std::string& path) {
    // When the file cannot be created, the file system is left unfilled without any error.
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0600);
    if (fd < 0) { return; }
    const std::vector<char> zeros(4096, 0);
    // Short writes keep the loop going; it stops only at a refusal or an error.
    while (::write(fd, zeros.data(), zeros.size()) > 0) {}
    // The last partial block, byte by byte.
    while (::write(fd, zeros.data(), 1) == 1) {}
    ::close(fd);
}

} // namespace

TSmallFilesystem::TSmallFilesystem(const TOptions& options) {
    // Size is in bytes and goes straight into the tmpfs size option. Mode 0777 makes the mounted
    // folder writable to any user.
    const std::string data = "size=" + std::to_string(options.Size) + ",mode=0777";
    const std::string target = folder_.Path().string();
    if (::mount("orvandel-test", target.c_str(), "tmpfs", 0, data.c_str()) != 0) {
        error_ = std::strerror(errno);
        return;
    }
    mounted_ = true;
    // Filled before any remount, because a read-only mount refuses the filler too.
    if (options.Full) { FillUp(File(kFiller)); }
    if (options.ReadOnly &&
        ::mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        error_ = std::strerror(errno);
        ::umount2(target.c_str(), MNT_DETACH);
        mounted_ = false;
    }
}

TSmallFilesystem::~TSmallFilesystem() {
    // Runs before folder_ is destroyed, so the tmpfs is gone before its folder is removed.
    // MNT_DETACH lets the unmount proceed even while files are still open.
    if (mounted_) { ::umount2(folder_.Path().c_str(), MNT_DETACH); }
}

std::vector<std::string> TSmallFilesystem::Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_.Path())) {
        const std::string name = entry.path().filename().string();
        if (name != kFiller) { names.push_back(name); }
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace im::test
