// SPDX-License-Identifier: GPL-3.0-or-later
// The order, turns and deletions a person gives the pages of a document before it is written,
// with the pages selected and an undo history. Pages are named by their number in the order they
// were appended to the writer (0, 1, ...); the arrangement never holds their pixels.
#pragma once

#include "params/page_turn.h"

#include <cstdint>
#include <vector>

namespace im {

// What the organiser shows and what a recovery folder stores: the pages in document order with
// their turns, and the positions in `Pages` that are selected (ascending, no repeats).
struct TImArrangement {
    std::vector<TImArrangedPage> Pages;
    std::vector<std::int32_t> Selected;

    bool operator==(const TImArrangement&) const = default;
};

// Every change but Append and Select is one undoable step; a change that changes nothing (a
// move at the top, a turn of no page) records no step. Positions outside the pages are ignored.
class TImPageOrganiser {
public:
    const TImArrangement& State() const { return state_; }
    const std::vector<TImArrangedPage>& Pages() const { return state_.Pages; }
    const std::vector<std::int32_t>& Selected() const { return state_.Selected; }
    std::int32_t PageCount() const { return static_cast<std::int32_t>(state_.Pages.size()); }
    // Replaces the whole state (a recovered document); the history is dropped.
    void Restore(TImArrangement state);

    // The writer's page `appended` goes last, not turned, and is the one selected. Not a step:
    // the pages of every step in the history get it at their end too, so that an undo never
    // takes away a page that was added after it.
    void Append(std::size_t appended);
    // Selects `positions` (any order; repeats and positions outside are dropped).
    void Select(std::vector<std::int32_t> positions);

    // Moves the selected pages, in their order, before the page at `before` (PageCount(): to the
    // end); a page at `before` that is selected itself moves with the others.
    void MoveSelected(std::int32_t before);
    // Each selected page changes place with the unselected page before it (after it); pages
    // already at the start (end) stay.
    void MoveSelectedEarlier();
    void MoveSelectedLater();
    void TurnSelected(TImPageTurn turn);
    // Removes the selected pages; the page after the first one removed (else the last page) is
    // then selected.
    void DeleteSelected();
    // Removes every page whose appended number is in `appended` (the blank ones), as one step;
    // the selection is then as after DeleteSelected of those pages.
    void DeleteAppended(const std::vector<std::size_t>& appended);
    // Fronts then backs in reverse (a stack scanned one side at a time through a simplex feeder)
    // become front 1, back 1, front 2, ...; with an odd count the first half is the larger one
    // and its last page ends the document. The selection follows its pages.
    void Interleave();
    // The last page first; the selection follows its pages.
    void Reverse();

    bool CanUndo() const { return !undo_.empty(); }
    bool CanRedo() const { return !redo_.empty(); }
    void Undo();
    void Redo();

private:
    // Makes `next` the state, recording the current one as a step, when they differ in pages.
    void Change(TImArrangement next);
    // The state with the pages in `order` (positions of the current pages).
    TImArrangement Reordered(const std::vector<std::int32_t>& order) const;
    // Removes the pages at the positions marked in `removed`: the page after the first one
    // removed (else the last page) is then selected.
    void Remove(const std::vector<bool>& removed);

    TImArrangement state_;
    std::vector<TImArrangement> undo_;
    std::vector<TImArrangement> redo_;
};

} // namespace im
