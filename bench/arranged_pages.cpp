// SPDX-License-Identifier: GPL-3.0-or-later
// Memory and time of a long document ended in another order: appends scanned-like A4 pages at
// 300 dpi (2480 × 3508, black and white, Group 4) to a PDF or PostScript writer, then ends the
// document with the pages shuffled, every seventh one left out and every fifth one turned.
// Reports the peak resident size (the pages are kept as encoded records in the spill file, so
// it should not grow with the page count) and the times to append and to end.
//
// Usage: arranged_pages [pdf|ps] [pages] [output file]   (default pdf, 1000 pages, /dev/null)

#include "bitmap/bitmap.h"
#include "io/document_writers.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <sys/resource.h>

namespace {

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

// A page of text-like lines: short black strokes in rows, different on every page.
void DrawPage(im::TImBitmap& bitmap, std::uint32_t seed) {
    std::mt19937 random(seed);
    const std::int32_t width = bitmap.GetWidth();
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        std::fill(row, row + (width + 7) / 8, 0xFF);
        const bool text_line = y > 300 && y < 3200 && (y % 60) < 30;
        if (!text_line) { continue; }
        std::int32_t x = 250;
        while (x < width - 250) {
            const std::int32_t word = 40 + static_cast<std::int32_t>(random() % 160);
            for (std::int32_t i = x; i < std::min(x + word, width - 250); ++i) {
                if ((i + y) % 3 != 0) {
                    row[i / 8] &= static_cast<std::uint8_t>(~(0x80 >> (i % 8)));
                }
            }
            x += word + 30;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::string kind_name = argc > 1 ? argv[1] : "pdf";
    const int pages = argc > 2 ? std::atoi(argv[2]) : 1000;
    const std::string output = argc > 3 ? argv[3] : "/dev/null";
    const im::TImDocumentKind kind =
        kind_name == "ps" ? im::TImDocumentKind::PostScript : im::TImDocumentKind::Pdf;
    im::TIOParams params;
    params.PdfCompression = 3; // Group 4
    params.PsCompression = 2;
    const auto writer = im::MakeDocumentWriter(kind);
    writer->Begin(output, im::DocumentSettingsOf(params, kind));
    im::TImPageEncoding encoding = im::PageEncodingOf(params, kind);
    encoding.Compression = im::TImCompression::FaxGroup4;

    const auto start = std::chrono::steady_clock::now();
    im::TImBitmap bitmap;
    for (int i = 0; i < pages; ++i) {
        if (!bitmap.Allocate(2480, 3508, im::pf1g)) { return 1; }
        DrawPage(bitmap, static_cast<std::uint32_t>(i % 50));
        im::IOProgress progress;
        writer->AppendPage(writer->EncodePage(bitmap, encoding, progress));
    }
    const auto appended = std::chrono::steady_clock::now();
    const double peak_appending = PeakRssMiB();

    std::vector<im::TImArrangedPage> order;
    for (std::size_t i = 0; i < writer->AppendedCount(); ++i) {
        if (i % 7 == 6) { continue; }
        order.push_back({i, i % 5 == 0 ? im::TImPageTurn::Right : im::TImPageTurn::None});
    }
    std::shuffle(order.begin(), order.end(), std::mt19937(1));
    writer->End(order);
    const auto ended = std::chrono::steady_clock::now();
    const auto seconds = [](auto from, auto to) {
        return std::chrono::duration<double>(to - from).count();
    };
    std::printf("%s: %d pages appended in %.1f s (peak RSS %.1f MiB), %zu written in another "
                "order in %.1f s; peak RSS %.1f MiB\n",
                kind_name.c_str(), pages, seconds(start, appended), peak_appending, order.size(),
                seconds(appended, ended), PeakRssMiB());
    return 0;
}
