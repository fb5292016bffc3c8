// The dial-up choices without a window: which peers entry is the default, when to dial
// and whether to hang up after each pass ([Connection] Default, Dial, HangUp).
//
// Promises: a stored default counts only when a listed entry has that name without regard
// to case (it is kept as stored); otherwise it reads as empty. A dial mode outside 0..2 is
// kept as read, so saving a page whose radio buttons show none writes it back unchanged.
#pragma once

#include <string>
#include <vector>

#include "Quillora/Shared/Utility/Settings.h"

inline constexpr CSettingKey kDefaultConnectionKey{"Connection", "Default", "", 0};
inline constexpr CSettingKey kDialModeKey{"Connection", "Dial", "", 0};
inline constexpr CSettingKey kHangUpKey{"Connection", "HangUp", "", 0};

struct DialUpValues {
  std::string defaultEntry;
  bool hangUp = false;
  int dialMode = 0;  // 0 never, 1 when no link is up, 2 always
};

DialUpValues ReadDialUpValues(const std::vector<std::string>& entries);
void SaveDialUpValues(const DialUpValues& values);
