// What the message target dialog shows and gives back, without the window: the live
// autoresponders as read once from the autoresponder table, the list entries made of
// them, which entries start checked for a recipient's GUIDs, and the GUIDs that the
// checked entries stand for.
//
// Without the inbox flag every live autoresponder is an entry of its own, in table order.
// With it, autoresponders that read one mailbox (the same incoming account name) share
// one entry, named "first + second + ...", which stands for the first of them; entries
// then follow the account names in ordinal order. A GUID checks the entry of the first
// live autoresponder that has it; a GUID that no entry stands for (a deleted
// autoresponder, or a later member of a shared mailbox) checks nothing and so is gone
// once the selection is rebuilt from the list.
#pragma once

#include <string>
#include <vector>

class CMailingLists;

struct CTargetAutoresponder {
  int row = -1;              // row index in the autoresponder table
  std::string name;
  std::string guid;
  std::string inboxAccount;  // the incoming account name that groups shared mailboxes
};

struct CTargetEntry {
  std::string text;
  int row = -1;  // the autoresponder the entry stands for
};

// The live rows of the table, in table order, read under the table mutex.
std::vector<CTargetAutoresponder> ReadTargetAutoresponders(CMailingLists& lists);

std::vector<CTargetEntry> BuildTargetEntries(const std::vector<CTargetAutoresponder>& autoresponders,
                                             bool inboxFlag);

// One flag per entry: whether one of the GUIDs stands for it.
std::vector<bool> CheckedTargetEntries(const std::vector<CTargetEntry>& entries,
                                       const std::vector<CTargetAutoresponder>& autoresponders,
                                       const std::vector<std::string>& guids);

// The GUIDs of the checked entries, in list order.
std::vector<std::string> GuidsOfCheckedEntries(const std::vector<CTargetEntry>& entries,
                                               const std::vector<bool>& checked,
                                               const std::vector<CTargetAutoresponder>& autoresponders);
