// SPDX-License-Identifier: GPL-3.0-or-later
// Speed of the whole-picture pixel-format conversions on a 12-megapixel picture (4000 × 3000),
// in megapixels per second ("MP/s").
#include "bitmap/bitmap.h"
#include "bitmap/color_management.h"
#include "bitmap/global_settings.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

using namespace im;

constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kHeight = 3000;

// A photograph-like picture: smooth gradients with some noise, so that neither the colour
// transform's cache nor the dither sees one repeated value.
TImBitmap& Master(TImPixelFormat format) {
    // Both masters are static and filled on the first call, whichever format is asked, so every
    // benchmark shares them and pays for the filling only once.
    static TImBitmap cmyk(kWidth, kHeight, pfCMYK);
    static TImBitmap bgr(kWidth, kHeight, pf24RGB);
    static bool filled = false;
    if (!filled) {
        std::mt19937 random(1);
        std::uniform_int_distribution<int> noise(0, 15);
        for (std::int32_t y = 0; y < kHeight; ++y) {
            std::uint8_t* c = cmyk.GetRow(y);
            for (std::int32_t x = 0; x < kWidth; ++x) {
                // Cyan ramps 0 to 254 across the picture and magenta down it, yellow follows the
                // diagonal with noise, and black stays between 200 and 245.
                c[4 * x] = static_cast<std::uint8_t>(x * 255 / kWidth);
                c[4 * x + 1] = static_cast<std::uint8_t>(y * 255 / kHeight);
                c[4 * x + 2] = static_cast<std::uint8_t>((x + y) * 127 / kWidth + noise(random));
                c[4 * x + 3] = static_cast<std::uint8_t>(200 + noise(random) * 3);
            }
        }
        for (std::int32_t y = 0; y < kHeight; ++y) {
            std::uint8_t* row = bgr.GetRow(y);
            for (std::int32_t x = 0; x < 3 * kWidth; ++x) {
                row[x] = static_cast<std::uint8_t>((x / 3 + y) * 255 / (kWidth + kHeight) +
                                                   noise(random));
            }
        }
        filled = true;
    }
    return format == pfCMYK ? cmyk : bgr;
}

// The two monochrome benchmarks differ only in the mono_conversion value set on the copy.
void Convert(benchmark::State& state, TImPixelFormat from, TImPixelFormat to,
             std::uint8_t mono_conversion, bool color_management) {
    // The global switch is set for this benchmark and put back to true after the loop, so a plain
    // benchmark leaves the managed default for the next one.
    GlobalSettings().ColorManagement = color_management;
    TImBitmap& master = Master(from);
    // The transforms are built once per process; that is not part of a conversion.
    benchmark::DoNotOptimize(BuiltInCmykTransforms());
    for (auto _ : state) {
        // The copy is made with the clock paused, so only SetPixelFormat is timed.
        state.PauseTiming();
        TImBitmap picture;
        if (!picture.Assign(master)) {
            state.SkipWithError("no memory for the picture");
            break;
        }
        picture.MonoConversion = mono_conversion;
        state.ResumeTiming();
        picture.SetPixelFormat(to);
        // Using the converted row keeps the compiler from dropping the conversion.
        benchmark::DoNotOptimize(picture.GetRow(0));
        state.PauseTiming();
        // The format check is also done while paused, so it costs no measured time.
        if (picture.GetPixelFormat() != to) { state.SkipWithError("conversion failed"); }
        state.ResumeTiming();
    }
    GlobalSettings().ColorManagement = true;
    // 12 megapixels per iteration divided by the time: 40 ms an iteration reports 300 MP/s.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(kWidth) * kHeight / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CmykToBgrManaged(benchmark::State& state) { Convert(state, pfCMYK, pf24RGB, 1, true); }
void BM_CmykToBgrPlain(benchmark::State& state) { Convert(state, pfCMYK, pf24RGB, 1, false); }
void BM_BgrToMonoDither(benchmark::State& state) { Convert(state, pf24RGB, pf1g, 0, true); }
void BM_BgrToMonoThreshold(benchmark::State& state) { Convert(state, pf24RGB, pf1g, 1, true); }
void BM_BgrToPalette(benchmark::State& state) { Convert(state, pf24RGB, pf8p, 1, true); }

// Each benchmark reports milliseconds of wall-clock time rather than the main thread's processor
// time.
BENCHMARK(BM_CmykToBgrManaged)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CmykToBgrPlain)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BgrToMonoDither)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BgrToMonoThreshold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BgrToPalette)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Supplies main, which runs every registered benchmark and reads the library's command-line flags.
BENCHMARK_MAIN();
