// Entries, checks and GUIDs of the message target dialog.
#include "Quillora/gui/editdialogs/MessageTargets.h"

#include <algorithm>
#include <map>

#include "Platform/NamedMutex.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/MailingLists.h"

namespace {

// Turns the autoresponder table into list entries and checked entries back into GUIDs.
// ReadTargetAutoresponders takes a snapshot, and the other functions work on that snapshot alone,
// without the lock. The table row number ties the steps together: an entry carries the row it
// stands for, and both checking and collecting GUIDs match on it. Entries, flags and snapshot must
// therefore come from the same read.
const CTargetAutoresponder* FindRow(const std::vector<CTargetAutoresponder>& autoresponders, int row) {
  for (const CTargetAutoresponder& autoresponder : autoresponders)
    if (autoresponder.row == row) return &autoresponder;
  return nullptr;
}

}  // namespace

std::vector<CTargetAutoresponder> ReadTargetAutoresponders(CMailingLists& lists) {
  std::vector<CTargetAutoresponder> autoresponders;
  // One snapshot: the worker thread may not change rows between the name and the GUID.
  Platform::NamedMutexLock lock(lists.GetMutex());
  const int count = lists.GetCount();
  for (int row = 0; row < count; ++row) {
    CMailingList list = lists.GetAt(row);
    // Skipped rows leave gaps, so a position in the result is not a row number: with row 1 of 0 to
    // 2 deleted, the result holds rows 0 and 2. That is why the row is stored.
    if (list.IsDeleted()) continue;
    autoresponders.push_back({row, list.GetName(), list.GetGuid(), GetInAccountName(list)});
  }
  return autoresponders;
}

std::vector<CTargetEntry> BuildTargetEntries(const std::vector<CTargetAutoresponder>& autoresponders,
                                             bool inboxFlag) {
  std::vector<CTargetEntry> entries;
  if (!inboxFlag) {
    for (const CTargetAutoresponder& autoresponder : autoresponders)
      entries.push_back({autoresponder.name, autoresponder.row});
    return entries;
  }
  // std::map orders its keys by plain byte comparison, the ordinal order wanted here.
  std::map<std::string, CTargetEntry> groups;
  for (const CTargetAutoresponder& autoresponder : autoresponders) {
    // try_emplace keeps an existing group, so the first autoresponder in table order gives the row
    // and later ones only add their names. With A (row 0) and C (row 2) on account x and B (row 1)
    // on y, the entries are "A + C" with row 0 and "B" with row 1. Equal empty account names also
    // form one group.
    auto [group, added] = groups.try_emplace(autoresponder.inboxAccount, CTargetEntry{autoresponder.name, autoresponder.row});
    if (!added) group->second.text += " + " + autoresponder.name;
  }
  for (auto& [account, entry] : groups) entries.push_back(std::move(entry));
  return entries;
}

std::vector<bool> CheckedTargetEntries(const std::vector<CTargetEntry>& entries,
                                       const std::vector<CTargetAutoresponder>& autoresponders,
                                       const std::vector<std::string>& guids) {
  std::vector<bool> checked(entries.size(), false);
  for (const std::string& guid : guids) {
    // The first live row of the GUID, compared exactly.
    const auto found = std::find_if(autoresponders.begin(), autoresponders.end(),
                                    [&](const CTargetAutoresponder& autoresponder) { return autoresponder.guid == guid; });
    if (found == autoresponders.end()) continue;
    // Compares rows, not positions, since grouped entries are ordered by account. In the example
    // above, the GUID of C finds row 2, which no entry carries, so nothing is checked.
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].row == found->row) checked[i] = true;
  }
  return checked;
}

std::vector<std::string> GuidsOfCheckedEntries(const std::vector<CTargetEntry>& entries,
                                               const std::vector<bool>& checked,
                                               const std::vector<CTargetAutoresponder>& autoresponders) {
  std::vector<std::string> guids;
  // Bounded by both sizes, so an entry without a flag counts as unchecked.
  for (size_t i = 0; i < entries.size() && i < checked.size(); ++i) {
    if (!checked[i]) continue;
    // An entry whose row is not in the snapshot is left out, and the result can be shorter than
    // the number of checked entries.
    if (const CTargetAutoresponder* autoresponder = FindRow(autoresponders, entries[i].row))
      guids.push_back(autoresponder->guid);
  }
  return guids;
}
