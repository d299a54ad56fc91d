// SPDX-License-Identifier: GPL-3.0-or-later
// Memory of a long PDF document: adds 200 A4 pages scanned at 150 dpi (1240 × 1754, pf24RGB,
// uncompressed, 6.5 MB of pixels each) and reports the peak resident size while pages are
// added and while the file is written. Each page's pixels go to a temporary file as soon as
// the page is built, so the peak should stay near the bitmap plus one page of pixel data.
//
// Usage: pdf_pages_bench [pages] [output file]   (default 200 pages, written to /dev/null)
// Exits non-zero when a temporary file is left behind or the document cannot be written.

#include "bitmap/bitmap.h"
#include "bitmap/global_settings.h"
#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/io_progress.h"
#include "pdf/pdf_writer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/resource.h>

namespace {

namespace fs = std::filesystem;

double PeakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

double CurrentRssMiB() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* file = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(file, "%ld %ld", &pages, &resident) != 2) { resident = 0; }
        std::fclose(file);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

int OpenTemporaryFiles() {
    int count = 0;
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const fs::path target = fs::read_symlink(entry.path(), error);
        if (!error && target.filename().string().rfind("imtemp-", 0) == 0) { ++count; }
    }
    return count;
}

} // namespace

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    const int page_count = argc > 1 ? std::atoi(argv[1]) : 200;
    const std::string output_name = argc > 2 ? argv[2] : "/dev/null";
    constexpr std::int32_t kWidth = 1240;
    constexpr std::int32_t kHeight = 1754;
    const double page_mib = kWidth * 3.0 * kHeight / (1024.0 * 1024.0);

    // A folder of our own, so that anything left in it is ours.
    std::string folder_template = fs::temp_directory_path().string() + "/pdf_bench-XXXXXX";
    if (::mkdtemp(folder_template.data()) == nullptr) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path folder = folder_template;
    im::GlobalSettings().TempFolder = folder.string() + "/";

    int result = 0;
    {
        im::TImBitmap bitmap;
        bitmap.MinFileSize = INT64_MAX; // keep the picture itself in memory
        if (!bitmap.Allocate(kWidth, kHeight, im::pf24RGB)) {
            std::fprintf(stderr, "cannot allocate the page bitmap\n");
            return 2;
        }
        im::TIOParams params;
        params.PdfCompression = 0;
        im::IOProgress progress;
        std::printf("page pixel data: %.1f MiB; resident before pages: %.1f MiB\n", page_mib,
                    CurrentRssMiB());

        const auto start = Clock::now();
        auto output = im::PdfBeginDocument();
        for (int page = 0; page < page_count; ++page) {
            // A different picture on every page: a band of rows that moves down.
            for (std::int32_t y = 0; y < kHeight; ++y) {
                std::uint8_t* row = bitmap.GetRow(y);
                const auto shade = static_cast<std::uint8_t>((y + page * 8) & 0xFF);
                for (std::int32_t x = 0; x < kWidth * 3; ++x) {
                    row[x] = static_cast<std::uint8_t>(shade ^ x);
                }
            }
            im::PdfAddPage(*output, bitmap, params, progress);
        }
        const auto added = Clock::now();
        const double peak_adding = PeakRssMiB();
        std::printf("%d pages added in %.2f s; peak resident %.1f MiB, now %.1f MiB, open "
                    "temporary files %d\n",
                    page_count, std::chrono::duration<double>(added - start).count(), peak_adding,
                    CurrentRssMiB(), OpenTemporaryFiles());

        im::TImFileStream stream(im::TImFileDescriptor(
            ::open(output_name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)));
        if (stream.Descriptor() < 0) {
            std::perror(output_name.c_str());
            return 2;
        }
        if (!im::PdfEndDocument(std::move(output), stream, params)) {
            std::fprintf(stderr, "the document could not be written\n");
            result = 1;
        }
        const auto written = Clock::now();
        std::printf("document written in %.2f s; peak resident %.1f MiB (%.1f pages of pixel "
                    "data)\n",
                    std::chrono::duration<double>(written - added).count(), PeakRssMiB(),
                    PeakRssMiB() / page_mib);
    }

    const int open_files = OpenTemporaryFiles();
    int left = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::printf("left behind: %s\n", entry.path().c_str());
        ++left;
    }
    std::printf("temporary files open after the end: %d; left in the folder: %d\n", open_files,
                left);
    fs::remove_all(folder);
    return (open_files != 0 || left != 0) ? 1 : result;
}
