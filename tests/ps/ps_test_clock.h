// SPDX-License-Identifier: GPL-3.0-or-later
// The creation dates the PostScript writer tests see: a fixed one, Wed Dec 09 18:47:19 2026, and
// the system clock read once with the moment it gave kept for the test.
#pragma once

#include "ps/ps_writer.h"

#include <ctime>

namespace im::test {

inline std::tm FixedPsTime() {
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 9;
    time.tm_wday = 3;
    time.tm_hour = 18;
    time.tm_min = 47;
    time.tm_sec = 19;
    return time;
}

// The system clock as the writer reads it, with each reading kept: the document and the test
// then see the same moment, whatever second, day or year boundary passes between them.
class TRecordingPsClock {
public:
    // The clock to install with SetPsClock; it refers to this object, which must outlive it.
    TPsClock Clock() {
        return [this] {
            ++reads_;
            last_ = PsLocalTime();
            return last_;
        };
    }
    int Reads() const { return reads_; }
    const std::tm& Last() const { return last_; }

private:
    int reads_ = 0;
    std::tm last_{};
};

} // namespace im::test
