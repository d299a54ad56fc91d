// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/progress_bar.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace orvandel::cli {

namespace {

constexpr std::size_t kBarCells = 20;

// Built by appending: GCC 12 at -O3 takes a prepend to a temporary string for an overlapping
// copy and warns (-Wrestrict).
std::string TwoDigits(long long value) {
    // A single leading zero pads values under 10, so 7 gives "07" and 42 stays "42".
    std::string text(value < 10 ? 1 : 0, '0');
    text += std::to_string(value);
    return text;
}

// Minutes and seconds always, hours only when there are any: 65 s gives "1:05", 3725 s gives
// "1:02:05".
std::string Duration(std::chrono::seconds elapsed) {
    const long long total = elapsed.count();
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const std::string seconds = TwoDigits(total % 60);
    if (hours > 0) { return std::to_string(hours) + ":" + TwoDigits(minutes) + ":" + seconds; }
    return std::to_string(minutes) + ":" + seconds;
}

} // namespace

std::string FormatProgressLine(std::size_t done, std::size_t total, const std::string& current,
                               std::chrono::seconds elapsed, std::size_t width) {
    // Cells are done/total scaled to 20 by integer division, with done clamped to total: 3 of 12
    // fills 3 * 20 / 12 = 5 cells. A total of 0 shows a full bar instead of dividing by zero.
    const std::size_t filled = total == 0 ? kBarCells : std::min(done, total) * kBarCells / total;
    std::string line = "[";
    line.append(filled, '#');
    line.append(kBarCells - filled, ' ');
    line += "] " + std::to_string(done) + "/" + std::to_string(total) + "  " + Duration(elapsed);
    // When the bar and counts alone reach the width, they are cut at it and the file name is left
    // out.
    if (line.size() >= width) { return line.substr(0, width); }
    if (current.empty()) { return line; }
    line += "  ";
    const std::size_t room = width - line.size();
    if (current.size() <= room) { return line + current; }
    if (room <= 3) { return line.substr(0, width); }
    // The name keeps only its last room - 3 characters after "...": with room 10,
    // "holiday/img_0003.jpg" becomes "...003.jpg".
    return line + "..." + current.substr(current.size() - (room - 3));
}

// A failed window-size query, as on a non-terminal, or a width of 0 columns gives 80.
std::size_t TerminalWidth(std::FILE* stream) {
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return 80;
}

TProgressBar::TProgressBar(std::FILE* stream, bool enabled, std::size_t total)
    : stream_(stream), enabled_(enabled && ::isatty(::fileno(stream)) != 0), total_(total),
      start_(std::chrono::steady_clock::now()) {}

TProgressBar::~TProgressBar() { Clear(); }

void TProgressBar::Update(std::size_t done, const std::string& current) {
    if (!enabled_) { return; }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start_);
    // One column is left free so that the terminal never wraps the line.
    const std::size_t width = std::max<std::size_t>(TerminalWidth(stream_), 2) - 1;
    const std::string line = FormatProgressLine(done, total_, current, elapsed, width);
    // The carriage return goes back to the line's start, and ESC [K erases whatever an earlier,
    // longer line left to the right.
    std::fprintf(stream_, "\r%s\x1b[K", line.c_str());
    std::fflush(stream_);
    drawn_ = true;
}

void TProgressBar::Clear() {
    // Nothing is written when no line is on screen, so a disabled bar never writes to the stream.
    if (!drawn_) { return; }
    std::fputs("\r\x1b[K", stream_);
    std::fflush(stream_);
    drawn_ = false;
}

} // namespace orvandel::cli
