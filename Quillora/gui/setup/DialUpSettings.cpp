// The dial-up choices; see DialUpSettings.h.
#include "Quillora/gui/setup/DialUpSettings.h"

#include <algorithm>

#include "Platform/AsciiCase.h"

// Loads and stores the dial-up choices as one value. The caller must pass the current entry names,
// since an empty list clears the default; dialMode passes both ways unchecked.
DialUpValues ReadDialUpValues(const std::vector<std::string>& entries) {
  DialUpValues values;
  values.defaultEntry = ReadStringSettingByKey(kDefaultConnectionKey);
  const bool listed = std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
    return Platform::EqualsNoCase(entry, values.defaultEntry);
  });
  // A stored "Work" stays "Work" when the entry is "work".
  if (!listed) values.defaultEntry.clear();
  values.hangUp = ReadIntSettingByKey(kHangUpKey) != 0;
  values.dialMode = ReadIntSettingByKey(kDialModeKey);
  return values;
}

void SaveDialUpValues(const DialUpValues& values) {
  WriteStringSetting(values.defaultEntry, kDefaultConnectionKey.section, kDefaultConnectionKey.key);
  WriteIntSettingByKey(values.hangUp ? 1 : 0, kHangUpKey);
  WriteIntSettingByKey(values.dialMode, kDialModeKey);
}
