// How the follow-ups page rearranges its series, without the window: which rows go,
// where the focus lands after a delete, how a selection moves up or down one place, and
// which name an imported follow-up gets.
//
// Positions are indices into the series; every function takes them in any order and
// without repeats. A move collects the chosen items in their order, takes them out and
// puts them back as one block beside the first of them, so a selection with gaps closes
// up into a block.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// Removes the items at positions (largest first, so the others keep their places).
template <class Items>
void RemovePositions(Items& items, std::vector<int> positions) {
  std::sort(positions.rbegin(), positions.rend());
  for (int position : positions) items.erase(items.begin() + position);
}

// The row that gets the focus mark after positions were removed from a list that now has
// remaining rows: the row after the last removed one when it exists, else the one before
// the first removed (row 0 at least); -1 for an empty list.
int FocusAfterRemoval(const std::vector<int>& positions, int remaining);

// Whether the move buttons apply to a selection of a list of count rows.
bool CanMoveUp(const std::vector<int>& selected);
bool CanMoveDown(const std::vector<int>& selected, int count);

// Moves the selected items (see above); answers the first position of the block, or -1
// when the selection cannot move that way (nothing changes then).
template <class Items>
int MoveSelected(Items& items, std::vector<int> selected, bool up) {
  const int count = static_cast<int>(items.size());
  if (up ? !CanMoveUp(selected) : !CanMoveDown(selected, count)) return -1;
  std::sort(selected.begin(), selected.end());
  std::vector<typename Items::value_type> block;
  for (int position : selected) block.push_back(items[position]);
  RemovePositions(items, selected);
  const int start = selected.front() + (up ? -1 : 1);
  items.insert(items.begin() + start, block.begin(), block.end());
  return start;
}

// name when no entry of taken equals it without regard to case, else "name (i)" with
// the smallest i from 1 up that is free in the same sense.
std::string FreeFollowUpName(const std::string& name, const std::vector<std::string>& taken);
