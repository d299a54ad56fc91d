// SPDX-License-Identifier: GPL-3.0-or-later
// Batch conversion of JPEG photos into one PDF: wall time by the number of threads, and the
// keep-JPEG path against decoding and encoding again. The photos (1600 × 1200, written once
// by our JPEG writer into a temporary folder) are read by the JPEG adapter.
//
// Run: batch_converter_bench [--benchmark_filter=...]

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "io/batch_converter.h"
#include "io/document_writers.h"
#include "jpeg/jpeg_codec.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace im;

// The number of JPEG files written once and handed to every conversion; SetItemsProcessed
// multiplies iterations by this count, so the reported rate is photos per second.
constexpr int kPhotos = 12;

// The photos, made on first use and removed at exit.
class TPhotos {
public:
    // The folder name carries the process id, so two runs at once do not share files. If the
    // bitmap cannot be allocated the constructor returns with no paths, and the benchmark then
    // converts an empty list.
    TPhotos() : folder_(fs::temp_directory_path() / ("batch-bench-" + std::to_string(::getpid()))) {
        fs::create_directories(folder_);
        TImBitmap bitmap;
        if (!bitmap.Allocate(1600, 1200, pf24RGB)) { return; }
        for (int y = 0; y < 1200; ++y) {
            std::uint8_t* row = bitmap.GetRow(y);
            for (int x = 0; x < 1600; ++x) {
                // Every channel value is cut to its low eight bits by the cast, so the gradients
                // wrap around; all kPhotos files hold this same bitmap at quality 85.
                row[3 * x] = static_cast<std::uint8_t>(x / 7 + y / 5);
                row[3 * x + 1] = static_cast<std::uint8_t>((x * y) >> 9);
                row[3 * x + 2] = static_cast<std::uint8_t>(y / 4 ^ x / 9);
            }
        }
        for (int i = 0; i < kPhotos; ++i) {
            const std::string path = (folder_ / ("photo" + std::to_string(i) + ".jpg")).string();
            TImFileStream file{
                TImFileDescriptor(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600))};
            TIOParams params;
            params.JpegQuality = 85;
            IOProgress progress;
            WriteJpegStream(file, bitmap, params, progress);
            paths_.push_back(path);
        }
    }
    ~TPhotos() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of a destructor.
        fs::remove_all(folder_, ignored);
    }
    TPhotos(const TPhotos&) = delete;
    TPhotos& operator=(const TPhotos&) = delete;
    const std::vector<std::string>& Paths() const { return paths_; }

private:
    fs::path folder_;
    std::vector<std::string> paths_;
};

// A function-local static: the photos are written on the first call, and the static's destructor
// removes the folder at program exit.
const std::vector<std::string>& Photos() {
    static const TPhotos photos;
    return photos.Paths();
}

// Matches the loader signature ConvertBatch takes here; the first and third arguments are unused.
// Every file reports exactly one page, and success is judged only by whether reading was aborted,
// not by the value ReadJpegStream returns, which is discarded.
bool LoadJpeg(std::size_t, const std::string& input, std::int32_t, TImBitmap& bitmap,
              TIOParams& params, std::int32_t& count, std::string& reason) {
    TImFileStream file{TImFileDescriptor(::open(input.c_str(), O_RDONLY | O_CLOEXEC))};
    IOProgress progress;
    (void)ReadJpegStream(file, bitmap, TImJpegReadOptions{}, progress, params);
    count = 1;
    if (progress.Aborted()) { reason = "damaged data"; }
    return !progress.Aborted();
}

// Arguments: threads, keep-JPEG (0 or 1).
void BM_JpegPhotosToPdf(benchmark::State& state) {
    const std::vector<std::string>& inputs = Photos();
    TImBatchOptions options;
    options.Compression = TImCompression::Jpeg;
    options.Jobs = static_cast<std::int32_t>(state.range(0));
    options.KeepJpeg = state.range(1) != 0;
    // The same output path is overwritten by every iteration and removed once after the loop.
    const std::string path = (fs::temp_directory_path() / "orvandel-batch-bench.pdf").string();
    for (auto _ : state) {
        TIOParams params;
        const auto writer = MakeDocumentWriter(TImDocumentKind::Pdf);
        writer->Begin(path, DocumentSettingsOf(params, TImDocumentKind::Pdf));
        ConvertBatch(inputs, options, LoadJpeg, *writer);
        writer->End();
        // Set inside the loop, so the counter shows the size of the last PDF written, in millions
        // of bytes.
        state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
    }
    fs::remove(path);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(inputs.size()));
}
// Three runs decode and encode again with 1, 2 and 4 jobs, and one keeps the JPEG data with a
// single job; UseRealTime measures wall time, which matters when the work runs on other threads.
BENCHMARK(BM_JpegPhotosToPdf)
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

BENCHMARK_MAIN();
