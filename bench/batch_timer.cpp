// SPDX-License-Identifier: GPL-3.0-or-later
// Runs one command and records what it cost: wall time, user and system CPU time and peak
// resident set size, taken from wait4() for the command and every child it waited for.
//
//   batch_timer RESULT_FILE COMMAND [ARGUMENT...]
//
// Writes one line "WALL_S USER_S SYS_S PEAK_RSS_KIB STATUS" to RESULT_FILE (seconds with
// microsecond digits; STATUS is the exit status, or 128 + the signal that ended the command)
// and exits with STATUS. Standard input, output and error are the command's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

namespace {

double Seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) / 1e6;
}

double MonotonicSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

struct TFileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("Usage: batch_timer RESULT_FILE COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    const double start = MonotonicSeconds();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("batch_timer: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "batch_timer: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }
    int wait_status = 0;
    rusage usage{};
    while (wait4(child, &wait_status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("batch_timer: wait4");
            return 2;
        }
    }
    const double wall = MonotonicSeconds() - start;
    const int status =
        WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    const std::unique_ptr<std::FILE, TFileCloser> result(std::fopen(argv[1], "w"));
    if (!result) {
        std::fprintf(stderr, "batch_timer: cannot write %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }
    // ru_maxrss is in kibibytes on Linux.
    std::fprintf(result.get(), "%.6f %.6f %.6f %ld %d\n", wall, Seconds(usage.ru_utime),
                 Seconds(usage.ru_stime), usage.ru_maxrss, status);
    return status;
}
