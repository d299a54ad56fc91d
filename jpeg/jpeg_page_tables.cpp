// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_page_tables.h"

#include <jerror.h>
#include <jpegint.h>

#include <algorithm>
#include <iterator>

namespace im {

void SetOptimalTables(jpeg_compress_struct& out, const TImJpegPageCounts& counts) {
    // The lambda allocates a table only for an empty slot. The huffval array is zeroed before the
    // copy, so entries past table.Count never keep a previous table's values.
    const auto set = [&](JHUFF_TBL*& slot, const TImSymbolCounts& symbols) {
        const TImHuffmanTable table = OptimalHuffmanTable(symbols);
        if (slot == nullptr) { slot = jpeg_alloc_huff_table(reinterpret_cast<j_common_ptr>(&out)); }
        std::copy(table.Bits.begin(), table.Bits.end(), slot->bits);
        std::fill(std::begin(slot->huffval), std::end(slot->huffval), UINT8{0});
        std::copy_n(table.Values.begin(), table.Count, slot->huffval);
        // FALSE makes the library emit this table in a DHT segment.
        slot->sent_table = FALSE;
    };
    // Components that share a table number are written only once. For example, two chroma
    // components both using AC table 1 are handled together, because the counts for a table number
    // already cover every component using it.
    std::array<bool, NUM_HUFF_TBLS> dc_done{};
    std::array<bool, NUM_HUFF_TBLS> ac_done{};
    for (int c = 0; c < out.num_components; ++c) {
        const auto dc = static_cast<std::size_t>(out.comp_info[c].dc_tbl_no);
        const auto ac = static_cast<std::size_t>(out.comp_info[c].ac_tbl_no);
        if (!dc_done[dc]) { set(out.dc_huff_tbl_ptrs[dc], counts.Dc[dc]); }
        if (!ac_done[ac]) { set(out.ac_huff_tbl_ptrs[ac], counts.Ac[ac]); }
        dc_done[dc] = true;
        ac_done[ac] = true;
    }
}

bool OneBaselineScan(const jpeg_compress_struct& out) {
    // A null scan_info means there is no multi-scan script. Together with no restarts, Huffman
    // coding and few enough components for one scan, the page is a single interleaved baseline
    // scan.
    return out.scan_info == nullptr && out.restart_interval == 0 && out.restart_in_rows == 0 &&
           out.arith_code == FALSE && out.num_components <= MAX_COMPS_IN_SCAN;
}

bool TImJpegStatisticsPass::Take(jpeg_compress_struct& compressor) {
    // The first pass of an optimised single scan is the statistics pass: its MCUs go to the
    // entropy coder only to be counted.
    if (compressor.optimize_coding == FALSE || !OneBaselineScan(compressor) ||
        compressor.progressive_mode != FALSE ||
        compressor.comps_in_scan != compressor.num_components || compressor.entropy == nullptr) {
        return false;
    }
    // The counts and DC predictions are reset, so a reused object adds nothing from an earlier
    // pass. Each component's DC prediction starts at 0, as a scan's does.
    counts_ = {};
    last_dc_ = {};
    // The static callbacks recover this object through client_data.
    compressor.client_data = this;
    // The library's start of the next pass sets its own functions again.
    compressor.entropy->encode_mcu = CountMcu;
    compressor.entropy->finish_pass = FinishPass;
    return true;
}

boolean TImJpegStatisticsPass::CountMcu(j_compress_ptr compressor, JBLOCKROW* blocks) {
    auto& self = *static_cast<TImJpegStatisticsPass*>(compressor->client_data);
    for (int b = 0; b < compressor->blocks_in_MCU; ++b) {
        // MCU_membership gives each block's component index within the scan. That index selects
        // the component's tables and its own DC prediction.
        const int c = compressor->MCU_membership[b];
        const jpeg_component_info& component = *compressor->cur_comp_info[c];
        const JCOEF* block = blocks[b][0];
        auto& last_dc = self.last_dc_[static_cast<std::size_t>(c)];
        // DC is counted as the difference from the same component's previous block. For example, a
        // DC of 50 after 47 counts a difference of 3.
        const bool counted =
            CountDcSymbol(block[0] - last_dc,
                          self.counts_.Dc[static_cast<std::size_t>(component.dc_tbl_no)]) &&
            CountAcSymbols(block, self.counts_.Ac[static_cast<std::size_t>(component.ac_tbl_no)]);
        // As the library's own counting: a coefficient baseline coding cannot hold.
        if (!counted) {
            // libjpeg requires error_exit never to return, so the DC update below is not reached
            // after an error.
            compressor->err->msg_code = JERR_BAD_DCT_COEF;
            (*compressor->err->error_exit)(reinterpret_cast<j_common_ptr>(compressor));
        }
        last_dc = block[0];
    }
    return TRUE;
}

void TImJpegStatisticsPass::FinishPass(j_compress_ptr compressor) {
    const auto& self = *static_cast<const TImJpegStatisticsPass*>(compressor->client_data);
    // The tables are built from this object's counts and placed in the writer's slots, ready for
    // the output pass that follows.
    SetOptimalTables(*compressor, self.counts_);
}

} // namespace im
