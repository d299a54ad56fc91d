// SPDX-License-Identifier: GPL-3.0-or-later
// Pages turned by quarter turns when a document is written: the paper and the picture's box of
// a turned page, and the matrix that draws the unturned picture into that box.
#pragma once

#include "params/fit_to_paper.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace im {

// Clockwise quarter turns of a page.
enum class TImPageTurn : std::uint8_t { None = 0, Right = 1, Half = 2, Left = 3 };

// One page of the document as written: the appended page `Appended` (0 is the first page
// appended) turned by `Turn`.
struct TImArrangedPage {
    std::size_t Appended = 0;
    TImPageTurn Turn = TImPageTurn::None;
    bool operator==(const TImArrangedPage&) const = default;
};

// `turn` followed by `more`: four right turns are none.
TImPageTurn AddTurns(TImPageTurn turn, TImPageTurn more);

// Every one of `count` appended pages in order, none turned.
std::vector<TImArrangedPage> AppendedOrder(std::size_t count);

// Whether `pages` is AppendedOrder(count).
bool IsAppendedOrder(const std::vector<TImArrangedPage>& pages, std::size_t count);

// Raises std::invalid_argument when `pages` names a page twice or one past `count`.
void CheckArrangement(const std::vector<TImArrangedPage>& pages, std::size_t count);

// A page drawn turned.
struct TImTurnedPlacement {
    // The page's paper and the turned picture's box on it, points.
    TImPagePlacement Placed;
    // The unturned picture's box at the corner of a paper of the box's own size.
    TImPagePlacement Upright;
    // The matrix [a b c d e f] that carries Upright's paper (origin bottom-left, y up) onto
    // Placed's box on the page (same axes): the picture comes out turned.
    std::array<std::int32_t, 6> Matrix{1, 0, 0, 1, 0, 0};
};

// A w × h picture turned by `turn`: on its own placement `own` (the paper and the box turn with
// the picture: a quarter turn swaps the paper's width and height), or without one fitted
// top-left on paper_w × paper_h points as a picture of the turned size is (PlaceTopLeft).
TImTurnedPlacement TurnPlacement(std::int32_t w, std::int32_t h,
                                 const std::optional<TImPagePlacement>& own, std::int32_t paper_w,
                                 std::int32_t paper_h, TImPageTurn turn);

} // namespace im
