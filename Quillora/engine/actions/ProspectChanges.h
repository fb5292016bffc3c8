// Changes that received mail makes to an autoresponder's prospects: adding the sender,
// removing an address, switching a prospect between active and inactive.
//
// The prospect pages of the window change the same tables, so both sides go through the
// named mutex below, and always take it before the store's table mutex. The worker gives
// up after a short wait (kAddProspectWait, kRemoveProspectWait) rather than stall the whole
// pass behind an open page; the message then stays in the inbox and is tried again later.
// A page stays open as long as the user likes, so within one step the worker waits for it
// once (CProspectWaitMemory): a step with many sign-ups would otherwise wait for each.
//
// Each change (the activity rows included) is first written to the undo record of the
// message in hand, when the rules step opened one (ProspectUndo.h), so that the message's
// changes can be taken back when its commit does not happen.
#pragma once

#include <chrono>
#include <string>

#include "Platform/NamedMutex.h"

class CMailingList;
class CMembers;
class CMimeMessage;
class CSafeMutex;

inline constexpr const char* kProspectChangeMutexName = "Brandvik.Quillora.3.NoChangeMembers";
inline constexpr std::chrono::milliseconds kAddProspectWait{10000};
inline constexpr std::chrono::milliseconds kRemoveProspectWait{5000};

// While one lives on a thread (the rules step keeps one for its whole length), the
// thread's prospect changes wait for the change mutex their full time only until one of
// them has timed out: the window then holds the prospects, most likely for minutes, and
// every later change of the step only tries the mutex once, without waiting. Each message
// still gets its try, so one that comes after the window let go is served in the same
// step. An inner one on the same thread leaves the memory to the outer one.
class CProspectWaitMemory {
 public:
  CProspectWaitMemory();
  ~CProspectWaitMemory();
  CProspectWaitMemory(const CProspectWaitMemory&) = delete;
  CProspectWaitMemory& operator=(const CProspectWaitMemory&) = delete;
};

// Takes the change mutex through lock for a prospect change of this thread, waiting up to
// wait (or only trying, see CProspectWaitMemory); false when the window kept it.
bool LockProspectChanges(Platform::NamedMutexLock& lock, std::chrono::milliseconds wait);

// Adds the message's sender unless a prospect with that address (in any letter case) is
// already there. Logs "Adding ... to the prospects list." once the change mutex is had, so
// that the line never stands for an addition that did not happen. The new prospect's
// follow-ups start now, its custom values are taken from the data fields of the same
// names, and the message's header block is kept as its source. Returns false, having
// changed nothing, when changeMutex could not be had within kAddProspectWait.
bool AddSenderAsProspect(CMailingList& list, const CMimeMessage& message, CSafeMutex& changeMutex);

// Deletes the prospect with the address (in any letter case) and logs the removal in the
// activity table with the source text. A missing prospect is not an error. Returns false
// when the change mutex could not be had within kRemoveProspectWait.
bool RemoveProspect(const std::string& email, const std::string& source, CMailingList& list);

// Makes the live prospect with the address inactive (state 1) or active (anything else)
// and notes it at debug level; does nothing when there is no such prospect. members is the
// prospect table of list.
void SetProspectState(CMailingList& list, CMembers& members, const std::string& email, int state);

// One activity row: the address, now, the source text and the kind.
void AppendActivity(CMailingList& list, const std::string& email, const std::string& source, int kind);
