// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/jbig2_encoder.h"

#include "bitmap/bitmap.h"
#include "bitmap/streams.h"

#include <cstring>
#include <iterator>
#include <utility>

namespace im {

namespace {

// One state of the MQ coder's probability estimate: the LPS probability Qe, the next state after
// an MPS and after an LPS, and whether an LPS swaps the meaning of MPS.
struct TMqState {
    std::uint16_t Qe;
    std::uint8_t NextMps;
    std::uint8_t NextLps;
    bool Switch;
};

constexpr TMqState kMqStates[47] = {
    {0x5601, 1, 1, true},    {0x3401, 2, 6, false},   {0x1801, 3, 9, false},
    {0x0AC1, 4, 12, false},  {0x0521, 5, 29, false},  {0x0221, 38, 33, false},
    {0x5601, 7, 6, true},    {0x5401, 8, 14, false},  {0x4801, 9, 14, false},
    {0x3801, 10, 14, false}, {0x3001, 11, 17, false}, {0x2401, 12, 18, false},
    {0x1C01, 13, 20, false}, {0x1601, 29, 21, false}, {0x5601, 15, 14, true},
    {0x5401, 16, 14, false}, {0x5101, 17, 15, false}, {0x4801, 18, 16, false},
    {0x3801, 19, 17, false}, {0x3401, 20, 18, false}, {0x3001, 21, 19, false},
    {0x2801, 22, 19, false}, {0x2401, 23, 20, false}, {0x2201, 24, 21, false},
    {0x1C01, 25, 22, false}, {0x1801, 26, 23, false}, {0x1601, 27, 24, false},
    {0x1401, 28, 25, false}, {0x1201, 29, 26, false}, {0x1101, 30, 27, false},
    {0x0AC1, 31, 28, false}, {0x09C1, 32, 29, false}, {0x08A1, 33, 30, false},
    {0x0521, 34, 31, false}, {0x0441, 35, 32, false}, {0x02A1, 36, 33, false},
    {0x0221, 37, 34, false}, {0x0141, 38, 35, false}, {0x0111, 39, 36, false},
    {0x0085, 40, 37, false}, {0x0049, 41, 38, false}, {0x0025, 42, 39, false},
    {0x0015, 43, 40, false}, {0x0009, 44, 41, false}, {0x0005, 45, 42, false},
    {0x0001, 45, 43, false}, {0x5601, 46, 46, false},
};

// Segment types and the page every segment belongs to in a PDF image.
constexpr std::uint8_t kPageInformation = 48;
constexpr std::uint8_t kImmediateLosslessGenericRegion = 39;
constexpr std::uint8_t kPage = 1;

// Template 0 takes 16 pixels: 4 to the left on the row, 7 on the row above (x - 3 to x + 3, the
// outer two being the adaptive pixels at their nominal places) and 5 two rows up (x - 2 to x + 2,
// the outer two adaptive). The context's bits, high to low: (x - 2 … x + 2, y - 2), then
// (x - 3 … x + 3, y - 1), then (x - 4 … x - 1, y).
constexpr std::int32_t kContexts = 1 << 16;
// The context under which a row's typical-prediction flag is coded: the neighbourhood
// 1 0 0 1 1 / 0 1 1 0 0 1 0 / 0 1 0 1, which text seldom has.
constexpr std::uint32_t kTypicalContext = 0x9B25;
// The adaptive pixels' offsets as the region segment gives them: (3, -1), (-3, -1), (2, -2),
// (-2, -2).
constexpr std::uint8_t kNominalAdaptivePixels[8] = {3, 0xFF, 0xFD, 0xFF, 2, 0xFE, 0xFE, 0xFE};
// Region flags: arithmetic coding (not MMR), template 0, typical prediction on.
constexpr std::uint8_t kGenericRegionFlags = 0x08;
// Page flags: the page is eventually lossless; default pixel 0 (white), combined by OR.
constexpr std::uint8_t kPageFlags = 0x01;

// Pixels left and right of a row in the line buffers, read as white.
constexpr std::int32_t kMargin = 4;

void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 24));
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

// A segment header with no referred-to segments and a one-byte page association.
void PutSegmentHeader(std::vector<std::uint8_t>& out, std::uint32_t number, std::uint8_t type,
                      std::uint32_t data_length) {
    PutU32(out, number);
    out.push_back(type);
    out.push_back(0); // no referred-to segments
    out.push_back(kPage);
    PutU32(out, data_length);
}

} // namespace

void TImMqEncoder::Encode(std::uint8_t& context, std::uint32_t bit) {
    const TMqState& state = kMqStates[context >> 1];
    const std::uint32_t mps = context & 1u;
    a_ -= state.Qe;
    if (bit == mps) {
        if ((a_ & 0x8000u) != 0) {
            c_ += state.Qe;
            return;
        }
        // The MPS takes the smaller interval when the LPS's exceeds it (conditional exchange).
        if (a_ < state.Qe) {
            a_ = state.Qe;
        } else {
            c_ += state.Qe;
        }
        context = static_cast<std::uint8_t>(std::uint32_t{state.NextMps} << 1 | mps);
    } else {
        if (a_ < state.Qe) {
            c_ += state.Qe;
        } else {
            a_ = state.Qe;
        }
        const std::uint32_t next_mps = state.Switch ? 1 - mps : mps;
        context = static_cast<std::uint8_t>(std::uint32_t{state.NextLps} << 1 | next_mps);
    }
    Renormalize();
}

void TImMqEncoder::Renormalize() {
    do {
        a_ <<= 1;
        c_ <<= 1;
        if (--ct_ == 0) { ByteOut(); }
    } while ((a_ & 0x8000u) == 0);
}

// Moves the next byte from C into the code. A byte after 0xFF carries 7 bits only, so that no
// 0xFF is followed by a byte above 0x8F (those are markers); a carry into a byte that becomes
// 0xFF is handled the same way.
void TImMqEncoder::ByteOut() {
    std::uint8_t& last = bytes_.back();
    bool stuff = last == 0xFF;
    if (!stuff && c_ >= 0x8000000u) {
        ++last;
        if (last == 0xFF) {
            c_ &= 0x7FFFFFFu;
            stuff = true;
        }
    }
    if (stuff) {
        bytes_.push_back(static_cast<std::uint8_t>(c_ >> 20));
        c_ &= 0xFFFFFu;
        ct_ = 7;
    } else {
        bytes_.push_back(static_cast<std::uint8_t>(c_ >> 19));
        c_ &= 0x7FFFFu;
        ct_ = 8;
    }
}

std::vector<std::uint8_t> TImMqEncoder::Finish() {
    // Sets as many of C's low bits as the interval allows, so that the fewest bytes decide it.
    const std::uint32_t top = c_ + a_;
    c_ |= 0xFFFFu;
    if (c_ >= top) { c_ -= 0x8000u; }
    c_ <<= ct_;
    ByteOut();
    c_ <<= ct_;
    ByteOut();
    if (bytes_.back() != 0xFF) { bytes_.push_back(0xFF); }
    bytes_.push_back(0xAC);
    bytes_.erase(bytes_.begin()); // the place holder
    return std::move(bytes_);
}

TImJbig2Encoder::TImJbig2Encoder(std::int32_t width, std::int32_t height, bool white_is_1)
    : width_(width < 0 ? 0 : width), height_(height < 0 ? 0 : height), white_is_1_(white_is_1),
      lines_(3 * (static_cast<std::size_t>(width_) + 2 * kMargin), 0), contexts_(kContexts, 0) {}

void TImJbig2Encoder::AddRow(const std::uint8_t* row) {
    if (rows_ >= height_) { return; }
    const std::size_t stride = static_cast<std::size_t>(width_) + 2 * kMargin;
    std::uint8_t* line = lines_.data() + stride * static_cast<std::size_t>(rows_ % 3) + kMargin;
    const std::uint8_t flip = white_is_1_ ? 1 : 0;
    for (std::int32_t x = 0; x < width_; ++x) {
        line[x] = static_cast<std::uint8_t>(((row[x >> 3] >> (7 - (x & 7))) & 1) ^ flip);
    }
    CodeRow();
}

void TImJbig2Encoder::CodeRow() {
    const std::size_t stride = static_cast<std::size_t>(width_) + 2 * kMargin;
    // Rows above the first are white: the buffers start so and are overwritten only in turn.
    const std::uint8_t* line =
        lines_.data() + stride * static_cast<std::size_t>(rows_ % 3) + kMargin;
    const std::uint8_t* up1 =
        lines_.data() + stride * static_cast<std::size_t>((rows_ + 2) % 3) + kMargin;
    const std::uint8_t* up2 =
        lines_.data() + stride * static_cast<std::size_t>((rows_ + 1) % 3) + kMargin;
    ++rows_;
    // Typical prediction: a row equal to the one above is sent as one flag, coded as a change
    // from the previous row's flag.
    const bool typical = std::memcmp(line, up1, static_cast<std::size_t>(width_)) == 0;
    mq_.Encode(contexts_[kTypicalContext], typical != typical_ ? 1 : 0);
    typical_ = typical;
    if (typical) { return; }
    std::uint32_t two_up = 0; // (x - 2 … x + 2, y - 2), x + 2 lowest
    for (std::int32_t k = -2; k <= 2; ++k) {
        two_up = two_up << 1 | up2[k];
    }
    std::uint32_t one_up = 0; // (x - 3 … x + 3, y - 1), x + 3 lowest
    for (std::int32_t k = -3; k <= 3; ++k) {
        one_up = one_up << 1 | up1[k];
    }
    std::uint32_t left = 0; // (x - 4 … x - 1, y), x - 1 lowest
    std::uint8_t* contexts = contexts_.data();
    for (std::int32_t x = 0; x < width_; ++x) {
        const std::uint32_t pixel = line[x];
        mq_.Encode(contexts[two_up << 11 | one_up << 4 | left], pixel);
        left = (left << 1 | pixel) & 0xFu;
        one_up = (one_up << 1 | up1[x + 4]) & 0x7Fu;
        two_up = (two_up << 1 | up2[x + 3]) & 0x1Fu;
    }
}

std::vector<std::uint8_t> TImJbig2Encoder::Finish() {
    const std::size_t stride = static_cast<std::size_t>(width_) + 2 * kMargin;
    while (rows_ < height_) {
        std::memset(lines_.data() + stride * static_cast<std::size_t>(rows_ % 3), 0, stride);
        CodeRow();
    }
    const std::vector<std::uint8_t> code = mq_.Finish();
    const auto width = static_cast<std::uint32_t>(width_);
    const auto height = static_cast<std::uint32_t>(height_);
    std::vector<std::uint8_t> out;
    constexpr std::uint32_t kPageInformationLength = 19;
    constexpr std::uint32_t kRegionHeaderLength = 17 + 1 + sizeof kNominalAdaptivePixels;
    out.reserve(2 * 11 + kPageInformationLength + kRegionHeaderLength + code.size());
    PutSegmentHeader(out, 0, kPageInformation, kPageInformationLength);
    PutU32(out, width);
    PutU32(out, height);
    PutU32(out, 0); // resolution unknown
    PutU32(out, 0);
    out.push_back(kPageFlags);
    out.push_back(0); // not striped
    out.push_back(0);
    PutSegmentHeader(out, 1, kImmediateLosslessGenericRegion,
                     kRegionHeaderLength + static_cast<std::uint32_t>(code.size()));
    PutU32(out, width);
    PutU32(out, height);
    PutU32(out, 0); // at the page's top left
    PutU32(out, 0);
    out.push_back(0); // combined with the page by OR
    out.push_back(kGenericRegionFlags);
    out.insert(out.end(), std::begin(kNominalAdaptivePixels), std::end(kNominalAdaptivePixels));
    out.insert(out.end(), code.begin(), code.end());
    return out;
}

void Jbig2EncodeBitmap(TImBitmap& bitmap, TImStream& stream, bool& abort) {
    const std::int32_t height = bitmap.GetHeight();
    TImJbig2Encoder encoder(bitmap.GetWidth(), height, true);
    for (std::int32_t row = 0; row < height; ++row) {
        encoder.AddRow(bitmap.GetRow(row));
    }
    const std::vector<std::uint8_t> bytes = encoder.Finish();
    const auto size = static_cast<std::int64_t>(bytes.size());
    if (stream.Write(bytes.data(), size) != size) { abort = true; }
}

} // namespace im
