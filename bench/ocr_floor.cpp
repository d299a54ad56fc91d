// SPDX-License-Identifier: GPL-3.0-or-later
// The recognition floor of the OCR benchmark (bench/run_ocr_benchmark.sh): the recognitions a
// searchable document needs, and nothing else: every picture is loaded as orvandel-convert
// loads it and recognised by one Tesseract engine per thread (as the converter's -j threads
// hold them), with no document written.
//
//   ocr_floor JOBS LANGUAGES FILE...
//
// Prints "pages=N words=W" on success; an unreadable file or missing language data end the
// program with status 1 and a message. Run it with OMP_THREAD_LIMIT=1, as the converter runs.
#include "bitmap/bitmap.h"
#include "bitmap/page_picture.h"
#include "io/image_io.h"
#include "io/picture_loading.h"
#include "ocr/text_recognizer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("Usage: ocr_floor JOBS LANGUAGES FILE...\n", stderr);
        return 2;
    }
    const int jobs = std::atoi(argv[1]);
    const std::string languages = argv[2];
    const std::vector<std::string> files(argv + 3, argv + argc);
    if (!im::MissingOcrLanguages(languages).empty()) {
        std::fprintf(stderr, "ocr_floor: no data for %s\n", languages.c_str());
        return 1;
    }
    std::atomic<std::size_t> next{0};
    std::atomic<long> words{0};
    std::atomic<bool> failed{false};
    const auto work = [&] {
        im::TImTextRecognizer recognizer;
        if (!recognizer.Open(languages)) {
            failed = true;
            return;
        }
        for (std::size_t i = next++; i < files.size(); i = next++) {
            im::TImageIO io;
            im::TImLoadFailure failure;
            if (!im::LoadPictureFile(io, files[i], -1, failure) ||
                !im::MakePagePicture(io.Bitmap())) {
                std::fprintf(stderr, "ocr_floor: cannot read %s\n", files[i].c_str());
                failed = true;
                return;
            }
            words += static_cast<long>(
                recognizer.Recognize(io.Bitmap(), io.Params().DpiX()).Words.size());
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < std::max(1, jobs); ++t) {
        threads.emplace_back(work);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    if (failed) { return 1; }
    std::printf("pages=%zu words=%ld\n", files.size(), words.load());
    return 0;
}
