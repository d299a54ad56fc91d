// SPDX-License-Identifier: GPL-3.0-or-later
#include "io/page_organiser.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace im {
namespace {

// Pages are written as the appended numbers with their turns: "0 2R 1L 3H" is page 0, page 2
// turned right, page 1 turned left, page 3 half round; "*" marks a selected page ("2R*").
std::string Describe(const TImArrangement& state) {
    std::string text;
    for (std::size_t index = 0; index < state.Pages.size(); ++index) {
        const TImArrangedPage& page = state.Pages[index];
        if (!text.empty()) { text += ' '; }
        text += std::to_string(page.Appended);
        constexpr const char* kTurns[] = {"", "R", "H", "L"};
        text += kTurns[static_cast<int>(page.Turn)];
        for (const std::int32_t selected : state.Selected) {
            if (selected == static_cast<std::int32_t>(index)) { text += '*'; }
        }
    }
    return text;
}

TImPageOrganiser WithPages(int count, std::vector<std::int32_t> selected) {
    TImPageOrganiser arrangement;
    for (int page = 0; page < count; ++page) {
        arrangement.Append(page);
    }
    arrangement.Select(std::move(selected));
    return arrangement;
}

struct ChangeCase {
    const char* name;
    int pages;
    std::vector<std::int32_t> selected;
    std::function<void(TImPageOrganiser&)> change;
    const char* after;
};

const ChangeCase kChangeCases[] = {
    // The organiser's main run: pages 2 and 3 (positions 1, 2) go to the end as a block.
    {"MoveToEnd", 6, {1, 2}, [](auto& a) { a.MoveSelected(6); }, "0 3 4 5 1* 2*"},
    {"MoveToStart", 4, {2, 3}, [](auto& a) { a.MoveSelected(0); }, "2* 3* 0 1"},
    // Gaps in the selection close up: the pages keep their order among themselves.
    {"MoveScatteredBeforePage", 5, {0, 4}, [](auto& a) { a.MoveSelected(2); }, "1 0* 4* 2 3"},
    // A drop on a selected page lands where the unselected page after it is.
    {"MoveOntoItself", 4, {1, 2}, [](auto& a) { a.MoveSelected(2); }, "0 1* 2* 3"},
    {"MoveBeyondEndClamps", 3, {0}, [](auto& a) { a.MoveSelected(99); }, "1 2 0*"},
    {"EarlierSwapsWithUnselected", 4, {2}, [](auto& a) { a.MoveSelectedEarlier(); }, "0 2* 1 3"},
    // A block at the start stays, the other selected page still moves up.
    {"EarlierStopsAtStart", 5, {0, 1, 3}, [](auto& a) { a.MoveSelectedEarlier(); }, "0* 1* 3* 2 4"},
    {"LaterBlockMovesAsOne", 5, {1, 2}, [](auto& a) { a.MoveSelectedLater(); }, "0 3 1* 2* 4"},
    {"LaterStopsAtEnd", 3, {2}, [](auto& a) { a.MoveSelectedLater(); }, "0 1 2*"},
    {"TurnLeft", 3, {0}, [](auto& a) { a.TurnSelected(TImPageTurn::Left); }, "0L* 1 2"},
    {"TurnRightTwiceIsHalf",
     2,
     {1},
     [](auto& a) {
         a.TurnSelected(TImPageTurn::Right);
         a.TurnSelected(TImPageTurn::Right);
     },
     "0 1H*"},
    // Four quarter turns are no turn at all: the page is written as it came.
    {"FourTurnsAreNone",
     2,
     {0, 1},
     [](auto& a) {
         for (int turn = 0; turn < 4; ++turn) {
             a.TurnSelected(TImPageTurn::Left);
         }
     },
     "0* 1*"},
    {"HalfThenLeftIsRight",
     1,
     {0},
     [](auto& a) {
         a.TurnSelected(TImPageTurn::Half);
         a.TurnSelected(TImPageTurn::Left);
     },
     "0R*"},
    {"DeleteSelectsTheNextPage", 5, {1, 3}, [](auto& a) { a.DeleteSelected(); }, "0 2* 4"},
    {"DeleteLastSelectsNewLast", 3, {2}, [](auto& a) { a.DeleteSelected(); }, "0 1*"},
    {"DeleteAll", 2, {0, 1}, [](auto& a) { a.DeleteSelected(); }, ""},
    // Pages named by their appended number wherever they stand (the blank ones), in one step
    // that one Undo takes back; numbers of no page are ignored.
    {"DeleteAppendedWhereverTheyStand",
     5,
     {0},
     [](auto& a) {
         a.Reverse();
         a.DeleteAppended({3, 1, 9});
     },
     "4 2* 0"},
    {"DeleteAppendedUndoneInOneStep",
     4,
     {2},
     [](auto& a) {
         a.DeleteAppended({0, 3});
         a.Undo();
     },
     "0 1 2* 3"},
    {"DeleteAppendedNoneKeepsSelection", 3, {1}, [](auto& a) { a.DeleteAppended({7}); }, "0 1* 2"},
    {"DeleteAppendedLastSelectsNewLast", 3, {0}, [](auto& a) { a.DeleteAppended({2}); }, "0 1*"},
    // Fronts 0 1 2, backs scanned last sheet first: 5 is the back of 0.
    {"InterleaveThreeAndThree", 6, {}, [](auto& a) { a.Interleave(); }, "0 5 1 4 2 3"},
    {"InterleaveOddEndsOnAFront", 5, {}, [](auto& a) { a.Interleave(); }, "0 4 1 3 2"},
    {"InterleaveKeepsSelectionOnItsPages", 4, {3}, [](auto& a) { a.Interleave(); }, "0 3* 1 2"},
    {"InterleaveOnePage", 1, {0}, [](auto& a) { a.Interleave(); }, "0*"},
    {"Reverse", 4, {0}, [](auto& a) { a.Reverse(); }, "3 2 1 0*"},
    // Turns travel with their pages.
    {"ReverseKeepsTurns",
     3,
     {0},
     [](auto& a) {
         a.TurnSelected(TImPageTurn::Right);
         a.Reverse();
     },
     "2 1 0R*"},
    // Selections outside the pages are dropped; repeats count once.
    {"SelectDropsOutside", 3, {-1, 2, 2, 7}, [](auto& a) { a.DeleteSelected(); }, "0 1*"},
    {"UndoDelete",
     4,
     {1},
     [](auto& a) {
         a.DeleteSelected();
         a.Undo();
     },
     "0 1* 2 3"},
    {"UndoRedoMove",
     3,
     {0},
     [](auto& a) {
         a.MoveSelected(3);
         a.Undo();
         a.Redo();
     },
     "1 2 0*"},
    // Every step of a run is undone one at a time, back to the start.
    {"UndoEveryStep",
     4,
     {1},
     [](auto& a) {
         a.TurnSelected(TImPageTurn::Left);
         a.MoveSelected(4);
         a.Interleave();
         a.Reverse();
         a.DeleteSelected();
         for (int step = 0; step < 5; ++step) {
             a.Undo();
         }
     },
     "0 1* 2 3"},
    // A page added after a step survives undoing the step.
    {"AppendSurvivesUndo",
     2,
     {0},
     [](auto& a) {
         a.DeleteSelected();
         a.Append(2);
         a.Undo();
     },
     "0* 1 2"},
    // A new step drops what could be redone.
    {"StepDropsRedo",
     3,
     {0},
     [](auto& a) {
         a.Reverse();
         a.Undo();
         a.TurnSelected(TImPageTurn::Half);
         a.Redo();
     },
     "0H* 1 2"},
};

class PageOrganiserTest : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(PageOrganiserTest, GivesPagesTurnsAndSelection) {
    TImPageOrganiser arrangement = WithPages(GetParam().pages, GetParam().selected);
    GetParam().change(arrangement);
    EXPECT_EQ(Describe(arrangement.State()), GetParam().after);
}

INSTANTIATE_TEST_SUITE_P(Changes, PageOrganiserTest, ::testing::ValuesIn(kChangeCases),
                         [](const auto& test_info) { return std::string(test_info.param.name); });

// Changes that change nothing record no step: one Undo goes back past all of them.
TEST(PageOrganiserHistoryTest, NoStepForChangesThatChangeNothing) {
    TImPageOrganiser arrangement = WithPages(3, {0});
    arrangement.MoveSelected(2);
    EXPECT_EQ(Describe(arrangement.State()), "1 0* 2");
    // Drops on the page itself and on the place after it.
    arrangement.MoveSelected(1);
    arrangement.MoveSelected(2);
    arrangement.Select({});
    arrangement.MoveSelectedEarlier();
    arrangement.TurnSelected(TImPageTurn::Right);
    arrangement.DeleteSelected();
    arrangement.Undo();
    EXPECT_EQ(Describe(arrangement.State()), "0* 1 2");
    EXPECT_FALSE(arrangement.CanUndo());
    EXPECT_TRUE(arrangement.CanRedo());
}

TEST(PageOrganiserHistoryTest, RestoreDropsHistory) {
    TImPageOrganiser arrangement = WithPages(3, {0});
    arrangement.Reverse();
    TImArrangement recovered;
    recovered.Pages = {{4, TImPageTurn::Left}, {2, TImPageTurn::None}};
    recovered.Selected = {1, 5};
    arrangement.Restore(recovered);
    EXPECT_EQ(Describe(arrangement.State()), "4L 2*");
    EXPECT_FALSE(arrangement.CanUndo());
    arrangement.Undo();
    EXPECT_EQ(Describe(arrangement.State()), "4L 2*");
}

} // namespace
} // namespace im
