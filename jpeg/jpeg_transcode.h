// SPDX-License-Identifier: GPL-3.0-or-later
// Re-encoding a JPEG page in the DCT domain: the source's quantised coefficients are brought to
// the page's quantisation tables and entropy-coded again, without inverse and forward
// transforms, colour conversion or chroma resampling. EXIF turns are done on the blocks when
// the picture's size is a whole number of MCUs in every dimension a turn mirrors.
#pragma once

#include "bitmap/streams.h"
#include "params/io_params.h"
#include "params/page_encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace im {

class TImJpegBlockStore;

// A quantised coefficient `value` of a table entry `from` in the table entry `to`: value × from
// / to rounded to the nearest integer, halves away from zero, within ±32,767. With `dead_zone`
// (the AC coefficients) a fraction must reach 9/16 instead of 1/2 to round away from zero:
// the coefficients of photos cluster toward zero within each step of the source's table, so
// the value nearer zero is on average the nearer one to the picture's own, and it takes fewer
// bits (photos' pages came out 4 to 11% smaller than with plain rounding, within ±0.05 dB).
std::int32_t RequantiseCoefficient(std::int32_t value, std::int32_t from, std::int32_t to,
                                   bool dead_zone);

// RequantiseCoefficient for one pair of table entries, by a multiplication instead of a division:
// n / to is (n × ceil(2^32 / to)) >> 32 for every n below 2^32 / to, which holds for every
// value of ±32,767 times an 8-bit entry.
class TImRequantiser {
public:
    TImRequantiser() = default;
    TImRequantiser(std::int32_t from, std::int32_t to, bool dead_zone)
        : from_(static_cast<std::uint32_t>(from)),
          half_(static_cast<std::uint32_t>(dead_zone ? to * 7 / 16 : to / 2)),
          reciprocal_(to > 0 ? ((std::uint64_t{1} << 32) + static_cast<std::uint64_t>(to) - 1) /
                                   static_cast<std::uint64_t>(to)
                             : 0) {}
    std::int32_t Apply(std::int32_t value) const {
        const std::uint32_t magnitude = static_cast<std::uint32_t>(value < 0 ? -value : value);
        const std::uint64_t n = std::uint64_t{magnitude} * from_ + half_;
        auto q = static_cast<std::int32_t>((n * reciprocal_) >> 32);
        q = q > 32767 ? 32767 : q;
        return value < 0 ? -q : q;
    }

private:
    std::uint32_t from_ = 0;
    std::uint32_t half_ = 0;
    std::uint64_t reciprocal_ = 0;
};

// RequantiseCoefficient for whole blocks of 64 coefficients (natural order), one pair of table
// entries per place in the block, computed without branches so that the compiler turns it into
// vector instructions: n / to is (n × ceil(2^31 / to)) >> 31 for every n with n × to below
// 2^31, which holds for magnitudes up to 32,768 times 8-bit entries. A wider entry (a 16-bit
// table) takes TImRequantiser coefficient by coefficient.
class TImBlockRequantiser {
public:
    static constexpr std::size_t kCoefficients = 64;
    using TEntries = std::array<std::int32_t, kCoefficients>;

    TImBlockRequantiser() = default;
    // The AC places (all but the first) round with the dead zone.
    TImBlockRequantiser(const TEntries& from, const TEntries& to);
    // Requantises `count` blocks that follow one another from `blocks` where they lie.
    void Apply(std::int16_t* blocks, std::size_t count) const;

private:
    alignas(64) std::array<std::uint32_t, kCoefficients> from_{};
    alignas(64) std::array<std::uint32_t, kCoefficients> half_{};
    alignas(64) std::array<std::uint32_t, kCoefficients> reciprocal_{};
    std::array<TImRequantiser, kCoefficients> exact_{};
    bool narrow_ = true; // every entry fits 8 bits
};

// How a turn by EXIF orientation `orientation` (2 to 8) is made of a transposition followed by
// a mirror of the columns and a flip of the rows; nothing for 1 and for every other value.
struct TImJpegTurn {
    bool Transpose = false;
    bool MirrorColumns = false;
    bool FlipRows = false;
};
TImJpegTurn JpegTurnOf(std::int32_t orientation);

// Writes into `target` the page stream the pixel path writes for `encoding` (WriteJpegPage)
// for the JPEG that starts at the position of `source` (or up to 149 bytes after it), decoded
// and turned upright by `orientation`: the same frame, JFIF density and metadata segments, and
// the same quantisation tables but where more than half of a table's entries are even
// multiples of the source's (those become one step finer). `encoding` describes the picture as
// its read left it, with the EXIF orientation in its segments already set to 1 when the picture
// is turned. Huffman tables are optimised when `optimize` or the encoding's JPEG settings ask
// for it. The coefficients are held in `blocks` (kept for the next call) or, without one, in
// memory of this call's own.
//
// False, with nothing useful in `target`, where the pixel path has to make the page: the page is
// not YCbCr or gray, or the source's colour space or chroma sampling (transposed for turns by a
// quarter) differs from the page's, samples are not 8 bits, smoothing is on, the source is
// damaged (a library error or warning), or a turn mirrors a dimension that is not a whole
// number of MCUs.
[[nodiscard]] bool TranscodeJpegPageStream(TImStream& source, TImStream& target,
                                           const TImPageEncoding& encoding,
                                           std::int32_t orientation, bool optimize,
                                           TImJpegBlockStore* blocks = nullptr);

} // namespace im
