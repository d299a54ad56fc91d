// SPDX-License-Identifier: GPL-3.0-or-later
// Lossless JBIG2 coding of a 1-bit picture for PDF's JBIG2Decode filter: one generic region
// coded with the adaptive arithmetic (MQ) coder, template 0 with its nominal adaptive pixels and
// typical prediction, in the embedded organisation PDF asks for: a page information segment and
// an immediate lossless generic region segment, both on page 1, and nothing else (no file
// header, no end-of-page or end-of-file segment, no global segments). Every pixel is coded as
// it is; nothing is matched or substituted.
#pragma once

#include <cstdint>
#include <vector>

namespace im {

class TImBitmap;
class TImStream;

// The adaptive binary arithmetic coder of JBIG2 (the MQ coder): each decision is coded under a
// context whose state (a probability estimate and the more probable symbol) adapts as it is
// used. Contexts are one byte each, the estimate's index times 2 plus the more probable symbol,
// 0 at the start.
class TImMqEncoder {
public:
    void Encode(std::uint8_t& context, std::uint32_t bit);
    // Ends the code (the final bytes and the 0xFF 0xAC marker) and returns it. Call once.
    [[nodiscard]] std::vector<std::uint8_t> Finish();

private:
    void Renormalize();
    void ByteOut();

    std::uint32_t a_ = 0x8000;
    std::uint32_t c_ = 0;
    std::int32_t ct_ = 12;
    // The bytes out so far; the first is the coder's place holder in front of the code.
    std::vector<std::uint8_t> bytes_{0};
};

// Codes a picture of `width` × `height` pixels one row at a time, top row first. Rows are
// packed pixels, the leftmost in the most significant bit, (width + 7) / 8 bytes read from each;
// bits past the width are ignored. With `white_is_1` a 1 bit is white (as a 1-bit bitmap
// stores it) and is coded as JBIG2's 0; otherwise a 1 bit is black. Either way a reader of the
// PDF image (DeviceGray, 1 bit, default Decode) gets back exactly the bits of white_is_1 rows.
class TImJbig2Encoder {
public:
    TImJbig2Encoder(std::int32_t width, std::int32_t height, bool white_is_1);
    TImJbig2Encoder(const TImJbig2Encoder&) = delete;
    TImJbig2Encoder& operator=(const TImJbig2Encoder&) = delete;

    // Codes the next row; rows beyond the height given are ignored.
    void AddRow(const std::uint8_t* row);
    // The whole stream. Rows not added are coded as white. Call once.
    [[nodiscard]] std::vector<std::uint8_t> Finish();

private:
    // Codes the row most recently put into the line buffers.
    void CodeRow();

    std::int32_t width_;
    std::int32_t height_;
    std::int32_t rows_ = 0;
    bool white_is_1_;
    std::vector<std::uint8_t> lines_; // the last three rows, one byte a pixel, with margins
    std::vector<std::uint8_t> contexts_;
    bool typical_ = false; // the previous row was coded as a copy of the one above it
    TImMqEncoder mq_;
};

// Codes every row of the pf1g `bitmap` (stored white as 1) and writes the stream to `stream`.
// Sets `abort` when the stream takes fewer bytes than it is given. Nothing throws but memory
// exhaustion.
void Jbig2EncodeBitmap(TImBitmap& bitmap, TImStream& stream, bool& abort);

} // namespace im
