// SPDX-License-Identifier: GPL-3.0-or-later
// Throughput of the byte encoders, and our Group 4 encoder against libtiff's on the same page:
// a 2480 x 3508 text page (A4 at 300 dpi) as a 1-bit bitmap stores it (paper = 1 bits).
#include "bench/fax_page.h"
#include "bitmap/streams.h"
#include "codecs/ascii85.h"
#include "codecs/fax_encoder.h"
#include "codecs/lzw_encoder.h"
#include "codecs/run_length.h"
#include "tests/support/bilevel_pictures.h"

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using im::test::TBilevelPicture;

// Made once on the first call and shared by every benchmark below, so building it is never timed.
const TBilevelPicture& Page() {
    static const TBilevelPicture page = im::test::MakeTextPage(2480, 3508, 2024);
    return page;
}

// An 8-bit photograph stand-in: smooth gradients with sensor noise, 24-bit rows.
const std::vector<std::uint8_t>& Photo() {
    // An immediately invoked lambda, run once on first use.
    static const std::vector<std::uint8_t> photo = [] {
        std::vector<std::uint8_t> bytes(3 * 1600 * 1200);
        std::mt19937 random(7);
        for (std::size_t index = 0; index < bytes.size(); ++index) {
            const std::size_t pixel = index / 3;
            // The base is x / 8 + y / 10 and is the same for all three bytes of a pixel, for
            // example 160 at x = 800, y = 600. At the far corner it reaches 318, which the cast
            // wraps to 62, plus up to 2 of noise.
            const auto base = static_cast<std::uint32_t>((pixel % 1600) / 8 + (pixel / 1600) / 10);
            bytes[index] = static_cast<std::uint8_t>(base + random() % 3);
        }
        return bytes;
    }();
    return photo;
}

void BM_G4_Ours(benchmark::State& state) {
    const TBilevelPicture& page = Page();
    im::TImMemoryStream stream;
    // Reserving 1 MiB up front keeps buffer growth out of the timed loop; Clear empties the stream
    // but keeps the buffer.
    stream.Reserve(1 << 20);
    std::int64_t size = 0;
    for (auto _ : state) {
        stream.Clear();
        size = im::bench::EncodeFaxPage(page, stream);
        benchmark::DoNotOptimize(size);
    }
    // Bytes from the last iteration; every iteration encodes the same page.
    state.counters["bytes_out"] = static_cast<double>(size);
    // kIsRate divides the iteration count by elapsed time, which gives pages per second.
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G4_Ours)->Unit(benchmark::kMillisecond);

// libtiff's Group 4 encoder, writing one strip to a file in /dev/shm (memory).
void BM_G4_Libtiff(benchmark::State& state) {
    const TBilevelPicture& page = Page();
    // The packed bytes of each row go into one contiguous buffer, because the strip is written
    // from a single buffer.
    const std::size_t packed = (static_cast<std::size_t>(page.width) + 7) / 8;
    std::vector<std::uint8_t> rows(packed * static_cast<std::size_t>(page.height));
    for (std::int32_t y = 0; y < page.height; ++y) {
        std::copy_n(page.Row(y), packed, rows.begin() + std::ptrdiff_t(packed * std::size_t(y)));
    }
    // The process id in the name keeps concurrent runs apart; /dev/shm keeps the file in memory.
    const std::string path = "/dev/shm/encoders_bench_" + std::to_string(getpid()) + ".tif";
    std::int64_t size = 0;
    for (auto _ : state) {
        // Each iteration opens, tags, writes and closes a file, so the timing includes file setup
        // and directory writing as well as the encoding.
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(page.width));
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(page.height));
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(page.height));
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
        // The byte count libtiff reports for the strip; it is kept only to stop the call being
        // optimised away.
        size = TIFFWriteEncodedStrip(tiff, 0, rows.data(), static_cast<tmsize_t>(rows.size()));
        TIFFClose(tiff);
        benchmark::DoNotOptimize(size);
    }
    std::remove(path.c_str());
    state.counters["pages_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_G4_Libtiff)->Unit(benchmark::kMillisecond);

void BM_G3_Ours(benchmark::State& state) {
    const TBilevelPicture& page = Page();
    im::TImMemoryStream stream;
    stream.Reserve(1 << 20);
    for (auto _ : state) {
        stream.Clear();
        // The same driver as Group 4, with the Group 3 encoder function passed in; bytes_out is
        // the stream size left by the last iteration.
        benchmark::DoNotOptimize(im::bench::EncodeFaxPage(page, stream, &im::FaxG3Encode));
    }
    state.counters["bytes_out"] = static_cast<double>(stream.Size());
}
BENCHMARK(BM_G3_Ours)->Unit(benchmark::kMillisecond);

// The bytes of the 1-bit page and of the photograph stand-in.
const std::vector<std::uint8_t>& Input(std::int64_t which) {
    // Argument 0 selects the bits of the 1-bit page; any other value selects the photograph bytes.
    return which == 0 ? Page().bits : Photo();
}

void BM_Lzw(benchmark::State& state) {
    const std::vector<std::uint8_t>& input = Input(state.range(0));
    im::TImMemoryStream stream;
    stream.Reserve(input.size() * 2);
    for (auto _ : state) {
        stream.Clear();
        // The state pointer starts empty in every iteration, so each run begins a new encoding
        // rather than carrying the last one on.
        std::unique_ptr<im::TImLzwState> lzw;
        // Row by row, as the PDF writer hands it over.
        const std::size_t row = 4096;
        for (std::size_t position = 0; position < input.size(); position += row) {
            // The last chunk can be short: the 5,760,000 photo bytes make 1406 chunks of 4096 and
            // a final chunk of 1024.
            const auto count = static_cast<std::int32_t>(std::min(row, input.size() - position));
            benchmark::DoNotOptimize(im::LzwEncode(input.data() + position, count, stream, lzw));
        }
        // A last call with no bytes follows the chunks in every iteration, and its output lands in
        // the same stream.
        benchmark::DoNotOptimize(im::LzwEncode(nullptr, 0, stream, lzw));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
    // Input size over the size of the last iteration's output, so 4 means a quarter of the input.
    state.counters["ratio"] =
        static_cast<double>(input.size()) / static_cast<double>(stream.Size());
}
BENCHMARK(BM_Lzw)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_RunLength(benchmark::State& state) {
    const std::vector<std::uint8_t>& input = Input(state.range(0));
    const auto n = static_cast<std::int32_t>(input.size());
    // The output buffer is sized once by RunLengthBound, outside the timed loop.
    std::vector<std::uint8_t> output(static_cast<std::size_t>(im::RunLengthBound(n)));
    std::int32_t size = 0;
    for (auto _ : state) {
        size = im::RunLengthEncode(input.data(), n, output.data());
        benchmark::DoNotOptimize(size);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
    // The ratio uses the size from the last iteration.
    state.counters["ratio"] = static_cast<double>(input.size()) / static_cast<double>(size);
}
BENCHMARK(BM_RunLength)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_Ascii85(benchmark::State& state) {
    const std::vector<std::uint8_t>& input = Input(state.range(0));
    const auto n = static_cast<std::int32_t>(input.size());
    std::vector<std::uint8_t> output(static_cast<std::size_t>(im::Ascii85Bound(n)));
    for (auto _ : state) {
        // A fresh counter for each iteration, so every run starts from the same state.
        std::int32_t counter = 0;
        benchmark::DoNotOptimize(im::Ascii85Encode(input.data(), n, output.data(), counter));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(input.size()));
}
BENCHMARK(BM_Ascii85)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
