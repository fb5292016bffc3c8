// The address history and its keys in the settings file.
#include "Quillora/gui/editor/AddressHistory.h"

#include <algorithm>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/TextFunctions.h"

namespace {

// Keeps one in-memory list of addresses, shared by all callers through History(), and copies it
// from and to numbered settings keys. Load replaces the list, so it has to run before additions
// that are to be kept; Add changes memory only, and Save writes the result.
constexpr std::string_view kSection = "AutoComplete";
constexpr int32_t kDefaultMaxAddressCount = 50;

std::vector<std::string>& History() {
  static std::vector<std::string> history;
  return history;
}

// Keys count from zero: the first address is stored under "Address0".
std::string AddressKey(size_t index) { return "Address" + std::to_string(index); }

}  // namespace

void CAddressHistory::Load() {
  std::vector<std::string>& history = History();
  history.clear();
  // A missing count reads as 0 and leaves the history empty.
  const int32_t count = ReadIntSetting(kSection, "AddressCount", 0);
  for (int32_t i = 0; i < count; ++i) {
    std::string address = TrimText(ReadStringSetting(kSection, AddressKey(static_cast<size_t>(i)), ""));
    if (!address.empty()) history.push_back(std::move(address));
  }
}

void CAddressHistory::Save() {
  const std::vector<std::string>& history = History();
  WriteIntSetting(static_cast<int32_t>(history.size()), kSection, "AddressCount");
  for (size_t i = 0; i < history.size(); ++i) WriteStringSetting(history[i], kSection, AddressKey(i));
}

void CAddressHistory::Add(std::string_view address) {
  std::vector<std::string>& history = History();
  // The comparison is exact, so two spellings that differ in letter case are two addresses.
  if (std::find(history.begin(), history.end(), address) != history.end()) return;
  const int32_t maximum = ReadIntSetting(kSection, "MaxAddressCount", kDefaultMaxAddressCount);
  // One address goes per addition, even when a lowered maximum leaves more than that.
  if (!history.empty() && static_cast<int64_t>(history.size()) >= maximum) history.pop_back();
  history.insert(history.begin(), std::string(address));
}

const std::vector<std::string>& CAddressHistory::GetAddresses() { return History(); }

void CAddressHistory::Clear() { History().clear(); }
