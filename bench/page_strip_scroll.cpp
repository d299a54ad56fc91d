// SPDX-License-Identifier: GPL-3.0-or-later
// The organiser's strip with a long document: adds N scanned-like A4 pages (150 dpi, 1240 ×
// 1754, colour; every fourth one blank paper with noise) to the page model as the wizard adds
// them (the picture and, for the blank check, the page picture as read), waits for every
// thumbnail, then scrolls the strip from the first page to the last a line at a time and a page
// at a time, painting the viewport after every step. Reports the time to make every thumbnail
// (and find the blank pages), the time per scroll step (mean, median, slowest) and the peak
// resident size. Runs on Qt's offscreen platform unless another is set.
//
// Usage: page_strip_scroll [pages]   (default 500)

#include "app/page_strip.h"

#include "bitmap/bitmap.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <sys/resource.h>
#include <vector>

namespace {

constexpr int kWidth = 1240;
constexpr int kHeight = 1754;
constexpr int kDpi = 150;

// The processor time of the whole process so far (all threads), in seconds.
double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// A text-like page (rows of dark strokes on off-white paper), or blank paper with noise.
QImage Page(std::uint32_t seed, bool blank) {
    QImage page(kWidth, kHeight, QImage::Format_RGB888);
    std::mt19937 random(seed);
    for (int y = 0; y < kHeight; ++y) {
        uchar* row = page.scanLine(y);
        for (int x = 0; x < kWidth; ++x) {
            const auto paper = static_cast<uchar>(236 + random() % 12);
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = paper;
        }
    }
    if (!blank) {
        QPainter painter(&page);
        for (int y = 180; y < kHeight - 180; y += 36) {
            for (int x = 124; x < kWidth - 160;) {
                const int word = 20 + static_cast<int>(random() % 90);
                painter.fillRect(x, y, word, 14, QColor(30, 30, 30));
                x += word + 14;
            }
        }
    }
    return page;
}

// The page picture the wizard hands the worker for the blank check (pf24RGB, blue first).
std::shared_ptr<im::TImBitmap> Measured(const QImage& page) {
    auto bitmap = std::make_shared<im::TImBitmap>();
    if (!bitmap->Allocate(page.width(), page.height(), im::pf24RGB)) { return {}; }
    for (int y = 0; y < page.height(); ++y) {
        const uchar* from = page.constScanLine(y);
        std::uint8_t* to = bitmap->GetRow(y);
        for (int x = 0; x < page.width(); ++x) {
            to[3 * x] = from[3 * x + 2];
            to[3 * x + 1] = from[3 * x + 1];
            to[3 * x + 2] = from[3 * x];
        }
    }
    return bitmap;
}

struct TSteps {
    int Pixels = 0; // a step
    int Count = 0;
    double Mean = 0;
    double Median = 0;
    double Slowest = 0;
};

// Scrolls from the top to the bottom by `step` pixels, painting after each step.
TSteps Scroll(QListView& strip, int step) {
    QScrollBar* bar = strip.verticalScrollBar();
    bar->setValue(0);
    strip.viewport()->repaint();
    std::vector<double> times;
    QElapsedTimer timer;
    while (bar->value() < bar->maximum()) {
        timer.start();
        bar->setValue(bar->value() + step);
        strip.viewport()->repaint();
        QCoreApplication::processEvents();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    TSteps steps;
    steps.Pixels = step;
    steps.Count = static_cast<int>(times.size());
    if (times.empty()) { return steps; }
    double sum = 0;
    for (const double time : times) {
        sum += time;
    }
    steps.Mean = sum / static_cast<double>(times.size());
    std::sort(times.begin(), times.end());
    steps.Median = times[times.size() / 2];
    steps.Slowest = times.back();
    return steps;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) { qputenv("QT_QPA_PLATFORM", "offscreen"); }
    const int pages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
    QApplication application(argc, argv);

    // Eight different pages, two of them blank: the model gets its own copy of each as the
    // wizard's does (the viewer's picture copied).
    std::vector<QImage> sources;
    std::vector<std::shared_ptr<im::TImBitmap>> measured;
    for (int source = 0; source < 8; ++source) {
        sources.push_back(Page(static_cast<std::uint32_t>(source), source % 4 == 3));
        measured.push_back(Measured(sources.back()));
    }

    orvandel::TPageListModel model(QSize(328, 287));
    orvandel::TPageStrip strip(&model, nullptr);
    strip.resize(124, 321);
    strip.show();

    // Pages are added as fast as the worker takes them, never more than four ahead (the
    // wizard loads and encodes each page on the GUI thread meanwhile, which is slower still).
    QElapsedTimer timer;
    timer.start();
    const double cpu_before = CpuSeconds();
    for (int page = 0; page < pages; ++page) {
        while (model.PicturesPending() >= 4) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        const auto source = static_cast<std::size_t>(page % 8);
        auto copy = std::make_shared<im::TImBitmap>();
        if (!copy->Assign(*measured[source])) { return 1; }
        model.AddPage(static_cast<std::size_t>(page), sources[source].copy(), std::move(copy),
                      kDpi);
        QCoreApplication::processEvents();
    }
    while (model.PicturesPending() > 0) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    const double thumbnails = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    const double thumbnails_cpu = CpuSeconds() - cpu_before;
    const std::size_t blank = model.BlankPages().size();

    const TSteps lines = Scroll(strip, strip.verticalScrollBar()->singleStep());
    const TSteps screens = Scroll(strip, strip.verticalScrollBar()->pageStep());
    std::printf("pages %d, blank found %zu\n", pages, blank);
    std::printf("thumbnails and blank check: %.1f s (%.1f ms a page), processor %.1f s (%.1f ms "
                "a page)\n",
                thumbnails, 1000.0 * thumbnails / pages, thumbnails_cpu,
                1000.0 * thumbnails_cpu / pages);
    std::printf("strip: row %d px, %d px in all\n", strip.visualRect(model.index(0)).height(),
                strip.verticalScrollBar()->maximum() + strip.viewport()->height());
    std::printf("scroll by line (%d px): %d steps, mean %.2f ms, median %.2f ms, slowest %.2f ms\n",
                lines.Pixels, lines.Count, lines.Mean, lines.Median, lines.Slowest);
    std::printf("scroll by page (%d px): %d steps, mean %.2f ms, median %.2f ms, slowest %.2f ms\n",
                screens.Pixels, screens.Count, screens.Mean, screens.Median, screens.Slowest);
    std::printf("peak RSS %.0f MiB\n", PeakRssMiB());
    return blank == static_cast<std::size_t>(pages / 4) ? 0 : 2;
}
