// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of PostScript pages: an A4 scan at 300 dpi in each kind of page, written into
// memory, so the figure is the writer's and the encoders' work without the disk.
#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "ps/ps_writer.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

// 2480 × 3508 pixels is 8,699,840 pixels a page: 1,087,480 bytes of picture as 1-bit gray and
// 26,099,520 as 24-bit colour, the figures SetBytesProcessed reports for each iteration.
constexpr std::int32_t kWidth = 2480;
constexpr std::int32_t kHeight = 3508;

// Text-like 1-bit content: short black runs on white, as a scanned letter has.
void FillGray(im::TImBitmap& bitmap) {
    for (std::int32_t y = 0; y < kHeight; ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        std::memset(row, 0xFF, static_cast<std::size_t>(bitmap.GetRowLen()));
        // Rows go in bands of 40: bands with an even index (y 0–39, 80–119, …) stay all white, and
        // the others get marks.
        if ((y / 40) % 2 == 0) { continue; }
        // A mark falls on every 11th pixel between the 200-pixel margins and is left out where 7x
        // + 3y is a multiple of 5. A cleared bit is black here, with bits taken from the high end
        // of each byte, so x = 203 clears mask 0x10 in byte 25.
        for (std::int32_t x = 200; x < kWidth - 200; x += 11) {
            if ((x * 7 + y * 3) % 5 != 0) {
                row[x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
            }
        }
    }
}

// A photograph-like picture: smooth ramps with some noise.
void FillColor(im::TImBitmap& bitmap) {
    std::uint32_t seed = 12345;
    for (std::int32_t y = 0; y < kHeight; ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        for (std::int32_t x = 0; x < kWidth; ++x) {
            // A linear congruential step in unsigned 32-bit arithmetic, wrapping modulo 2^32. The
            // fixed seed makes every run fill the same picture, and bits 16–17 give noise 0–3.
            seed = seed * 1103515245 + 12345;
            const auto noise = static_cast<std::uint8_t>((seed >> 16) & 3);
            // No channel wraps: the largest values are 2479/10 + 3 = 250, 3507/14 + 3 = 253 and
            // (2479 + 3507)/24 = 249.
            row[3 * x] = static_cast<std::uint8_t>(x / 10 + noise);
            row[3 * x + 1] = static_cast<std::uint8_t>(y / 14 + noise);
            row[3 * x + 2] = static_cast<std::uint8_t>((x + y) / 24);
        }
    }
}

void WritePage(benchmark::State& state, im::TImPixelFormat format, std::uint8_t compression) {
    // The picture is allocated and filled once, outside the timed loop. A failed allocation marks
    // the benchmark as errored, and nothing is timed.
    im::TImBitmap bitmap;
    if (!bitmap.Allocate(kWidth, kHeight, format)) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    format == im::pf1g ? FillGray(bitmap) : FillColor(bitmap);
    im::TIOParams params;
    params.PsCompression = compression;
    std::int64_t bytes = 0;
    // Each iteration writes into a fresh memory stream and progress object, so pages never pile up
    // in one stream. `bytes` ends up holding the size of the last page written.
    for (auto _ : state) {
        im::TImMemoryStream stream;
        im::IOProgress progress;
        im::PsWriteSinglePage(stream, bitmap, params, progress);
        bytes = stream.Size();
        // DoNotOptimize keeps the compiler from dropping a write whose output is otherwise unused.
        benchmark::DoNotOptimize(stream.Bytes().data());
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kWidth) * kHeight *
                            (format == im::pf1g ? 1 : 24) / 8);
}

void BM_PsColorRunLength(benchmark::State& state) { WritePage(state, im::pf24RGB, 0); }
void BM_PsColorJpeg(benchmark::State& state) { WritePage(state, im::pf24RGB, 3); }
void BM_PsGrayRunLength(benchmark::State& state) { WritePage(state, im::pf1g, 0); }
void BM_PsGrayGroup4(benchmark::State& state) { WritePage(state, im::pf1g, 1); }
void BM_PsGrayGroup3(benchmark::State& state) { WritePage(state, im::pf1g, 2); }

BENCHMARK(BM_PsColorRunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsColorJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsGrayRunLength)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsGrayGroup4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PsGrayGroup3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
