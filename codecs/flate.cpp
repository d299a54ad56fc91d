// SPDX-License-Identifier: GPL-3.0-or-later
#include "codecs/flate.h"

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace im {

// The encoder's state between rows: the zlib stream, the raw previous row that the up, average and
// Paeth filters read, one scratch output per filter, and the compressed bytes collected so far in
// `out`.
struct TFlateRowEncoder::TState {
    z_stream stream{};
    bool open = false;
    bool failed = false;
    std::size_t bpp = 1;
    bool predict = true;
    std::size_t row_bytes = 0;
    std::vector<std::uint8_t> previous;             // the row above, zeros before the first
    std::array<std::vector<std::uint8_t>, 5> tried; // each filter's output, tag byte first
    std::vector<std::uint8_t> out;
    // Each deflate pass writes into this 64 KiB scratch buffer, and its bytes are then appended to
    // `out`.
    std::array<std::uint8_t, 1 << 16> chunk{};

    ~TState() {
        // Only a stream whose deflateInit succeeded may be passed to deflateEnd.
        if (open) { deflateEnd(&stream); }
    }

    // Feeds `count` bytes to zlib with `flush`, collecting what it writes.
    bool Deflate(const std::uint8_t* bytes, std::size_t count, int flush) {
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = static_cast<uInt>(count);
        // Each pass hands zlib an empty chunk. With Z_FINISH the loop runs until Z_STREAM_END.
        // Otherwise a chunk that is not filled means zlib has taken all the input it can.
        for (;;) {
            stream.next_out = chunk.data();
            stream.avail_out = static_cast<uInt>(chunk.size());
            const int result = deflate(&stream, flush);
            if (result == Z_STREAM_ERROR) { return false; }
            const std::size_t produced = chunk.size() - stream.avail_out;
            out.insert(out.end(), chunk.data(), chunk.data() + produced);
            if (flush == Z_FINISH) {
                if (result == Z_STREAM_END) { return true; }
                // Z_BUF_ERROR with no output means zlib can make no progress, so looping again
                // would never end.
                if (result == Z_BUF_ERROR && produced == 0) { return false; }
            } else if (stream.avail_out != 0) {
                return stream.avail_in == 0;
            }
        }
    }
};

std::uint8_t PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c) {
    // Ties prefer a, then b. Example: a 10, b 20, c 15 gives p 15, pa 5, pb 5, pc 0, so the result
    // is c.
    const int p = a + b - c;
    const int pa = std::abs(p - a);
    const int pb = std::abs(p - b);
    const int pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) { return a; }
    return pb <= pc ? b : c;
}

TFlateRowEncoder::TFlateRowEncoder(std::int32_t colors, std::int32_t columns, int level,
                                   bool predict)
    : state_(std::make_unique<TState>()) {
    state_->bpp = static_cast<std::size_t>(colors);
    state_->predict = predict;
    // Three colours and 100 columns make a 300-byte row; each trial buffer holds 301 bytes, tag
    // byte included.
    state_->row_bytes = static_cast<std::size_t>(colors) * static_cast<std::size_t>(columns);
    if (predict) {
        state_->previous.assign(state_->row_bytes, 0);
        for (std::vector<std::uint8_t>& tried : state_->tried) {
            tried.resize(state_->row_bytes + 1);
        }
    }
    // A failed init marks the encoder failed, so every later AddRow and Finish returns false.
    state_->open = deflateInit(&state_->stream, level) == Z_OK;
    state_->failed = !state_->open;
}

TFlateRowEncoder::~TFlateRowEncoder() = default;

bool TFlateRowEncoder::AddRow(const std::uint8_t* row) {
    TState& s = *state_;
    if (s.failed) { return false; }
    const std::size_t n = s.row_bytes;
    if (!s.predict) {
        if (!s.Deflate(row, n, Z_NO_FLUSH)) { s.failed = true; }
        return !s.failed;
    }
    const std::size_t bpp = s.bpp;
    const std::uint8_t* up = s.previous.data();
    std::array<std::uint64_t, 5> cost{};
    for (std::size_t filter = 0; filter < 5; ++filter) {
        std::uint8_t* out = s.tried[filter].data();
        out[0] = static_cast<std::uint8_t>(filter);
        for (std::size_t i = 0; i < n; ++i) {
            // Left and upper-left bytes before the first pixel are 0, and `above` is 0 throughout
            // the first row.
            const std::uint8_t left = i >= bpp ? row[i - bpp] : 0;
            const std::uint8_t above = up[i];
            const std::uint8_t corner = i >= bpp ? up[i - bpp] : 0;
            std::uint8_t predicted = 0;
            switch (filter) {
            case 1:
                predicted = left;
                break;
            case 2:
                predicted = above;
                break;
            case 3:
                // The sum is taken in int, so 255 + 255 averages to 255 without wrapping.
                predicted = static_cast<std::uint8_t>((left + above) / 2);
                break;
            case 4:
                predicted = PaethPredictor(left, above, corner);
                break;
            default:
                break;
            }
            const auto value = static_cast<std::uint8_t>(row[i] - predicted);
            out[i + 1] = value;
            // The difference wraps modulo 256 and is costed as a signed byte: 254 counts as 2, not
            // 254.
            cost[filter] += static_cast<std::uint64_t>(std::abs(static_cast<std::int8_t>(value)));
        }
    }
    std::size_t best = 0;
    // Only a strictly lower cost wins, so ties keep the lower filter number.
    for (std::size_t filter = 1; filter < 5; ++filter) {
        if (cost[filter] < cost[best]) { best = filter; }
    }
    // The next row's predictors need the unfiltered bytes, so the raw row is saved, not the
    // filtered one.
    std::memcpy(s.previous.data(), row, n);
    if (!s.Deflate(s.tried[best].data(), n + 1, Z_NO_FLUSH)) { s.failed = true; }
    return !s.failed;
}

bool TFlateRowEncoder::Finish(std::vector<std::uint8_t>& out) {
    TState& s = *state_;
    if (s.failed || !s.Deflate(nullptr, 0, Z_FINISH)) { return false; }
    // The collected bytes are moved out, not copied.
    out = std::move(s.out);
    return true;
}

} // namespace im
