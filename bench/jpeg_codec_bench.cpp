// SPDX-License-Identifier: GPL-3.0-or-later
// Decoding and quality-80 encoding of a 4000 × 3000 photograph-like picture through the JPEG
// adapter, timed next to libjpeg-turbo's own djpeg and cjpeg on the same picture in the same run.
// Usage: jpeg_codec_bench [runs]   (default 5; the best run of each counts)
#include "bitmap/bitmap.h"
#include "bitmap/streams.h"
#include "jpeg/jpeg_codec.h"
#include "params/io_params.h"
#include "params/io_progress.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 4000;
constexpr int kHeight = 3000;
constexpr double kMegapixels = kWidth * kHeight / 1e6;

// Smooth shapes, edges and fine grain, like a photograph rather than noise or flat colour.
std::vector<std::uint8_t> Photo() {
    // Interleaved red, green, blue, three bytes a pixel: 36,000,000 bytes for the 4000 × 3000
    // picture.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3);
    std::uint32_t grain = 7;
    std::size_t at = 0;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            // A linear congruential step; the unsigned arithmetic wraps modulo 2^32, so the
            // sequence is the same on every run.
            grain = grain * 1664525U + 1013904223U;
            // The top three bits give 0 to 7, so the grain added to each channel is -4 to +3.
            const int noise = static_cast<int>(grain >> 29) - 4;
            const double fx = x / double(kWidth);
            const double fy = y / double(kHeight);
            const double wave = std::sin(fx * 17.0 + std::cos(fy * 9.0) * 2.0);
            // A disc of radius 700 around (2600, 1200) raises red by 80 and lowers blue by 40,
            // giving sharp edges for the codecs to keep.
            const bool disc = (x - 2600) * (x - 2600) + (y - 1200) * (y - 1200) < 700 * 700;
            const int r = static_cast<int>(120 + 90 * wave * fy) + (disc ? 80 : 0) + noise;
            const int g = static_cast<int>(100 + 70 * std::cos(fx * 11.0) * fx) + noise;
            const int b = static_cast<int>(60 + 150 * fy) - (disc ? 40 : 0) + noise;
            // Clamping before the cast saturates instead of wrapping: 120 + 90 + 80 + 3 = 293
            // becomes 255, not 37.
            rgb[at++] = static_cast<std::uint8_t>(std::clamp(r, 0, 255));
            rgb[at++] = static_cast<std::uint8_t>(std::clamp(g, 0, 255));
            rgb[at++] = static_cast<std::uint8_t>(std::clamp(b, 0, 255));
        }
    }
    return rgb;
}

double Seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class Job> double Best(int runs, Job&& job) {
    // The start value is far above any run, so the first run always replaces it.
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        // A failed run ends the whole program with status 1, so no reported time ever includes a
        // run that failed.
        if (!job()) {
            std::fprintf(stderr, "a run failed\n");
            std::exit(1);
        }
        best = std::min(best, Seconds(start));
    }
    return best;
}

bool Run(const std::string& command) { return std::system(command.c_str()) == 0; }

void Report(const char* what, double ours, double tool, const char* tool_name) {
    // The ratio is the tool's time over the adapter's, so above 1 means the adapter is faster: 0.2
    // s against 0.3 s prints 60.0 and 40.0 MP/s and ratio 1.50.
    std::printf("%-8s adapter %7.1f MP/s (%.3f s)   %-22s %7.1f MP/s (%.3f s)   ratio %.2f\n", what,
                kMegapixels / ours, ours, tool_name, kMegapixels / tool, tool, tool / ours);
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    // The process id in the folder name keeps simultaneous runs from sharing files.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("jpeg-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string ppm = (folder / "photo.ppm").string();
    const std::string jpg = (folder / "photo.jpg").string();

    const std::vector<std::uint8_t> rgb = Photo();
    {
        std::ofstream out(ppm, std::ios::binary);
        // A binary PPM header followed by the raw bytes, whose red, green, blue order matches what
        // Photo writes.
        out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
        out.write(reinterpret_cast<const char*>(rgb.data()),
                  static_cast<std::streamsize>(rgb.size()));
    }
    // cjpeg makes the reference file, so the adapter and djpeg decode exactly the same bytes; the
    // single quotes keep the paths as one shell word each.
    if (!Run("/usr/bin/cjpeg -quality 80 -outfile '" + jpg + "' '" + ppm + "'")) { return 1; }
    std::vector<std::uint8_t> jpeg_bytes;
    {
        std::ifstream in(jpg, std::ios::binary);
        jpeg_bytes.assign(std::istreambuf_iterator<char>(in), {});
    }

    // Decoding: the file from memory into a pf24RGB bitmap; djpeg writes a PPM to /dev/null.
    im::TImMemoryStream source;
    // The file is loaded into memory once; each decode run seeks back to the start instead of
    // reading the disk.
    if (!source.WriteAll(jpeg_bytes.data(), static_cast<std::int64_t>(jpeg_bytes.size()))) {
        return 1;
    }
    // The decoded bitmap outlives the runs, and the encode runs below encode whatever the last
    // decode left in it.
    im::TImBitmap bitmap;
    const double decode = Best(runs, [&] {
        im::TIOParams params;
        im::IOProgress progress;
        if (!source.Seek(0)) { return false; }
        const std::int32_t lines = im::ReadJpegStream(source, bitmap, {}, progress, params);
        // A run counts as done only when nothing aborted and all 3000 rows came back.
        return !progress.Aborted() && lines == kHeight;
    });
    // These times include starting the djpeg process and reading the file, which the in-memory
    // adapter runs do not pay.
    const double djpeg =
        Best(runs, [&] { return Run("/usr/bin/djpeg -pnm -outfile /dev/null '" + jpg + "'"); });

    // Encoding at quality 80 into memory; cjpeg reads the PPM and writes to /dev/null.
    const double encode = Best(runs, [&] {
        im::TIOParams params;
        im::IOProgress progress;
        im::TImMemoryStream target;
        target.Reserve(jpeg_bytes.size() * 2);
        im::WriteJpegStream(target, bitmap, params, progress);
        return !progress.Aborted() && target.Size() > 0;
    });
    const double cjpeg = Best(
        runs, [&] { return Run("/usr/bin/cjpeg -quality 80 -outfile /dev/null '" + ppm + "'"); });

    std::printf("%d x %d picture, %zu-byte JPEG, best of %d runs\n", kWidth, kHeight,
                jpeg_bytes.size(), runs);
    Report("decode", decode, djpeg, "djpeg -pnm");
    Report("encode", encode, cjpeg, "cjpeg -quality 80");
    // Removes the PPM and the reference JPEG once every timing is printed.
    std::filesystem::remove_all(folder);
    return 0;
}
