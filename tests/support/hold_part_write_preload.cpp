// SPDX-License-Identifier: GPL-3.0-or-later
// Preloaded (LD_PRELOAD) into the wizard under test to catch it in the middle of writing its
// document: ORVANDEL_TEST_HOLD_WRITE="<file>" lets the first write to a ".part" file (a document
// under its temporary name) through, then creates <file> and holds the thread there for good,
// so that a test waiting for <file> can kill the program with part of the document written
// and nothing under the document's name.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>

namespace {

std::atomic<bool> held = false;

template <class Function> Function* Real(const char* name) {
    return reinterpret_cast<Function*>(dlsym(RTLD_NEXT, name));
}

bool IsPartFile(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) { return false; }
    char path[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), path, sizeof path);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path) { return false; }
    const std::string name(path, static_cast<std::size_t>(length));
    return name.size() > 5 && name.compare(name.size() - 5, 5, ".part") == 0;
}

void HoldAfterFirstPartWrite(int fd, ssize_t written) {
    const char* signal_file = std::getenv("ORVANDEL_TEST_HOLD_WRITE");
    if (signal_file == nullptr || written <= 0 || held || !IsPartFile(fd) || held.exchange(true)) {
        return;
    }
    const int signal = ::open(signal_file, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (signal >= 0) { ::close(signal); }
    for (;;) {
        ::pause();
    }
}

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t count) {
    static auto* const real = Real<ssize_t(int, const void*, size_t)>("write");
    const ssize_t written = real(fd, data, count);
    HoldAfterFirstPartWrite(fd, written);
    return written;
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t count, off_t offset) {
    static auto* const real = Real<ssize_t(int, const void*, size_t, off_t)>("pwrite");
    const ssize_t written = real(fd, data, count, offset);
    HoldAfterFirstPartWrite(fd, written);
    return written;
}
