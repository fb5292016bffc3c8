// The follow-ups page's rearranging rules (see FollowUpsOrdering.h).
#include "Quillora/gui/autoresponder/FollowUpsOrdering.h"

#include "Platform/AsciiCase.h"

// Each removal shifts the rows behind it up by one, so the row that followed the last removed one
// ends at last - size + 1. Removing {1, 3} from five rows gives 3 - 2 + 1 = 2, below the remaining
// 3; removing {3, 4} gives 3, past the end, so row 2 before the gap is taken.
int FocusAfterRemoval(const std::vector<int>& positions, int remaining) {
  if (remaining <= 0 || positions.empty()) return remaining > 0 ? 0 : -1;
  const auto [first, last] = std::minmax_element(positions.begin(), positions.end());
  const int after = *last - static_cast<int>(positions.size()) + 1;
  if (after < remaining) return after;
  // Removing {0, 4} from five rows gets here with first 0, and the clamp turns -1 into row 0.
  return std::max(0, *first - 1);
}

// The lowest row decides for the whole selection: {0, 2} cannot move up. Emptiness is tested first
// because min_element would then return end(), which must not be dereferenced.
bool CanMoveUp(const std::vector<int>& selected) {
  return !selected.empty() && *std::min_element(selected.begin(), selected.end()) > 0;
}

bool CanMoveDown(const std::vector<int>& selected, int count) {
  return !selected.empty() && *std::max_element(selected.begin(), selected.end()) < count - 1;
}

std::string FreeFollowUpName(const std::string& name, const std::vector<std::string>& taken) {
  const auto isTaken = [&taken](const std::string& candidate) {
    return std::any_of(taken.begin(), taken.end(),
                       [&candidate](const std::string& other) { return Platform::EqualsNoCase(other, candidate); });
  };
  std::string candidate = name;
  // The counter is added to the original name, not to the last candidate: with "A" and "a (1)"
  // taken, "A" becomes "A (2)".
  for (int counter = 1; isTaken(candidate); ++counter) candidate = name + " (" + std::to_string(counter) + ")";
  return candidate;
}
