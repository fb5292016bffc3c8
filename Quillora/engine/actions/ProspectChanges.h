// The changes that received mail makes to an autoresponder's prospects: adding the sender,
// removing an address (the rule actions and bounce handling), changing a prospect's state.
//
// Prospect changes from the worker thread and the prospect editors of the window are
// serialised by the named mutex "Brandvik.Quillora.3.NoChangeMembers". The lock order is
// that mutex first, then the table mutex of the record store, never the other way round;
// both are released in the opposite order. The worker waits for the change mutex a limited
// time only (10 seconds to add, 5 to remove): an editor may hold it as long as its page is
// open, and the message is then left in the inbox for a later pass rather than the pass
// being held up.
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

// Adds the sender of the message (GetSenderEmail, GetSenderName) to the prospects unless
// an equal address (letter case aside) is there: last follow-up time now, the custom values
// from the data fields named like the custom fields, the message's header block as its
// source. The INFO line "Adding ... to the prospects list." is written first, whatever
// follows. False when the change mutex (a handle the caller made) stayed taken for
// kAddProspectWait; nothing changed then.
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
