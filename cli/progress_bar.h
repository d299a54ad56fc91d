// SPDX-License-Identifier: GPL-3.0-or-later
// The progress bar of orvandel-convert on standard error: pages done of all, the current file
// and the time taken, redrawn in place on one terminal line.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace orvandel::cli {

// One line of the bar, at most `width` characters: "[#####     ]  3/12  0:07 holiday/img_0003.jpg",
// the file name shortened from the left ("...") when the line would be too long.
std::string FormatProgressLine(std::size_t done, std::size_t total, const std::string& current,
                               std::chrono::seconds elapsed, std::size_t width);

// Draws the bar on `stream` when it is enabled (a terminal, and not --quiet); Finish clears the
// line so that what follows starts at its beginning.
class TProgressBar {
public:
    TProgressBar(std::FILE* stream, bool enabled, std::size_t total);
    ~TProgressBar();
    TProgressBar(const TProgressBar&) = delete;
    TProgressBar& operator=(const TProgressBar&) = delete;

    void Update(std::size_t done, const std::string& current);
    // Clears the line before a message is printed below it; the next Update draws it again.
    void Clear();
    void Finish() { Clear(); }
    bool Enabled() const { return enabled_; }

private:
    std::FILE* stream_;
    bool enabled_;
    bool drawn_ = false;
    std::size_t total_;
    std::chrono::steady_clock::time_point start_;
};

// The width of the terminal behind `stream`, or 80.
std::size_t TerminalWidth(std::FILE* stream);

} // namespace orvandel::cli
