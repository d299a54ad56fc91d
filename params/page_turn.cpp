// SPDX-License-Identifier: GPL-3.0-or-later
#include "params/page_turn.h"

#include <stdexcept>
#include <string>

namespace im {

TImPageTurn AddTurns(TImPageTurn turn, TImPageTurn more) {
    // The values are 0 to 3, so the sum is at most 6 and wraps modulo 4: Right (1) plus Left (3)
    // is None, and Half plus Half is None.
    return static_cast<TImPageTurn>((static_cast<int>(turn) + static_cast<int>(more)) % 4);
}

std::vector<TImArrangedPage> AppendedOrder(std::size_t count) {
    std::vector<TImArrangedPage> pages(count);
    for (std::size_t i = 0; i < count; ++i) {
        pages[i].Appended = i;
    }
    return pages;
}

// A different size, any other order or any turned page gives false; an empty list with count 0
// gives true.
bool IsAppendedOrder(const std::vector<TImArrangedPage>& pages, std::size_t count) {
    if (pages.size() != count) { return false; }
    for (std::size_t i = 0; i < count; ++i) {
        if (pages[i].Appended != i || pages[i].Turn != TImPageTurn::None) { return false; }
    }
    return true;
}

void CheckArrangement(const std::vector<TImArrangedPage>& pages, std::size_t count) {
    // Naming fewer pages than count is allowed, because appended pages may be left out. Only an
    // index past the end or a repeat throws, and the message numbers pages from 1.
    std::vector<bool> named(count, false);
    for (const TImArrangedPage& page : pages) {
        if (page.Appended >= count) {
            throw std::invalid_argument("Page " + std::to_string(page.Appended + 1) +
                                        " named, but only " + std::to_string(count) +
                                        " pages were appended");
        }
        if (named[page.Appended]) {
            throw std::invalid_argument("Page " + std::to_string(page.Appended + 1) +
                                        " named twice");
        }
        named[page.Appended] = true;
    }
}

TImTurnedPlacement TurnPlacement(std::int32_t w, std::int32_t h,
                                 const std::optional<TImPagePlacement>& own, std::int32_t paper_w,
                                 std::int32_t paper_h, TImPageTurn turn) {
    const bool quarter = turn == TImPageTurn::Right || turn == TImPageTurn::Left;
    TImTurnedPlacement turned;
    TImPagePlacement& placed = turned.Placed;
    if (!own) {
        placed =
            quarter ? PlaceTopLeft(h, w, paper_w, paper_h) : PlaceTopLeft(w, h, paper_w, paper_h);
    } else {
        // The paper turns with the picture: the box's corner moves where the turn takes it.
        const TImPagePlacement& p = *own;
        placed = p;
        switch (turn) {
        case TImPageTurn::None:
            break;
        case TImPageTurn::Right:
            // A clockwise turn swaps the paper's sides; the new left is the box's distance from
            // the paper's bottom and the new top is the old left. A4 with a box at left 10, top
            // 20, 500 × 300 gives 842 × 595 paper and a box at left 522, top 10, 300 × 500.
            placed = {p.PaperHeight, p.PaperWidth, p.PaperHeight - p.Top - p.Height,
                      p.Left,        p.Height,     p.Width};
            break;
        case TImPageTurn::Half:
            // A half turn mirrors both offsets; the size stays.
            placed.Left = p.PaperWidth - p.Left - p.Width;
            placed.Top = p.PaperHeight - p.Top - p.Height;
            break;
        case TImPageTurn::Left:
            placed = {p.PaperHeight, p.PaperWidth, p.Top, p.PaperWidth - p.Left - p.Width,
                      p.Height,      p.Width};
            break;
        }
    }
    // Quarter turns swap the box's sides back to the unturned picture's size.
    const std::int32_t upright_w = quarter ? placed.Height : placed.Width;
    const std::int32_t upright_h = quarter ? placed.Width : placed.Height;
    turned.Upright = {upright_w, upright_h, 0, 0, upright_w, upright_h};
    const std::int32_t x0 = placed.Left;
    // The box's top is measured down from the paper's top; y0 is its bottom edge measured up from
    // the paper's bottom, as the matrix's axes need.
    const std::int32_t y0 = placed.PaperHeight - placed.Top - placed.Height;
    switch (turn) {
    case TImPageTurn::None:
        turned.Matrix = {1, 0, 0, 1, x0, y0};
        break;
    case TImPageTurn::Right:
        // The formulas are x' = y + x0 and y' = -x + y0 + Height. The upright's bottom-left corner
        // lands at the box's top-left and its top-left at the box's top-right, which is a
        // clockwise quarter turn filling the box.
        turned.Matrix = {0, -1, 1, 0, x0, y0 + placed.Height};
        break;
    case TImPageTurn::Half:
        // The upright's origin maps to the box's top-right corner, and all of the picture is
        // reflected through the box's centre.
        turned.Matrix = {-1, 0, 0, -1, x0 + placed.Width, y0 + placed.Height};
        break;
    case TImPageTurn::Left:
        // The formulas are x' = -y + x0 + Width and y' = x + y0: the upright's origin lands at the
        // box's bottom-right corner, which is a counter-clockwise quarter turn.
        turned.Matrix = {0, 1, -1, 0, x0 + placed.Width, y0};
        break;
    }
    return turned;
}

} // namespace im
