// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/output_file.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace im {

namespace {

// Paths the signal handler removes: fixed storage, so the handler only reads memory and calls
// unlink(2) and _exit(2), both async-signal-safe.
constexpr int kCleanupSlots = 8;
struct TCleanupSlot {
    std::atomic<bool> used{false};
    std::array<char, PATH_MAX> path{};
};
std::array<TCleanupSlot, kCleanupSlots> cleanup_slots;

extern "C" void RemoveAndExit(int signal_number) {
    for (TCleanupSlot& slot : cleanup_slots) {
        if (slot.used.load()) { ::unlink(slot.path.data()); }
    }
    ::_exit(128 + signal_number);
}

// Blocks the cleanup signals for the lifetime of the object, so a slot is never seen half
// written.
class TSignalBlock {
public:
    TSignalBlock() {
        sigset_t set;
        sigemptyset(&set);
        for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
            sigaddset(&set, signal_number);
        }
        ::sigprocmask(SIG_BLOCK, &set, &saved_);
    }
    ~TSignalBlock() { ::sigprocmask(SIG_SETMASK, &saved_, nullptr); }
    TSignalBlock(const TSignalBlock&) = delete;
    TSignalBlock& operator=(const TSignalBlock&) = delete;

private:
    sigset_t saved_;
};

std::string SystemText(int error) { return std::strerror(error); }

// The permission bits a newly created file gets under the current umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Flushes the folder entry of a rename to the disk; a failure here loses nothing already
// written, so it is not reported.
void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

} // namespace

void InstallInterruptCleanup() {
    struct sigaction action {};
    action.sa_handler = RemoveAndExit;
    sigemptyset(&action.sa_mask);
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&action.sa_mask, signal_number);
    }
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        ::sigaction(signal_number, &action, nullptr);
    }
}

int RegisterInterruptCleanup(const std::string& path) {
    if (path.size() >= PATH_MAX) { return -1; }
    TSignalBlock block;
    for (int i = 0; i < kCleanupSlots; ++i) {
        TCleanupSlot& slot = cleanup_slots[static_cast<std::size_t>(i)];
        if (!slot.used.load()) {
            std::memcpy(slot.path.data(), path.c_str(), path.size() + 1);
            slot.used.store(true);
            return i;
        }
    }
    return -1;
}

void UnregisterInterruptCleanup(int slot) {
    if (slot < 0 || slot >= kCleanupSlots) { return; }
    TSignalBlock block;
    cleanup_slots[static_cast<std::size_t>(slot)].used.store(false);
}

TImOutputFile::~TImOutputFile() { Discard(); }

bool TImOutputFile::Create(const std::string& target, bool replace, std::string& error) {
    target_ = target;
    replace_ = replace;
    struct stat status {};
    if (::stat(target.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
        direct_ = true;
        return true;
    }
    const std::filesystem::path path(target);
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    std::string name = folder + "/." + path.filename().string() + ".XXXXXX.part";
    // Reserve the name and register it before it exists, so an interrupt between the two
    // cannot leave it behind.
    int fd = -1;
    {
        TSignalBlock block;
        fd = ::mkostemps(name.data(), 5, O_CLOEXEC);
        if (fd >= 0) { cleanup_slot_ = RegisterInterruptCleanup(name); }
    }
    if (fd < 0) {
        system_error_ = errno;
        error = SystemText(errno);
        return false;
    }
    (void)::fchmod(fd, NewFileMode());
    ::close(fd);
    part_ = name;
    return true;
}

bool TImOutputFile::Commit(std::string& error) {
    if (direct_) { return true; }
    const int fd = ::open(part_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        system_error_ = errno;
        error = SystemText(errno);
        if (fd >= 0) { ::close(fd); }
        Discard();
        return false;
    }
    ::close(fd);
    int result = 0;
    if (replace_) {
        result = ::rename(part_.c_str(), target_.c_str());
    } else {
        // Never replace a file that appeared under the target's name while we wrote.
        result = ::renameat2(AT_FDCWD, part_.c_str(), AT_FDCWD, target_.c_str(), RENAME_NOREPLACE);
        if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
            result = ::link(part_.c_str(), target_.c_str());
            if (result == 0) { ::unlink(part_.c_str()); }
        }
    }
    if (result != 0) {
        system_error_ = errno;
        error = SystemText(errno);
        Discard();
        return false;
    }
    UnregisterInterruptCleanup(cleanup_slot_);
    cleanup_slot_ = -1;
    const std::filesystem::path path(target_);
    SyncFolder(path.has_parent_path() ? path.parent_path().string() : ".");
    part_.clear();
    return true;
}

void TImOutputFile::Discard() noexcept {
    if (!part_.empty()) {
        TSignalBlock block;
        ::unlink(part_.c_str());
        UnregisterInterruptCleanup(cleanup_slot_);
        cleanup_slot_ = -1;
        part_.clear();
    }
}

} // namespace im
