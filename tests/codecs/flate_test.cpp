// SPDX-License-Identifier: GPL-3.0-or-later
// The Flate row encoder: Paeth's predictor and the filter each row gets, read back through
// zlib's own inflate.
#include "codecs/flate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <vector>

namespace im {
namespace {

TEST(FlateTest, PaethPredictorPicksTheNearestNeighbour) {
    struct TCase {
        std::uint8_t a, b, c, expected;
    };
    // p = a + b - c; the neighbour nearest p wins, ties in the order a, b, c.
    for (const TCase& t : {TCase{10, 20, 15, 15}, TCase{10, 20, 10, 20}, TCase{10, 20, 20, 10},
                           TCase{0, 0, 0, 0}, TCase{255, 0, 0, 255}, TCase{0, 255, 255, 0},
                           TCase{100, 100, 50, 100}, TCase{200, 10, 100, 100}}) {
        EXPECT_EQ(PaethPredictor(t.a, t.b, t.c), t.expected)
            << int{t.a} << " " << int{t.b} << " " << int{t.c};
    }
}

// Rows made for one filter each: a ramp (sub), the same row again (up), and black under the ramp
// (none, which ties with sub and comes first); the inflated stream holds each row's tag and its
// filtered bytes.
TEST(FlateTest, EachRowGetsTheFilterThatFitsIt) {
    constexpr std::int32_t kColumns = 64;
    std::vector<std::uint8_t> ramp(3 * kColumns);
    for (std::size_t i = 0; i < ramp.size(); ++i) {
        ramp[i] = static_cast<std::uint8_t>(i / 3 * 3);
    }
    const std::vector<std::uint8_t> black(3 * kColumns, 0);
    TFlateRowEncoder encoder(3, kColumns, 6);
    ASSERT_TRUE(encoder.AddRow(ramp.data()));
    ASSERT_TRUE(encoder.AddRow(ramp.data()));
    ASSERT_TRUE(encoder.AddRow(black.data()));
    std::vector<std::uint8_t> compressed;
    ASSERT_TRUE(encoder.Finish(compressed));

    const std::size_t row = 1 + ramp.size();
    std::vector<std::uint8_t> inflated(3 * row + 1);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, compressed.data(),
                         static_cast<uLong>(compressed.size())),
              Z_OK);
    ASSERT_EQ(size, 3 * row);
    EXPECT_EQ(inflated[0], 1); // sub: the ramp rises by 3 per pixel
    EXPECT_EQ(inflated[1 + 3], 3);
    EXPECT_EQ(inflated[row], 2); // up: the row above is the same
    EXPECT_EQ(inflated[row + 10], 0);
    EXPECT_EQ(inflated[2 * row], 0); // none
    EXPECT_EQ(inflated[2 * row + 5], 0);
}

// Without prediction the stream inflates to the rows themselves, with no filter-type bytes.
TEST(FlateTest, UnpredictedRowsAreStoredAsTheyAre) {
    const std::vector<std::uint8_t> first{1, 2, 3, 4, 5};
    const std::vector<std::uint8_t> second{9, 9, 9, 9, 0};
    TFlateRowEncoder encoder(1, 5, 9, false);
    ASSERT_TRUE(encoder.AddRow(first.data()));
    ASSERT_TRUE(encoder.AddRow(second.data()));
    std::vector<std::uint8_t> compressed;
    ASSERT_TRUE(encoder.Finish(compressed));
    std::vector<std::uint8_t> inflated(16);
    uLongf size = static_cast<uLongf>(inflated.size());
    ASSERT_EQ(uncompress(inflated.data(), &size, compressed.data(),
                         static_cast<uLong>(compressed.size())),
              Z_OK);
    inflated.resize(size);
    EXPECT_EQ(inflated, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 9, 9, 9, 9, 0}));
}

} // namespace
} // namespace im
