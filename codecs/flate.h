// SPDX-License-Identifier: GPL-3.0-or-later
// Zlib (Flate) compression of picture rows with PNG predictors, as read by the FlateDecode
// filter of PDF with DecodeParms << /Predictor 15 /Colors n /BitsPerComponent 8 /Columns w >>.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace im {

// Compresses rows one after the other. Each row is written as a PNG filter-type byte and the
// filtered bytes: of the five filters (none, sub, up, average, Paeth) the one whose output has
// the smallest sum of absolute values as signed bytes, the choice PNG encoders make. `colors`
// bytes make one pixel (1 gray, 3 RGB); rows hold `columns` pixels. Without `predict`, rows go
// to zlib as they are, without filter-type bytes (plain FlateDecode): the better choice for
// palette indices, whose differences mean nothing.
class TFlateRowEncoder {
public:
    TFlateRowEncoder(std::int32_t colors, std::int32_t columns, int level, bool predict = true);
    ~TFlateRowEncoder();
    TFlateRowEncoder(const TFlateRowEncoder&) = delete;
    TFlateRowEncoder& operator=(const TFlateRowEncoder&) = delete;

    // Adds one row of colors × columns bytes; false when zlib failed (out of memory).
    [[nodiscard]] bool AddRow(const std::uint8_t* row);
    // Ends the zlib stream and hands over the compressed bytes; false when zlib failed.
    [[nodiscard]] bool Finish(std::vector<std::uint8_t>& out);

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// The PNG predictor of one byte: Paeth's choice of left `a`, above `b` and upper left `c`.
std::uint8_t PaethPredictor(std::uint8_t a, std::uint8_t b, std::uint8_t c);

} // namespace im
