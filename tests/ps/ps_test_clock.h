// The creation date every PostScript writer test sees: Wed Dec 09 18:47:19 2026.
#pragma once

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

} // namespace im::test
