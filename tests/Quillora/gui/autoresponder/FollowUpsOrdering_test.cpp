// The follow-ups page's rearranging rules on plain lists of names: where the focus lands
// after a delete, how selections with and without gaps move, which name an import takes.
#include "Quillora/gui/autoresponder/FollowUpsOrdering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

TEST(FollowUpsOrdering, RemovalKeepsTheOthersInOrderAndPlacesTheFocus) {
  struct Case {
    std::vector<int> removed;
    Names left;
    int focus;
  };
  const Case cases[] = {
      {{1, 3}, {"a", "c", "e"}, 2},     // the row that followed the last removed one
      {{3, 1}, {"a", "c", "e"}, 2},     // any order
      {{4}, {"a", "b", "c", "d"}, 3},   // the last row: the one before it
      {{3, 4}, {"a", "b", "c"}, 2},
      {{0}, {"b", "c", "d", "e"}, 0},
      {{0, 1, 2, 3, 4}, {}, -1},        // nothing left to focus
      {{0, 4}, {"b", "c", "d"}, 0},     // the row after is past the end, none before
  };
  for (const Case& c : cases) {
    Names names{"a", "b", "c", "d", "e"};
    RemovePositions(names, c.removed);
    EXPECT_EQ(names, c.left) << c.removed.front();
    EXPECT_EQ(FocusAfterRemoval(c.removed, static_cast<int>(names.size())), c.focus) << c.removed.front();
  }
}

TEST(FollowUpsOrdering, MovesShiftABlockAndCloseUpAGap) {
  struct Case {
    std::vector<int> selected;
    bool up;
    Names after;
    int start;  // -1: refused, nothing moved
  };
  const Case cases[] = {
      {{2, 3}, true, {"a", "c", "d", "b", "e"}, 1},
      {{2, 3}, false, {"a", "b", "e", "c", "d"}, 3},
      {{4}, true, {"a", "b", "c", "e", "d"}, 3},
      {{1, 3}, true, {"b", "d", "a", "c", "e"}, 0},   // the gap closes
      {{1, 3}, false, {"a", "c", "b", "d", "e"}, 2},
      {{0, 2}, false, {"b", "a", "c", "d", "e"}, 1},
      {{0, 1}, true, {"a", "b", "c", "d", "e"}, -1},  // row 0 cannot go up
      {{3, 4}, false, {"a", "b", "c", "d", "e"}, -1}, // the last row cannot go down
      {{}, true, {"a", "b", "c", "d", "e"}, -1},
  };
  for (const Case& c : cases) {
    Names names{"a", "b", "c", "d", "e"};
    EXPECT_EQ(MoveSelected(names, c.selected, c.up), c.start) << c.selected.size() << c.up;
    EXPECT_EQ(names, c.after) << c.selected.size() << c.up;
  }
  EXPECT_TRUE(CanMoveUp({1}));
  EXPECT_FALSE(CanMoveUp({2, 0}));
  EXPECT_TRUE(CanMoveDown({0, 3}, 5));
  EXPECT_FALSE(CanMoveDown({4, 1}, 5));
  EXPECT_FALSE(CanMoveDown({}, 5));
}

TEST(FollowUpsOrdering, AnImportedNameTakesTheFirstFreeCounter) {
  struct Case {
    const char* name;
    Names taken;
    const char* given;
  };
  const Case cases[] = {
      {"Welcome", {}, "Welcome"},
      {"Welcome", {"Reminder"}, "Welcome"},
      {"Welcome", {"welcome"}, "Welcome (1)"},
      {"Welcome", {"welcome", "Welcome (1)"}, "Welcome (2)"},
      {"Welcome", {"WELCOME", "welcome (2)"}, "Welcome (1)"},  // the first free counter
      {"Welcome", {"Welcome", "WELCOME (1)", "Welcome (2)"}, "Welcome (3)"},
      {"", {""}, " (1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(FreeFollowUpName(c.name, c.taken), c.given) << c.name;
}

}  // namespace
