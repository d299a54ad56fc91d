// SPDX-License-Identifier: GPL-3.0-or-later
#include "jpeg/jpeg_transcode.h"

#include "jpeg/jpeg_block_store.h"
#include "jpeg/jpeg_huffman.h"
#include "jpeg/jpeg_library.h"
#include "jpeg/jpeg_markers.h"
#include "jpeg/jpeg_page.h"
#include "jpeg/jpeg_page_tables.h"
#include "jpeg/jpeg_write_settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>

namespace im {

namespace {

constexpr int kMaxComponents = 3;
constexpr int kBlockSize = DCTSIZE;
constexpr int kBlockCoefficients = DCTSIZE2;

// The blocks of one component as arrays hold them: whole MCUs.
struct TBlockPlane {
    JDIMENSION Columns = 0;
    JDIMENSION Rows = 0;
};

JDIMENSION RoundUp(JDIMENSION value, int multiple) {
    const auto m = static_cast<JDIMENSION>(multiple);
    return (value + m - 1) / m * m;
}

TBlockPlane PlaneOf(const jpeg_component_info& component) {
    return {RoundUp(component.width_in_blocks, component.h_samp_factor),
            RoundUp(component.height_in_blocks, component.v_samp_factor)};
}

// What one component's blocks go through: for each coefficient of a turned block, the source
// coefficient it comes from and whether it changes sign, and the requantisation of the turned
// block.
struct TBlockMapping {
    std::array<std::uint8_t, kBlockCoefficients> From{};
    std::array<bool, kBlockCoefficients> Negate{};
    TImBlockRequantiser Requantise;
    TImJpegTurn Turn;

    // Coefficient (u, v) of the turned block is (v, u) of the source when transposed, negated
    // for odd u when the columns are mirrored and for odd v when the rows are flipped.
    TBlockMapping(const UINT16* from, const UINT16* to, const TImJpegTurn& turn) : Turn(turn) {
        TImBlockRequantiser::TEntries source_entries{};
        TImBlockRequantiser::TEntries page_entries{};
        for (int v = 0; v < kBlockSize; ++v) {
            for (int u = 0; u < kBlockSize; ++u) {
                const int k = v * kBlockSize + u;
                const int source = turn.Transpose ? u * kBlockSize + v : k;
                const auto n = static_cast<std::size_t>(k);
                From[n] = static_cast<std::uint8_t>(source);
                Negate[n] = (turn.MirrorColumns && (u & 1) != 0) != (turn.FlipRows && (v & 1) != 0);
                source_entries[n] = from[source];
                page_entries[n] = to[k];
            }
        }
        Requantise = TImBlockRequantiser(source_entries, page_entries);
    }
    TBlockMapping() = default;
};

// The source block turned, not yet requantised: requantisation is the same for a value and
// its negation.
void TurnBlock(const JCOEF* source, JCOEF* target, const TBlockMapping& mapping) {
    for (std::size_t k = 0; k < kBlockCoefficients; ++k) {
        const JCOEF value = source[mapping.From[k]];
        target[k] = static_cast<JCOEF>(mapping.Negate[k] ? -value : value);
    }
}

// Requantises rows of unturned blocks where they lie, as the writer first reads them: the
// blocks are still in the cache for its entropy coding. `context` is the TBlockMapping.
void RequantiseRows(void* context, JBLOCKARRAY rows, JDIMENSION count, JDIMENSION blocks_per_row) {
    const auto& mapping = *static_cast<const TBlockMapping*>(context);
    for (JDIMENSION row = 0; row < count; ++row) {
        mapping.Requantise.Apply(rows[row][0], blocks_per_row);
    }
}

// Fills the turned plane `target` (of `size`) from `source`. Library calls: runs inside Run().
void TurnPlane(j_common_ptr info, jvirt_barray_ptr source, jvirt_barray_ptr target,
               TBlockPlane size, const TBlockMapping& mapping) {
    const TImJpegTurn& turn = mapping.Turn;
    for (JDIMENSION row = 0; row < size.Rows; ++row) {
        JBLOCKROW blocks = *(*info->mem->access_virt_barray)(info, target, row, 1, TRUE);
        const JDIMENSION unflipped_row = turn.FlipRows ? size.Rows - 1 - row : row;
        JBLOCKROW source_row = nullptr;
        if (!turn.Transpose) {
            source_row = *(*info->mem->access_virt_barray)(info, source, unflipped_row, 1, FALSE);
        }
        for (JDIMENSION column = 0; column < size.Columns; ++column) {
            const JDIMENSION unmirrored = turn.MirrorColumns ? size.Columns - 1 - column : column;
            const JCOEF* block = nullptr;
            if (turn.Transpose) {
                block = (*(*info->mem->access_virt_barray)(info, source, unmirrored, 1,
                                                           FALSE))[unflipped_row];
            } else {
                block = source_row[unmirrored];
            }
            TurnBlock(block, blocks[column], mapping);
        }
        mapping.Requantise.Apply(blocks[0], size.Columns);
    }
}

// Counts the symbols of component `c` of the page, whose blocks are `plane`, in the order the
// writer codes them: MCU after MCU, the component's blocks of an MCU row by row; blocks past
// the picture's edge within an MCU are coded as zero blocks with the DC of the block before.
// Requantises every row first when `requantise` is given. False when a coefficient needs more
// bits than baseline coding has. Library calls: runs inside Run().
bool CountPlane(j_common_ptr info, const jpeg_compress_struct& out, int c, jvirt_barray_ptr plane,
                const TBlockMapping* requantise, TImJpegPageCounts& counts) {
    const jpeg_component_info& component = out.comp_info[c];
    const bool interleaved = out.num_components > 1;
    const int mcu_width = interleaved ? component.h_samp_factor : 1;
    const int mcu_height = interleaved ? component.v_samp_factor : 1;
    // The writer's own figures are set only once it starts.
    int max_h = 1;
    int max_v = 1;
    for (int other = 0; other < out.num_components; ++other) {
        max_h = std::max(max_h, out.comp_info[other].h_samp_factor);
        max_v = std::max(max_v, out.comp_info[other].v_samp_factor);
    }
    const auto blocks_in = [](JDIMENSION pixels, int factor, int max_factor) {
        const auto per_block = static_cast<std::uint64_t>(max_factor * kBlockSize);
        return static_cast<JDIMENSION>(
            (std::uint64_t{pixels} * static_cast<std::uint64_t>(factor) + per_block - 1) /
            per_block);
    };
    const JDIMENSION blocks_across = blocks_in(out.image_width, component.h_samp_factor, max_h);
    const JDIMENSION blocks_down = blocks_in(out.image_height, component.v_samp_factor, max_v);
    const JDIMENSION mcus_across =
        RoundUp(blocks_across, mcu_width) / static_cast<JDIMENSION>(mcu_width);
    const JDIMENSION mcus_down =
        RoundUp(blocks_down, mcu_height) / static_cast<JDIMENSION>(mcu_height);
    TImSymbolCounts& dc = counts.Dc[static_cast<std::size_t>(component.dc_tbl_no)];
    TImSymbolCounts& ac = counts.Ac[static_cast<std::size_t>(component.ac_tbl_no)];
    std::int32_t last_dc = 0;
    for (JDIMENSION mcu_row = 0; mcu_row < mcus_down; ++mcu_row) {
        const JDIMENSION first_row = mcu_row * static_cast<JDIMENSION>(mcu_height);
        const JDIMENSION rows =
            std::min<JDIMENSION>(static_cast<JDIMENSION>(mcu_height), blocks_down - first_row);
        JBLOCKARRAY buffer =
            (*info->mem->access_virt_barray)(info, plane, first_row, rows, requantise != nullptr);
        for (JDIMENSION r = 0; r < rows; ++r) {
            if (requantise != nullptr) {
                requantise->Requantise.Apply(buffer[r][0], blocks_across);
            }
            for (JDIMENSION column = 0; column < blocks_across; ++column) {
                if (!CountAcSymbols(buffer[r][column], ac)) { return false; }
            }
        }
        for (JDIMENSION mcu = 0; mcu < mcus_across; ++mcu) {
            for (JDIMENSION y = 0; y < static_cast<JDIMENSION>(mcu_height); ++y) {
                for (JDIMENSION x = 0; x < static_cast<JDIMENSION>(mcu_width); ++x) {
                    const JDIMENSION column = mcu * static_cast<JDIMENSION>(mcu_width) + x;
                    if (y >= rows || column >= blocks_across) {
                        // A block past the edge: the same DC, no AC (end of block).
                        ++dc[0];
                        ++ac[0];
                        continue;
                    }
                    const std::int32_t value = buffer[y][column][0];
                    if (!CountDcSymbol(value - last_dc, dc)) { return false; }
                    last_dc = value;
                }
            }
        }
    }
    return true;
}

// With an even ratio between the page's table and the source's (quality 90 into 80: most
// entries double) every odd quantised value lands exactly halfway between two of the page's
// steps: half a step of error on a large share of the coefficients, where re-encoding decoded
// pixels has the pixels' rounding to break the ties. When more than half of the entries are
// such even multiples, those entries become one step finer, which has no ties; a few even
// entries (quality 92 into 80) cost less than the finer steps would add.
void AvoidHalfSteps(const JQUANT_TBL& from, JQUANT_TBL& to) {
    const auto even_multiple = [&](int k) {
        const int source = from.quantval[k];
        const int page = to.quantval[k];
        return source > 0 && page > 1 && page % source == 0 && (page / source) % 2 == 0;
    };
    int count = 0;
    for (int k = 0; k < kBlockCoefficients; ++k) {
        count += even_multiple(k) ? 1 : 0;
    }
    if (2 * count <= kBlockCoefficients) { return; }
    for (int k = 0; k < kBlockCoefficients; ++k) {
        if (even_multiple(k)) { to.quantval[k] = static_cast<UINT16>(to.quantval[k] - 1); }
    }
}

bool SameColourLayout(const TImPageEncoding& encoding, J_COLOR_SPACE source) {
    return (encoding.JpegColorSpace == 2 && source == JCS_YCbCr) ||
           (encoding.JpegColorSpace == 1 && source == JCS_GRAYSCALE);
}

// True when the turn mirrors only dimensions that are whole MCUs: a mirrored partial MCU would
// bring the padding blocks into the picture.
bool TurnFitsMcus(const jpeg_decompress_struct& source, const TImJpegTurn& turn) {
    const auto mcu_width = static_cast<JDIMENSION>(source.max_h_samp_factor * kBlockSize);
    const auto mcu_height = static_cast<JDIMENSION>(source.max_v_samp_factor * kBlockSize);
    // In the source's terms: a transposed picture's columns are the source's rows.
    const bool mirrors_x = turn.Transpose ? turn.FlipRows : turn.MirrorColumns;
    const bool mirrors_y = turn.Transpose ? turn.MirrorColumns : turn.FlipRows;
    return (!mirrors_x || source.image_width % mcu_width == 0) &&
           (!mirrors_y || source.image_height % mcu_height == 0);
}

} // namespace

std::int32_t RequantiseCoefficient(std::int32_t value, std::int32_t from, std::int32_t to,
                                   bool dead_zone) {
    if (to <= 0) { return 0; }
    const std::int64_t scaled = static_cast<std::int64_t>(value) * from;
    const std::int64_t half = dead_zone ? to * 7 / 16 : to / 2;
    const std::int64_t q = scaled >= 0 ? (scaled + half) / to : -((-scaled + half) / to);
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(q, -32767, 32767));
}

TImBlockRequantiser::TImBlockRequantiser(const TEntries& from, const TEntries& to) {
    for (std::size_t k = 0; k < kCoefficients; ++k) {
        const std::int32_t source = from[k];
        const std::int32_t page = to[k];
        const bool dead_zone = k != 0;
        exact_[k] = TImRequantiser(source, page, dead_zone);
        narrow_ = narrow_ && source >= 0 && source <= 255 && page >= 0 && page <= 255;
        from_[k] = static_cast<std::uint32_t>(source);
        half_[k] = static_cast<std::uint32_t>(dead_zone ? page * 7 / 16 : page / 2);
        reciprocal_[k] =
            page > 0 ? static_cast<std::uint32_t>(
                           ((std::uint64_t{1} << 31) + static_cast<std::uint64_t>(page) - 1) /
                           static_cast<std::uint64_t>(page))
                     : 0;
    }
}

namespace {

// The branch-free requantisation, built for the machine's widest vectors where the compiler
// can pick them at run time.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void RequantiseNarrow(std::int16_t* blocks, std::size_t count, const std::uint32_t* from,
                      const std::uint32_t* half, const std::uint32_t* reciprocal) {
    constexpr std::size_t n = TImBlockRequantiser::kCoefficients;
    for (std::size_t b = 0; b < count; ++b) {
        std::int16_t* block = blocks + b * n;
        for (std::size_t k = 0; k < n; ++k) {
            const std::int32_t value = block[k];
            const auto magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
            const std::uint32_t scaled = magnitude * from[k] + half[k];
            auto q = static_cast<std::uint32_t>((std::uint64_t{scaled} * reciprocal[k]) >> 31);
            q = q > 32767 ? 32767 : q;
            const auto signed_q = static_cast<std::int32_t>(q);
            block[k] = static_cast<std::int16_t>(value < 0 ? -signed_q : signed_q);
        }
    }
}

} // namespace

void TImBlockRequantiser::Apply(std::int16_t* blocks, std::size_t count) const {
    if (narrow_) {
        RequantiseNarrow(blocks, count, from_.data(), half_.data(), reciprocal_.data());
        return;
    }
    for (std::size_t i = 0; i < count * kCoefficients; ++i) {
        blocks[i] = static_cast<std::int16_t>(exact_[i % kCoefficients].Apply(blocks[i]));
    }
}

TImJpegTurn JpegTurnOf(std::int32_t orientation) {
    switch (orientation) {
    case 2:
        return {false, true, false};
    case 3:
        return {false, true, true};
    case 4:
        return {false, false, true};
    case 5:
        return {true, false, false};
    case 6:
        return {true, true, false};
    case 7:
        return {true, true, true};
    case 8:
        return {true, false, true};
    default:
        return {};
    }
}

bool TranscodeJpegPageStream(TImStream& source, TImStream& target, const TImPageEncoding& encoding,
                             std::int32_t orientation, bool optimize, TImJpegBlockStore* blocks) {
    TImJpegBlockStore local_blocks;
    TImJpegBlockStore& store = blocks != nullptr ? *blocks : local_blocks;
    if (encoding.Jpeg.Smoothing != 0) { return false; }
    const std::optional<std::int64_t> start = FindJpegStart(source);
    if (!start || !source.Seek(*start)) { return false; }
    bool aborted = false;
    TJpegDecompressor reader(&aborted);
    if (!reader.Created()) { return false; }
    store.BindReader(reader.Info());
    reader.AttachSource(source);
    jpeg_decompress_struct& in = reader.Info();
    if (!reader.Run([](jpeg_decompress_struct& i) { jpeg_read_header(&i, TRUE); }) || aborted) {
        return false;
    }
    if (!SameColourLayout(encoding, in.jpeg_color_space) || in.data_precision != 8 ||
        in.num_components > kMaxComponents) {
        return false;
    }
    const TImJpegTurn turn = JpegTurnOf(orientation);
    const bool turned = turn.Transpose || turn.MirrorColumns || turn.FlipRows;
    if (!TurnFitsMcus(in, turn)) { return false; }

    // The page's frame, as the pixel path sets it up, to compare with the source's.
    TJpegCompressor writer(&aborted);
    if (!writer.Created()) { return false; }
    store.BindWriter(writer.Info());
    writer.AttachDestination(target, &aborted);
    jpeg_compress_struct& out = writer.Info();
    out.image_width = turn.Transpose ? in.image_height : in.image_width;
    out.image_height = turn.Transpose ? in.image_width : in.image_height;
    out.in_color_space = in.jpeg_color_space;
    out.input_components = in.num_components;
    TJpegWriteSettings settings =
        JpegWriteSettings(encoding.Jpeg, encoding.JpegColorSpace, encoding.DpiX, encoding.DpiY);
    settings.Optimize = settings.Optimize || optimize;
    if (!writer.Run([&](jpeg_compress_struct& i) { ApplyJpegWriteSettings(i, settings); })) {
        return false;
    }
    if (out.num_components != in.num_components) { return false; }
    for (int c = 0; c < in.num_components; ++c) {
        const jpeg_component_info& from = in.comp_info[c];
        const jpeg_component_info& to = out.comp_info[c];
        const int h = turn.Transpose ? from.v_samp_factor : from.h_samp_factor;
        const int v = turn.Transpose ? from.h_samp_factor : from.v_samp_factor;
        if (h != to.h_samp_factor || v != to.v_samp_factor) { return false; }
    }

    // The turned planes, like the source's coefficients, are arrays of the block store, laid
    // out with the source's own when the coefficients are read.
    std::array<jvirt_barray_ptr, kMaxComponents> turned_planes{};
    std::array<TBlockPlane, kMaxComponents> planes{};
    if (!reader.Run([&](jpeg_decompress_struct& i) {
            const auto common = reinterpret_cast<j_common_ptr>(&i);
            for (int c = 0; c < i.num_components; ++c) {
                const jpeg_component_info& component = i.comp_info[c];
                const TBlockPlane plane = PlaneOf(component);
                planes[static_cast<std::size_t>(c)] =
                    turn.Transpose ? TBlockPlane{plane.Rows, plane.Columns} : plane;
                if (!turned) { continue; }
                const int access_rows =
                    turn.Transpose ? component.h_samp_factor : component.v_samp_factor;
                turned_planes[static_cast<std::size_t>(c)] = (*i.mem->request_virt_barray)(
                    common, JPOOL_IMAGE, FALSE, planes[static_cast<std::size_t>(c)].Columns,
                    planes[static_cast<std::size_t>(c)].Rows, static_cast<JDIMENSION>(access_rows));
            }
        })) {
        return false;
    }
    jvirt_barray_ptr* coefficients = nullptr;
    if (!reader.Run(
            [&](jpeg_decompress_struct& i) { coefficients = jpeg_read_coefficients(&i); }) ||
        aborted || coefficients == nullptr || reader.Errors().WarningCount != 0) {
        return false;
    }
    std::array<TBlockMapping, kMaxComponents> mappings{};
    std::array<bool, NUM_QUANT_TBLS> adjusted{};
    for (int c = 0; c < in.num_components; ++c) {
        const JQUANT_TBL* from = in.comp_info[c].quant_table;
        const int to_number = out.comp_info[c].quant_tbl_no;
        JQUANT_TBL* to = out.quant_tbl_ptrs[to_number];
        if (from == nullptr || to == nullptr) { return false; }
        // A table shared by components (both chroma ones) follows the first one's source.
        if (!adjusted[static_cast<std::size_t>(to_number)]) {
            AvoidHalfSteps(*from, *to);
            adjusted[static_cast<std::size_t>(to_number)] = true;
        }
        mappings[static_cast<std::size_t>(c)] = TBlockMapping(from->quantval, to->quantval, turn);
    }
    if (turned) {
        const bool mapped = reader.Run([&](jpeg_decompress_struct& i) {
            const auto common = reinterpret_cast<j_common_ptr>(&i);
            for (int c = 0; c < i.num_components; ++c) {
                const auto n = static_cast<std::size_t>(c);
                TurnPlane(common, coefficients[c], turned_planes[n], planes[n], mappings[n]);
            }
        });
        if (!mapped) { return false; }
    }
    jvirt_barray_ptr* written = turned ? turned_planes.data() : coefficients;
    if (out.optimize_coding != FALSE && OneBaselineScan(out) &&
        out.num_components <= kMaxComponents) {
        // Optimised tables from counts of our own, taken as the blocks are requantised: the
        // writer then codes the blocks once instead of gathering its statistics first.
        TImJpegPageCounts counts;
        bool counted = true;
        const bool ran = reader.Run([&](jpeg_decompress_struct& i) {
            const auto common = reinterpret_cast<j_common_ptr>(&i);
            for (int c = 0; c < i.num_components && counted; ++c) {
                counted =
                    CountPlane(common, out, c, written[c],
                               turned ? nullptr : &mappings[static_cast<std::size_t>(c)], counts);
            }
        });
        if (!ran || !counted || !writer.Run([&](jpeg_compress_struct& i) {
                SetOptimalTables(i, counts);
                i.optimize_coding = FALSE; // one pass: the tables are there
            })) {
            return false;
        }
    } else if (!turned) {
        // Unturned blocks are requantised where they lie as the writer comes to them.
        for (int c = 0; c < in.num_components; ++c) {
            if (!store.SetFirstRead(coefficients[c], RequantiseRows,
                                    &mappings[static_cast<std::size_t>(c)])) {
                return false;
            }
        }
    }

    const bool ok =
        writer.Run([&](jpeg_compress_struct& i) { jpeg_write_coefficients(&i, written); }) &&
        WriteJpegSegmentList(writer, JpegPageSegments(encoding)) &&
        writer.Run([](jpeg_compress_struct& i) { jpeg_finish_compress(&i); });
    // The store holds the planes the writer read: the writer finished first.
    return ok && !aborted;
}

} // namespace im
