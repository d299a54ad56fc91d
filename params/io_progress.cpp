// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/io_progress.h"

namespace im {

void IOProgress::Advance(std::int32_t units) {
    Done += units;
    // The product is truncated: with Scale 100/300 for 300 rows, Done 4 gives 1.33, so 1 is
    // reported.
    Report(static_cast<int>(Done * Scale));
}

void IOProgress::Report(int percent) {
    if (percent == last_percent_) { return; }
    last_percent_ = percent;
    if (ProgressHandler) { ProgressHandler(Sender, percent); }
}

} // namespace im
