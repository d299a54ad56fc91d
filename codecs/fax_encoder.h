// SPDX-License-Identifier: GPL-3.0-or-later
// CCITT fax encoders: Group 4 (ITU-T T.6) and Group 3 two-dimensional (ITU-T T.4), one row per
// call, with the unfinished last byte and the previous row held by the caller.
//
// Rows are packed 1-bit pixels, the leftmost pixel in the most significant bit, each row
// RowLen = ((width + 31) / 32) * 4 bytes long (the 32-bit padded rows of a 1-bit bitmap). The
// coding takes a 0 bit as white and a 1 bit as black; bitmaps that store white as 1 are thus
// coded as they are stored, and their documents declare BlackIs1 true.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace im {

class TImStream;

// Collects code bits and hands whole bytes to a stream. Bits are kept most significant first;
// with fill order 2 every byte is mirrored on its way out (bit position p goes to bit p mod 8).
// Rows reach the stream in one write each unless a row codes to more than the buffer holds.
class TImFaxBitWriter {
public:
    TImFaxBitWriter(TImStream& stream, bool& abort, std::int32_t fill_order)
        : stream_(stream), abort_(abort), fill_order_(fill_order) {}
    TImFaxBitWriter(const TImFaxBitWriter&) = delete;
    TImFaxBitWriter& operator=(const TImFaxBitWriter&) = delete;

    // Appends the low `count` bits of `value` (count <= 16), most significant first; the bits
    // above them must be 0.
    void Put(std::uint32_t value, std::int32_t count) {
        accumulator_ = (accumulator_ << count) | value;
        pending_ += count;
        if (pending_ >= 32) {
            pending_ -= 32;
            const auto word = static_cast<std::uint32_t>(accumulator_ >> pending_);
            buffer_[size_] = static_cast<std::uint8_t>(word >> 24);
            buffer_[size_ + 1] = static_cast<std::uint8_t>(word >> 16);
            buffer_[size_ + 2] = static_cast<std::uint8_t>(word >> 8);
            buffer_[size_ + 3] = static_cast<std::uint8_t>(word);
            size_ += 4;
            if (size_ == kBufferSize) { WriteBuffer(); }
        }
    }
    // Continues after the bits a previous call left over (`carry_byte` in the fill order).
    void Resume(std::uint8_t carry_byte, std::int32_t carry_bits);
    // Appends 0 bits up to the next byte boundary.
    void PadToByte();
    // Writes every whole byte and returns the 0 to 7 bits left over as carry (in the fill
    // order, unused bits 0). Sets the abort flag when the stream takes fewer bytes than given.
    void Finish(std::uint8_t& carry_byte, std::int32_t& carry_bits);

private:
    static constexpr std::size_t kBufferSize = 4096;
    void WriteBuffer();

    TImStream& stream_;
    bool& abort_;
    std::int32_t fill_order_;
    std::uint64_t accumulator_ = 0;
    std::int32_t pending_ = 0; // bits in the low end of accumulator_ not yet in buffer_
    std::size_t size_ = 0;
    std::uint8_t buffer_[kBufferSize];
};

// The bytes of one row as the encoders read it: whole 32-bit words (width 33 → 8 bytes).
std::int32_t FaxRowLength(std::int32_t width);

inline constexpr std::uint32_t kFaxWhite = 0;
inline constexpr std::uint32_t kFaxBlack = 1;

// The first position x >= start whose pixel has `colour` (kFaxWhite or kFaxBlack); `width` when
// there is none, and `start` itself when start >= width. Uniform stretches of the other colour
// are passed over a 64-bit word at a time.
std::int32_t FaxFindColor(const std::uint8_t* row, std::int32_t start, std::int32_t width,
                          std::uint32_t colour);

// One run of `colour`: make-up codes (the 2560 code while more than 2560 remain, then the
// largest make-up code that fits), then the terminating code for the rest (0 to 63).
// 5200 white -> 2560, 2560, make-up 64, terminating 16.
void FaxPutRun(TImFaxBitWriter& bits, std::int32_t run, std::uint32_t colour);

// Group 4: every row coded two-dimensionally against the previous one, the first against an
// all-white row; the finishing call (row null, width 0) writes EOFB and pads the last byte with
// 0 bits, so nothing is left in `carry_byte`.
//
// Group 3: every row is preceded by EOL and a tag bit; the first row is coded one-dimensionally
// (tag 1), every later row two-dimensionally (tag 0); the finishing call writes one EOL, whose
// last 1 to 7 bits may stay in `carry_byte` (callers drop them). No fill bits anywhere.
//
// Calling order for h rows: h calls with the rows from the top, all with the same width, then
// one call with row null (for Group 3 only after the first row). `carry_byte`, `carry_bits` and
// `reference_row` start as 0, 0 and null for each picture and are otherwise only touched by these
// calls; `reference_row` (a copy of the previous row) is allocated by the first call and released
// by the finishing call. Only whole bytes reach `stream`, one write per row. A short write sets
// `abort` (which is never cleared) and the state is updated as if the write had succeeded.
// `fill_order` 1 puts the first bit into the most significant bit of a byte, 2 into the least
// significant. Nothing throws.
void FaxG4Encode(const std::uint8_t* row, std::int32_t width, TImStream& stream,
                 std::uint8_t& carry_byte, std::int32_t& carry_bits,
                 std::unique_ptr<std::uint8_t[]>& reference_row, bool& abort,
                 std::int32_t fill_order);
void FaxG3Encode(const std::uint8_t* row, std::int32_t width, TImStream& stream,
                 std::uint8_t& carry_byte, std::int32_t& carry_bits,
                 std::unique_ptr<std::uint8_t[]>& reference_row, bool& abort,
                 std::int32_t fill_order);

} // namespace im
