// SPDX-License-Identifier: GPL-3.0-or-later
// Reads every row of a 4000 × 3000 pf24RGB picture through GetRow in each storage location,
// copying each row out as a writer would. Reports bytes per second of pixel data.
#include "bitmap/bitmap.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using namespace im;

constexpr std::int32_t kWidth = 4000;
constexpr std::int32_t kHeight = 3000;

enum class TStorage { Block, Segments, File, Platform };

void ReadRows(benchmark::State& state, TStorage storage) {
    TImBitmap bitmap;
    bitmap.MinFileSize = storage == TStorage::File ? 0 : std::numeric_limits<std::int64_t>::max();
    if (storage == TStorage::Platform && !bitmap.SetLocation(locPlatformBitmap)) {
        state.SkipWithError("no platform location");
        return;
    }
    // Segments: refuse the single block so the picture is split in four.
    const std::int64_t previous =
        SetMemoryBlockLimit(storage == TStorage::Segments ? 10'000'000 : -1);
    const bool allocated = bitmap.Allocate(kWidth, kHeight, pf24RGB);
    SetMemoryBlockLimit(previous);
    if (!allocated) {
        state.SkipWithError("allocation failed");
        return;
    }
    bitmap.Fill(0x336699);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(bitmap.RowLen()));
    for (auto _ : state) {
        for (std::int32_t y = 0; y < kHeight; ++y) {
            std::memcpy(scratch.data(), bitmap.GetRow(y), scratch.size());
            benchmark::DoNotOptimize(scratch.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * bitmap.RowLen() * kHeight);
    state.SetLabel(storage == TStorage::Segments ? (bitmap.IsSegmented() ? "4 segments" : "?")
                                                 : "");
}

BENCHMARK_CAPTURE(ReadRows, memory_block, TStorage::Block)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ReadRows, memory_segments, TStorage::Segments)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ReadRows, temporary_file, TStorage::File)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ReadRows, platform_bitmap, TStorage::Platform)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
