// SPDX-License-Identifier: GPL-3.0-or-later
// A recognisable byte pattern for bitmap rows, written and checked through GetRow.
#pragma once

#include "bitmap/bitmap.h"

#include <gtest/gtest.h>

namespace im::test {

// Byte i of row y becomes (y * 31 + i) & 0xFF, padding included.
inline void WritePattern(TImBitmap& bitmap) {
    for (std::int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        std::uint8_t* row = bitmap.GetRow(y);
        for (std::int64_t i = 0; i < bitmap.RowLen(); ++i) {
            row[i] = static_cast<std::uint8_t>(y * 31 + i);
        }
    }
}

// True when the first `bytes` of each of the first `rows` rows hold the pattern.
inline ::testing::AssertionResult HasPattern(TImBitmap& bitmap, std::int32_t rows,
                                             std::int64_t bytes) {
    for (std::int32_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = bitmap.GetRow(y);
        if (row == nullptr) { return ::testing::AssertionFailure() << "row " << y << " missing"; }
        for (std::int64_t i = 0; i < bytes; ++i) {
            if (row[i] != static_cast<std::uint8_t>(y * 31 + i)) {
                return ::testing::AssertionFailure()
                       << "row " << y << " byte " << i << " is " << int{row[i]};
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace im::test
