// What received mail changes in an autoresponder's prospects: the sender added, an address
// removed (by a rule or because mail to it came back), a prospect made active or inactive.
//
// The worker thread and the window's prospect editors take turns through the named mutex
// "Brandvik.Quillora.3.NoChangeMembers". It is always taken before the record store's table
// mutex and released after it. The worker waits for it a limited time only (10 seconds to
// add, 5 to remove): an editor holds it while its page is open, and the message then stays
// in the inbox for a later pass instead of holding the pass up.
#pragma once

#include <chrono>
#include <string>

class CMailingList;
class CMembers;
class CMimeMessage;
class CSafeMutex;

inline constexpr const char* kProspectChangeMutexName = "Brandvik.Quillora.3.NoChangeMembers";
inline constexpr std::chrono::milliseconds kAddProspectWait{10000};
inline constexpr std::chrono::milliseconds kRemoveProspectWait{5000};

// Adds the sender of the message to the prospects unless the address is there already
// (letter case aside). The new prospect's follow-ups count from now, its custom values come
// from the data fields named like the custom fields, and its source is the message's header
// block. The INFO line "Adding ... to the prospects list." comes first in any case. False
// when the change mutex (a handle the caller made) stayed taken for kAddProspectWait;
// nothing changed then.
bool AddSenderAsProspect(CMailingList& list, const CMimeMessage& message, CSafeMutex& changeMutex);

// Deletes the prospect with the address (letter case aside) and appends an activity row of
// kind ACTIVITY_PROCESSING_REMOVED with the source text. True also when there was none;
// false when the change mutex stayed taken for kRemoveProspectWait.
bool RemoveProspect(const std::string& email, const std::string& source, CMailingList& list);

// Marks the live prospect with the address inactive (state 1) or active (any other
// state), with a DEBUG line; nothing when there is none.
void SetProspectState(CMembers& members, const std::string& email, int state);

// One activity row: the address, now, the source text and the kind.
void AppendActivity(CMailingList& list, const std::string& email, const std::string& source, int kind);
