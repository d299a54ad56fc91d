// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/fax_encoder.h"

#include "bitmap/streams.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace im {

namespace {

// A code's bits are the low `length` bits of `value`, most significant first.
struct TFaxCode {
    std::uint8_t length;
    std::uint16_t value;
};

// The run codes of ITU-T T.4, per colour in one table of 104 entries: the terminating codes for
// runs 0 to 63 at index 0 to 63, the make-up code for 64 * k at index 63 + k (k = 1 to 40; the
// extended codes for 1792 to 2560 are the same for both colours).
constexpr std::int32_t kRunCodes = 104;
// Runs longer than this are split into 2560-pixel make-up codes, the last entry of each table,
// until the rest fits.
constexpr std::int32_t kLongestMakeUp = 2560;

constexpr TFaxCode kWhiteCodes[kRunCodes] = {
    // terminating codes, runs 0 to 63
    {8, 0b00110101},
    {6, 0b000111},
    {4, 0b0111},
    {4, 0b1000},
    {4, 0b1011},
    {4, 0b1100},
    {4, 0b1110},
    {4, 0b1111},
    {5, 0b10011},
    {5, 0b10100},
    {5, 0b00111},
    {5, 0b01000},
    {6, 0b001000},
    {6, 0b000011},
    {6, 0b110100},
    {6, 0b110101},
    {6, 0b101010},
    {6, 0b101011},
    {7, 0b0100111},
    {7, 0b0001100},
    {7, 0b0001000},
    {7, 0b0010111},
    {7, 0b0000011},
    {7, 0b0000100},
    {7, 0b0101000},
    {7, 0b0101011},
    {7, 0b0010011},
    {7, 0b0100100},
    {7, 0b0011000},
    {8, 0b00000010},
    {8, 0b00000011},
    {8, 0b00011010},
    {8, 0b00011011},
    {8, 0b00010010},
    {8, 0b00010011},
    {8, 0b00010100},
    {8, 0b00010101},
    {8, 0b00010110},
    {8, 0b00010111},
    {8, 0b00101000},
    {8, 0b00101001},
    {8, 0b00101010},
    {8, 0b00101011},
    {8, 0b00101100},
    {8, 0b00101101},
    {8, 0b00000100},
    {8, 0b00000101},
    {8, 0b00001010},
    {8, 0b00001011},
    {8, 0b01010010},
    {8, 0b01010011},
    {8, 0b01010100},
    {8, 0b01010101},
    {8, 0b00100100},
    {8, 0b00100101},
    {8, 0b01011000},
    {8, 0b01011001},
    {8, 0b01011010},
    {8, 0b01011011},
    {8, 0b01001010},
    {8, 0b01001011},
    {8, 0b00110010},
    {8, 0b00110011},
    {8, 0b00110100},
    // make-up codes, 64 to 1728
    {5, 0b11011},
    {5, 0b10010},
    {6, 0b010111},
    {7, 0b0110111},
    {8, 0b00110110},
    {8, 0b00110111},
    {8, 0b01100100},
    {8, 0b01100101},
    {8, 0b01101000},
    {8, 0b01100111},
    {9, 0b011001100},
    {9, 0b011001101},
    {9, 0b011010010},
    {9, 0b011010011},
    {9, 0b011010100},
    {9, 0b011010101},
    {9, 0b011010110},
    {9, 0b011010111},
    {9, 0b011011000},
    {9, 0b011011001},
    {9, 0b011011010},
    {9, 0b011011011},
    {9, 0b010011000},
    {9, 0b010011001},
    {9, 0b010011010},
    {6, 0b011000},
    {9, 0b010011011},
    // extended make-up codes, 1792 to 2560
    {11, 0b00000001000},
    {11, 0b00000001100},
    {11, 0b00000001101},
    {12, 0b000000010010},
    {12, 0b000000010011},
    {12, 0b000000010100},
    {12, 0b000000010101},
    {12, 0b000000010110},
    {12, 0b000000010111},
    {12, 0b000000011100},
    {12, 0b000000011101},
    {12, 0b000000011110},
    {12, 0b000000011111}};

constexpr TFaxCode kBlackCodes[kRunCodes] = {
    // terminating codes, runs 0 to 63
    {10, 0b0000110111},
    {3, 0b010},
    {2, 0b11},
    {2, 0b10},
    {3, 0b011},
    {4, 0b0011},
    {4, 0b0010},
    {5, 0b00011},
    {6, 0b000101},
    {6, 0b000100},
    {7, 0b0000100},
    {7, 0b0000101},
    {7, 0b0000111},
    {8, 0b00000100},
    {8, 0b00000111},
    {9, 0b000011000},
    {10, 0b0000010111},
    {10, 0b0000011000},
    {10, 0b0000001000},
    {11, 0b00001100111},
    {11, 0b00001101000},
    {11, 0b00001101100},
    {11, 0b00000110111},
    {11, 0b00000101000},
    {11, 0b00000010111},
    {11, 0b00000011000},
    {12, 0b000011001010},
    {12, 0b000011001011},
    {12, 0b000011001100},
    {12, 0b000011001101},
    {12, 0b000001101000},
    {12, 0b000001101001},
    {12, 0b000001101010},
    {12, 0b000001101011},
    {12, 0b000011010010},
    {12, 0b000011010011},
    {12, 0b000011010100},
    {12, 0b000011010101},
    {12, 0b000011010110},
    {12, 0b000011010111},
    {12, 0b000001101100},
    {12, 0b000001101101},
    {12, 0b000011011010},
    {12, 0b000011011011},
    {12, 0b000001010100},
    {12, 0b000001010101},
    {12, 0b000001010110},
    {12, 0b000001010111},
    {12, 0b000001100100},
    {12, 0b000001100101},
    {12, 0b000001010010},
    {12, 0b000001010011},
    {12, 0b000000100100},
    {12, 0b000000110111},
    {12, 0b000000111000},
    {12, 0b000000100111},
    {12, 0b000000101000},
    {12, 0b000001011000},
    {12, 0b000001011001},
    {12, 0b000000101011},
    {12, 0b000000101100},
    {12, 0b000001011010},
    {12, 0b000001100110},
    {12, 0b000001100111},
    // make-up codes, 64 to 1728
    {10, 0b0000001111},
    {12, 0b000011001000},
    {12, 0b000011001001},
    {12, 0b000001011011},
    {12, 0b000000110011},
    {12, 0b000000110100},
    {12, 0b000000110101},
    {13, 0b0000001101100},
    {13, 0b0000001101101},
    {13, 0b0000001001010},
    {13, 0b0000001001011},
    {13, 0b0000001001100},
    {13, 0b0000001001101},
    {13, 0b0000001110010},
    {13, 0b0000001110011},
    {13, 0b0000001110100},
    {13, 0b0000001110101},
    {13, 0b0000001110110},
    {13, 0b0000001110111},
    {13, 0b0000001010010},
    {13, 0b0000001010011},
    {13, 0b0000001010100},
    {13, 0b0000001010101},
    {13, 0b0000001011010},
    {13, 0b0000001011011},
    {13, 0b0000001100100},
    {13, 0b0000001100101},
    // extended make-up codes, 1792 to 2560
    {11, 0b00000001000},
    {11, 0b00000001100},
    {11, 0b00000001101},
    {12, 0b000000010010},
    {12, 0b000000010011},
    {12, 0b000000010100},
    {12, 0b000000010101},
    {12, 0b000000010110},
    {12, 0b000000010111},
    {12, 0b000000011100},
    {12, 0b000000011101},
    {12, 0b000000011110},
    {12, 0b000000011111}};

constexpr TFaxCode kPassCode = {4, 0b0001};
constexpr TFaxCode kHorizontalCode = {3, 0b001};
constexpr TFaxCode kEolCode = {12, 0b000000000001};
// Vertical codes by b1 - a1 + 3: VR3, VR2, VR1, V0, VL1, VL2, VL3.
constexpr TFaxCode kVerticalCodes[7] = {{7, 0b0000011}, {6, 0b000011}, {3, 0b011},    {1, 0b1},
                                        {3, 0b010},     {6, 0b000010}, {7, 0b0000010}};

// Reverses the bit order of each byte, so bit i moves to bit 7 - i and 0b00000110 becomes
// 0b01100000; it is used when fill order is 2.
constexpr std::array<std::uint8_t, 256> kMirroredBytes = [] {
    std::array<std::uint8_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t mirrored = 0;
        for (std::uint32_t bit = 0; bit < 8; ++bit) {
            mirrored |= ((byte >> bit) & 1u) << (7 - bit);
        }
        table[byte] = static_cast<std::uint8_t>(mirrored);
    }
    return table;
}();

void Put(TImFaxBitWriter& bits, TFaxCode code) { bits.Put(code.value, code.length); }

// Pixel x sits in byte x / 8, with the leftmost pixel of each byte in its top bit; a set bit is
// black, since FindColor looks for 1 bits when it searches for kFaxBlack.
std::uint32_t Pixel(const std::uint8_t* row, std::int32_t x) {
    return (static_cast<std::uint32_t>(row[x >> 3]) >> (7 - (x & 7))) & 1u;
}

// The 64 pixels from byte `offset` on as one word, the leftmost in the most significant bit;
// a row ends on a 32-bit boundary, so a last word of only 4 bytes gets zeros below them.
std::uint64_t LoadWord(const std::uint8_t* row, std::size_t offset, std::size_t row_bytes) {
    std::uint64_t word = 0;
    if (offset + 8 <= row_bytes) {
        // On little-endian hosts the 8 bytes are swapped, so the row's first byte lands in the top
        // 8 bits and countl_zero counts pixels from the left.
        std::memcpy(&word, row + offset, 8);
        if constexpr (std::endian::native == std::endian::little) {
            word = __builtin_bswap64(word);
        }
        return word;
    }
    // Here offset + 4 equals row_bytes, because offset is a multiple of 8 and rows are a whole
    // number of 4-byte words.
    std::uint32_t half;
    std::memcpy(&half, row + offset, 4);
    if constexpr (std::endian::native == std::endian::little) { half = __builtin_bswap32(half); }
    return static_cast<std::uint64_t>(half) << 32;
}

// FaxFindColor, inlined into the coders: most searches end within a word or two.
[[gnu::always_inline]] inline std::int32_t FindColor(const std::uint8_t* row, std::int32_t start,
                                                     std::int32_t width, std::uint32_t colour) {
    if (start >= width) { return start; }
    // Looks for 1 bits in words where the wanted colour reads as 1.
    const std::uint64_t flip = colour == kFaxBlack ? 0u : ~std::uint64_t{0};
    const auto row_bytes = static_cast<std::size_t>(FaxRowLength(width));
    // The search starts in the 64-pixel word that holds start: start 70 gives offset 8, and the
    // mask clears that word's first 6 bits, pixels 64 to 69.
    auto offset = static_cast<std::size_t>(start >> 6) * 8;
    std::uint64_t word =
        (LoadWord(row, offset, row_bytes) ^ flip) & (~std::uint64_t{0} >> (start & 63));
    while (word == 0) {
        offset += 8;
        // Running off the last word means the colour does not occur after start, so the result is
        // width.
        if (offset >= row_bytes) { return width; }
        word = LoadWord(row, offset, row_bytes) ^ flip;
    }
    // The pixel index is the word's first pixel, offset * 8, plus the leading zeros before the
    // first wanted bit.
    const auto found = static_cast<std::int32_t>(offset * 8) + std::countl_zero(word);
    return std::min(found, width); // the padding bits after the last pixel are not pixels
}

// Copies the row into the reference row, allocating it (all white) on first use.
void KeepAsReference(const std::uint8_t* row, std::int32_t width,
                     std::unique_ptr<std::uint8_t[]>& reference_row) {
    const auto length = static_cast<std::size_t>(FaxRowLength(width));
    if (reference_row == nullptr) { reference_row = std::make_unique<std::uint8_t[]>(length); }
    std::memcpy(reference_row.get(), row, length);
}

// Modified Huffman coding of one row: alternating white and black runs, starting with white
// (a run of 0 when the row starts black).
void FaxEncode1DRow(TImFaxBitWriter& bits, const std::uint8_t* row, std::int32_t width) {
    // Example: width 15 with pixels 0 to 9 white and 10 to 14 black gives a white run of 10, then
    // a black run of 5.
    std::uint32_t colour = kFaxWhite;
    std::int32_t x = 0;
    while (x < width) {
        // Each run ends where the other colour starts, or at width.
        const std::int32_t end = FindColor(row, x, width, colour ^ 1u);
        FaxPutRun(bits, end - x, colour);
        x = end;
        colour ^= 1u;
    }
}

// Codes a row against the reference row in the T.4 two-dimensional modes: pass when the
// reference's b2 lies left of a1, vertical when a1 is within 3 of b1, and otherwise horizontal
// with the two runs a0 to a1 and a1 to a2.
void FaxEncode2DRow(TImFaxBitWriter& bits, const std::uint8_t* row, const std::uint8_t* reference,
                    std::int32_t width) {
    std::int32_t a0 = 0; // stands for the imaginary white element before the row at first
    // a1 is the first black pixel of the row and b1 the first black pixel of the reference; each
    // is width when there is none.
    std::int32_t a1 = FindColor(row, 0, width, kFaxBlack);
    std::int32_t b1 = FindColor(reference, 0, width, kFaxBlack);
    for (;;) {
        // Beyond the row the reference counts as white and b2 equals b1, so pass mode never fires
        // there.
        const std::uint32_t b1_colour = b1 < width ? Pixel(reference, b1) : kFaxWhite;
        const std::int32_t b2 = b1 >= width ? b1 : FindColor(reference, b1, width, b1_colour ^ 1u);
        if (b2 < a1) {
            // Pass mode consumes the reference's b1 to b2 pair without coding a change in the row,
            // and a0 moves to b2.
            Put(bits, kPassCode);
            a0 = b2;
        } else if (const std::int32_t d = b1 - a1; d >= -3 && d <= 3) {
            // Vertical mode codes a1 by its offset from b1 in a single code, and a0 moves to a1.
            Put(bits, kVerticalCodes[d + 3]);
            a0 = a1;
        } else {
            // a2 is the next change after a1, or width when a1 is already at the end.
            const std::int32_t a2 =
                a1 >= width ? width : FindColor(row, a1 + 1, width, Pixel(row, a1) ^ 1u);
            Put(bits, kHorizontalCode);
            // At the start of a row that begins black the imaginary a0 is white: run 0 first.
            if (a0 + a1 == 0 || Pixel(row, a0) == kFaxWhite) {
                FaxPutRun(bits, a1 - a0, kFaxWhite);
                FaxPutRun(bits, a2 - a1, kFaxBlack);
            } else {
                FaxPutRun(bits, a1 - a0, kFaxBlack);
                FaxPutRun(bits, a2 - a1, kFaxWhite);
            }
            // a0 moves past both runs: the horizontal code and its two run codes cover a0 to a2.
            a0 = a2;
        }
        // The row ends once a code has carried a0 to width.
        if (a0 >= width) { return; }
        const std::uint32_t colour = Pixel(row, a0);
        // a1 is the first pixel after a0 of the other colour; because a0 has colour, the search
        // can never stop at a0 itself.
        a1 = FindColor(row, a0, width, colour ^ 1u);
        // The first changing element of the reference row right of a0 with the other colour.
        b1 = FindColor(reference, FindColor(reference, a0, width, colour), width, colour ^ 1u);
    }
}

} // namespace

// Puts back the bits the last call left unwritten. carry_byte holds them in its top bits in the
// stream's bit order, so fill order 2 mirrors them first. Example: the 3 bits 101, stored as
// 0b10100000, are shifted right by 5 and put as 3 bits.
void TImFaxBitWriter::Resume(std::uint8_t carry_byte, std::int32_t carry_bits) {
    if (carry_bits <= 0) { return; }
    const std::uint32_t byte = fill_order_ == 2 ? kMirroredBytes[carry_byte] : carry_byte;
    Put(byte >> (8 - carry_bits), carry_bits);
}

void TImFaxBitWriter::PadToByte() {
    // Adds zero bits up to the next byte boundary: 13 pending bits get 3 more, and 16 get none.
    const std::int32_t fill = (8 - pending_ % 8) % 8;
    if (fill > 0) { Put(0, fill); }
}

void TImFaxBitWriter::WriteBuffer() {
    // Fill order 2 stores each byte with its bits reversed.
    if (fill_order_ == 2) {
        for (std::size_t index = 0; index < size_; ++index) {
            buffer_[index] = kMirroredBytes[buffer_[index]];
        }
    }
    const auto count = static_cast<std::int64_t>(size_);
    // A short write sets abort_; the buffer is emptied either way.
    if (count > 0 && stream_.Write(buffer_, count) != count) { abort_ = true; }
    size_ = 0;
}

// Moves whole bytes into the buffer, keeps the leftover bits left-aligned in carry_byte, then
// writes the buffer, so only the carry stays behind between calls.
void TImFaxBitWriter::Finish(std::uint8_t& carry_byte, std::int32_t& carry_bits) {
    // size_ stays a multiple of 4 below kBufferSize, so up to 4 more bytes always fit.
    while (pending_ >= 8) {
        pending_ -= 8;
        buffer_[size_++] = static_cast<std::uint8_t>(accumulator_ >> pending_);
    }
    // With 5 bits left, carry_bits is 5 and carry_byte holds them in bits 7 to 3, mirrored for
    // fill order 2 like the written bytes.
    carry_bits = pending_;
    carry_byte = 0;
    if (pending_ > 0) {
        const auto byte = static_cast<std::uint8_t>(accumulator_ << (8 - pending_));
        carry_byte = fill_order_ == 2 ? kMirroredBytes[byte] : byte;
    }
    pending_ = 0;
    WriteBuffer();
}

// Bytes of a row rounded up to 32-bit words: width 1700 needs 54 words, which is 216 bytes.
std::int32_t FaxRowLength(std::int32_t width) { return ((width + 31) / 32) * 4; }

std::int32_t FaxFindColor(const std::uint8_t* row, std::int32_t start, std::int32_t width,
                          std::uint32_t colour) {
    return FindColor(row, start, width, colour);
}

// Make-up codes take multiples of 64 and a terminating code takes the rest, and there is always a
// terminating code, even for a rest of 0. Example: 200 is code 63 + 3 (192), then 8; 3000 is 2560,
// then 63 + 6 (384), then 56.
void FaxPutRun(TImFaxBitWriter& bits, std::int32_t run, std::uint32_t colour) {
    const TFaxCode* const codes = colour == kFaxWhite ? kWhiteCodes : kBlackCodes;
    while (run >= 64) {
        if (run <= kLongestMakeUp) {
            Put(bits, codes[63 + run / 64]);
            run %= 64;
        } else {
            Put(bits, codes[kRunCodes - 1]);
            run -= kLongestMakeUp;
        }
    }
    Put(bits, codes[run]);
}

void FaxG4Encode(const std::uint8_t* row, std::int32_t width, TImStream& stream,
                 std::uint8_t& carry_byte, std::int32_t& carry_bits,
                 std::unique_ptr<std::uint8_t[]>& reference_row, bool& abort,
                 std::int32_t fill_order) {
    // Each call builds a new writer, restores its state from the carry and flushes back into the
    // carry at the end.
    TImFaxBitWriter bits(stream, abort, fill_order);
    bits.Resume(carry_byte, carry_bits);
    if (row != nullptr) {
        // The first row of an image is coded against an all-white reference.
        if (reference_row == nullptr) {
            reference_row = std::make_unique<std::uint8_t[]>(
                static_cast<std::size_t>(FaxRowLength(width))); // all white
        }
        FaxEncode2DRow(bits, row, reference_row.get(), width);
        // The row just coded becomes the reference for the next row.
        KeepAsReference(row, width, reference_row);
    } else {
        Put(bits, kEolCode); // EOFB: two EOLs
        Put(bits, kEolCode);
        // Padding to a byte boundary and dropping the reference make the next image start on a
        // byte boundary, against a white reference.
        bits.PadToByte();
        reference_row.reset();
    }
    bits.Finish(carry_byte, carry_bits);
}

// Codes each row after an EOL with a one-bit tag: 1 and Modified Huffman while there is no
// reference row, 0 and two-dimensional coding against the previous row otherwise. With a null row,
// only an EOL is written and the reference is dropped.
void FaxG3Encode(const std::uint8_t* row, std::int32_t width, TImStream& stream,
                 std::uint8_t& carry_byte, std::int32_t& carry_bits,
                 std::unique_ptr<std::uint8_t[]>& reference_row, bool& abort,
                 std::int32_t fill_order) {
    TImFaxBitWriter bits(stream, abort, fill_order);
    bits.Resume(carry_byte, carry_bits);
    Put(bits, kEolCode);
    if (row != nullptr) {
        if (reference_row == nullptr) {
            bits.Put(1, 1); // tag: one-dimensional
            FaxEncode1DRow(bits, row, width);
        } else {
            bits.Put(0, 1); // tag: two-dimensional
            FaxEncode2DRow(bits, row, reference_row.get(), width);
        }
        KeepAsReference(row, width, reference_row);
    } else {
        // The next image's first row is then coded in one dimension again.
        reference_row.reset();
    }
    bits.Finish(carry_byte, carry_bits);
}

} // namespace im
