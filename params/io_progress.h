// SPDX-License-Identifier: GPL-3.0-or-later
// The per-operation progress record handed to every reader and writer.
#pragma once

#include <cstdint>
#include <functional>

namespace im {

class TImageIO;

// Progress convention: a reader or writer sets Scale (percent per unit of work, 100 / rows as a
// rule) and Done, calls Advance after each unit, and stops once Aborted() is true. The handler is
// called only when the truncated percentage changes.
class IOProgress {
public:
    using Handler = std::function<void(TImageIO* sender, int percent)>;

    // A record with its own abort flag (tests, command-line tools, encoders on their own).
    IOProgress() noexcept : AbortFlag(own_abort_) {}
    // A record that polls and sets the owner's flag (the I/O component's AbortFlag).
    explicit IOProgress(bool& abort_flag) noexcept : AbortFlag(abort_flag) {}
    IOProgress(const IOProgress&) = delete;
    IOProgress& operator=(const IOProgress&) = delete;

    Handler ProgressHandler;
    TImageIO* Sender = nullptr;
    std::int32_t Done = 0;
    double Scale = 0.0;
    bool& AbortFlag;

    // Adds `units` to Done and reports the new percentage when it differs from the last one.
    void Advance(std::int32_t units = 1);
    // Reports `percent` unless it equals the last value reported.
    void Report(int percent);
    bool Aborted() const { return AbortFlag; }
    void Abort() { AbortFlag = true; }

private:
    int last_percent_ = -1;
    bool own_abort_ = false;
};

} // namespace im
