// SPDX-License-Identifier: GPL-3.0-or-later
// JBIG2 against Group 4 on 20 generated text pages of 2480 x 3508 pixels (A4 at 300 dpi), as a
// 1-bit bitmap stores them: bytes of each page and encode time (the best of N rounds, one thread).
// Prints a Markdown table; exits 1 when the JBIG2 bytes of all pages exceed 0.8 of the Group 4
// bytes. Usage: jbig2_sizes_bench [ROUNDS]
#include "bench/fax_page.h"
#include "bitmap/streams.h"
#include "codecs/jbig2_encoder.h"
#include "tests/support/bilevel_pictures.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using im::test::TBilevelPicture;
using Clock = std::chrono::steady_clock;

constexpr std::int32_t kPages = 20;
constexpr double kLimit = 0.8;

std::int64_t Group4Bytes(const TBilevelPicture& page) {
    im::TImMemoryStream stream;
    return im::bench::EncodeFaxPage(page, stream);
}

std::int64_t Jbig2Bytes(const TBilevelPicture& page) {
    im::TImJbig2Encoder encoder(page.width, page.height, true);
    for (std::int32_t y = 0; y < page.height; ++y) {
        encoder.AddRow(page.Row(y));
    }
    return static_cast<std::int64_t>(encoder.Finish().size());
}

// The bytes and the best time in milliseconds of `rounds` runs of `encode`.
template <class Encode>
std::pair<std::int64_t, double> Measure(const TBilevelPicture& page, int rounds, Encode encode) {
    std::int64_t bytes = 0;
    double best = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const auto start = Clock::now();
        bytes = encode(page);
        const std::chrono::duration<double, std::milli> took = Clock::now() - start;
        best = std::min(best, took.count());
    }
    return {bytes, best};
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    std::printf(
        "| page | Group 4 bytes | JBIG2 bytes | JBIG2 / Group 4 | Group 4 ms | JBIG2 ms |\n");
    std::printf("|---:|---:|---:|---:|---:|---:|\n");
    std::int64_t g4_total = 0;
    std::int64_t jbig2_total = 0;
    double g4_ms = 0;
    double jbig2_ms = 0;
    for (std::int32_t seed = 1; seed <= kPages; ++seed) {
        const TBilevelPicture page =
            im::test::MakeTextPage(2480, 3508, static_cast<std::uint32_t>(seed));
        const auto [g4, g4_time] = Measure(page, rounds, Group4Bytes);
        const auto [jbig2, jbig2_time] = Measure(page, rounds, Jbig2Bytes);
        g4_total += g4;
        jbig2_total += jbig2;
        g4_ms += g4_time;
        jbig2_ms += jbig2_time;
        std::printf("| %d | %lld | %lld | %.3f | %.1f | %.1f |\n", seed, static_cast<long long>(g4),
                    static_cast<long long>(jbig2),
                    static_cast<double>(jbig2) / static_cast<double>(g4), g4_time, jbig2_time);
    }
    const double ratio = static_cast<double>(jbig2_total) / static_cast<double>(g4_total);
    std::printf("| all %d | %lld | %lld | **%.3f** | %.1f | %.1f |\n", kPages,
                static_cast<long long>(g4_total), static_cast<long long>(jbig2_total), ratio, g4_ms,
                jbig2_ms);
    return ratio <= kLimit ? 0 : 1;
}
