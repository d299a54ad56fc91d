// SPDX-License-Identifier: GPL-3.0-or-later
// A page's optimised Huffman tables from symbol counts of our own (jpeg_huffman.h) rather than
// from the library's statistics pass, which codes every block once just to count its symbols.
#pragma once

#include "jpeg/jpeg_huffman.h"

#include <cstdio> // before jpeglib.h, which uses FILE without including it

#include <jpeglib.h>

#include <array>
#include <cstdint>

namespace im {

// A page's symbol counts per table number.
struct TImJpegPageCounts {
    std::array<TImSymbolCounts, NUM_HUFF_TBLS> Dc{};
    std::array<TImSymbolCounts, NUM_HUFF_TBLS> Ac{};
};

// Puts the optimal tables for `counts` in the writer's table slots of the tables its components
// use. Library calls: runs inside the writer's Run().
void SetOptimalTables(jpeg_compress_struct& out, const TImJpegPageCounts& counts);

// True when the page is one baseline Huffman scan of all components without restart markers:
// the scan whose symbols our counting covers.
bool OneBaselineScan(const jpeg_compress_struct& out);

// Counts the symbols of a compressor's statistics pass itself: once jpeg_start_compress has
// begun that pass (optimize_coding, OneBaselineScan), Take has the compressor hand every MCU
// to this object instead of to the library's counting, and at the pass's end the tables from
// these counts take the library's place. The output is the same bytes. Takes the compressor's
// client_data; must outlive the pass (jpeg_finish_compress or the compressor's end).
class TImJpegStatisticsPass {
public:
    TImJpegStatisticsPass() = default;
    TImJpegStatisticsPass(const TImJpegStatisticsPass&) = delete;
    TImJpegStatisticsPass& operator=(const TImJpegStatisticsPass&) = delete;

    // False, changing nothing, when the compressor is not in such a pass. Library calls: runs
    // inside Run(), after jpeg_start_compress.
    bool Take(jpeg_compress_struct& compressor);

private:
    static boolean CountMcu(j_compress_ptr compressor, JBLOCKROW* blocks);
    static void FinishPass(j_compress_ptr compressor);

    TImJpegPageCounts counts_;
    std::array<std::int32_t, MAX_COMPS_IN_SCAN> last_dc_{};
};

} // namespace im
