// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/page_organiser.h"

#include <algorithm>
#include <utility>

namespace im {

namespace {

// One flag per page, set at each selected position. It indexes without checks, so it relies on
// Selected holding only positions inside the pages, as Select and Remove keep it.
std::vector<bool> SelectionMask(const TImArrangement& state) {
    std::vector<bool> mask(state.Pages.size(), false);
    for (const std::int32_t position : state.Selected) {
        mask[static_cast<std::size_t>(position)] = true;
    }
    return mask;
}

// The positions 0 … count - 1: the pages as they stand.
std::vector<std::int32_t> AsTheyStand(std::size_t count) {
    std::vector<std::int32_t> order(count);
    for (std::size_t index = 0; index < count; ++index) {
        order[index] = static_cast<std::int32_t>(index);
    }
    return order;
}

} // namespace

void TImPageOrganiser::Restore(TImArrangement state) {
    state_.Pages = std::move(state.Pages);
    undo_.clear();
    redo_.clear();
    // Goes through Select, so a recovered selection with positions outside the pages, repeats or
    // any order is cleaned up.
    Select(std::move(state.Selected));
}

void TImPageOrganiser::Append(std::size_t appended) {
    const TImArrangedPage page{appended, TImPageTurn::None};
    // E.g. steps holding pages [0, 1] become [0, 1, 2] on Append(2), so undoing to them keeps page
    // 2. No step is recorded and the redo history is kept.
    for (std::vector<TImArrangement>* history : {&undo_, &redo_}) {
        for (TImArrangement& step : *history) {
            step.Pages.push_back(page);
        }
    }
    state_.Pages.push_back(page);
    state_.Selected = {PageCount() - 1};
}

void TImPageOrganiser::Select(std::vector<std::int32_t> positions) {
    std::erase_if(positions, [this](std::int32_t position) {
        return position < 0 || position >= PageCount();
    });
    // Sorted and without repeats, because Reordered and MoveSelected take the selection in this
    // order.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    state_.Selected = std::move(positions);
}

TImArrangement TImPageOrganiser::Reordered(const std::vector<std::int32_t>& order) const {
    const std::vector<bool> selected = SelectionMask(state_);
    TImArrangement next;
    for (const std::int32_t position : order) {
        const auto index = static_cast<std::size_t>(position);
        // The selection follows its pages: pages A B C with {0} selected and order [2, 1, 0] give
        // C B A with {2}.
        if (selected[index]) {
            next.Selected.push_back(static_cast<std::int32_t>(next.Pages.size()));
        }
        next.Pages.push_back(state_.Pages[index]);
    }
    return next;
}

void TImPageOrganiser::MoveSelected(std::int32_t before) {
    if (state_.Selected.empty()) { return; }
    // A `before` out of range moves the pages to the start or to the end.
    before = std::clamp(before, 0, PageCount());
    const std::vector<bool> selected = SelectionMask(state_);
    std::vector<std::int32_t> order;
    // The unselected pages before `before`, the selected ones, then the other unselected ones.
    for (std::int32_t position = 0; position < before; ++position) {
        if (!selected[static_cast<std::size_t>(position)]) { order.push_back(position); }
    }
    order.insert(order.end(), state_.Selected.begin(), state_.Selected.end());
    for (std::int32_t position = before; position < PageCount(); ++position) {
        if (!selected[static_cast<std::size_t>(position)]) { order.push_back(position); }
    }
    Change(Reordered(order));
}

void TImPageOrganiser::MoveSelectedEarlier() {
    const std::vector<bool> selected = SelectionMask(state_);
    std::vector<std::int32_t> order = AsTheyStand(state_.Pages.size());
    // A selected page swaps with the page before it when that one is unselected (and so has not
    // moved): a block of selected pages moves as one.
    for (std::size_t index = 1; index < order.size(); ++index) {
        // E.g. {1, 2} selected in 4 pages: index 1 swaps to [1, 0, 2, 3], then index 2 swaps to
        // [1, 2, 0, 3]; page 0 ends up after the block.
        if (selected[static_cast<std::size_t>(order[index])] &&
            !selected[static_cast<std::size_t>(order[index - 1])]) {
            std::swap(order[index], order[index - 1]);
        }
    }
    Change(Reordered(order));
}

void TImPageOrganiser::MoveSelectedLater() {
    const std::vector<bool> selected = SelectionMask(state_);
    std::vector<std::int32_t> order = AsTheyStand(state_.Pages.size());
    // The mirror image, walking from the end backwards so a block of selected pages moves as one;
    // index runs from size - 1 down to 1.
    for (std::size_t index = order.size(); index-- > 1;) {
        if (selected[static_cast<std::size_t>(order[index - 1])] &&
            !selected[static_cast<std::size_t>(order[index])]) {
            std::swap(order[index], order[index - 1]);
        }
    }
    Change(Reordered(order));
}

void TImPageOrganiser::TurnSelected(TImPageTurn turn) {
    // Each selected page's turn is combined with `turn`. With nothing selected the pages stay
    // equal and Change records nothing.
    TImArrangement next = state_;
    for (const std::int32_t position : next.Selected) {
        TImArrangedPage& page = next.Pages[static_cast<std::size_t>(position)];
        page.Turn = AddTurns(page.Turn, turn);
    }
    Change(std::move(next));
}

void TImPageOrganiser::DeleteSelected() { Remove(SelectionMask(state_)); }

void TImPageOrganiser::DeleteAppended(const std::vector<std::size_t>& appended) {
    std::vector<bool> removed(state_.Pages.size(), false);
    for (std::size_t index = 0; index < state_.Pages.size(); ++index) {
        // Pages are found by their appended number, not their position, so they are removed
        // wherever they were moved.
        removed[index] = std::find(appended.begin(), appended.end(),
                                   state_.Pages[index].Appended) != appended.end();
    }
    Remove(removed);
}

void TImPageOrganiser::Remove(const std::vector<bool>& removed) {
    const auto first = std::find(removed.begin(), removed.end(), true);
    // No page is marked, so no step is recorded and the selection stays.
    if (first == removed.end()) { return; }
    TImArrangement next;
    for (std::size_t index = 0; index < state_.Pages.size(); ++index) {
        if (!removed[index]) { next.Pages.push_back(state_.Pages[index]); }
    }
    if (!next.Pages.empty()) {
        // E.g. 5 pages with positions 1 and 2 removed: 3 are left and {1}, the page that was at 3,
        // is selected. Removing positions 2 and 3 of 4 gives min(2, 1) = 1, the last page.
        // Removing every page leaves no selection.
        next.Selected = {std::min(static_cast<std::int32_t>(first - removed.begin()),
                                  static_cast<std::int32_t>(next.Pages.size()) - 1)};
    }
    Change(std::move(next));
}

void TImPageOrganiser::Interleave() {
    const std::int32_t count = PageCount();
    // E.g. 5 pages give 3 fronts and the order 0, 4, 1, 3, 2; back 2 is not at or after `fronts`,
    // so the middle page is added once, last. 4 pages give 0, 3, 1, 2.
    const std::int32_t fronts = (count + 1) / 2;
    std::vector<std::int32_t> order;
    for (std::int32_t front = 0; front < fronts; ++front) {
        order.push_back(front);
        // The backs came through the feeder last sheet first.
        if (const std::int32_t back = count - 1 - front; back >= fronts) { order.push_back(back); }
    }
    Change(Reordered(order));
}

void TImPageOrganiser::Reverse() {
    std::vector<std::int32_t> order;
    for (std::int32_t position = PageCount(); position-- > 0;) {
        order.push_back(position);
    }
    Change(Reordered(order));
}

void TImPageOrganiser::Change(TImArrangement next) {
    // Only the pages are compared, so a change of selection alone is dropped and the current
    // selection stays.
    if (next.Pages == state_.Pages) { return; }
    undo_.push_back(std::exchange(state_, std::move(next)));
    redo_.clear();
}

void TImPageOrganiser::Undo() {
    if (undo_.empty()) { return; }
    // The whole state goes back, selection included; the current state becomes the next Redo.
    redo_.push_back(std::exchange(state_, std::move(undo_.back())));
    undo_.pop_back();
}

void TImPageOrganiser::Redo() {
    if (redo_.empty()) { return; }
    undo_.push_back(std::exchange(state_, std::move(redo_.back())));
    redo_.pop_back();
}

} // namespace im
