// Messages an inbox folder knows but still owes to some of its autoresponders.
//
// A folder's known UIDs ("UIDL.DAT") say what was downloaded into it, for whoever read it
// then. An autoresponder that comes to the folder from another one of the same login
// (its server name, sharing or folder changed) may have missed some of those messages
// where it was before: turned off, out of its hours, its server name not resolving. Those
// UIDs are noted here, each with the autoresponders that still owe it their answer, in a
// file ".Owed" of the folder: a line "<GUID> <UID in its stored form>" for each. The
// download takes such a message again while the server lists it, naming only those
// autoresponders in its answer-by line (AnswerBy.h), and the clean-up counts it as not yet
// downloaded by the folder (SharedMailboxReaders.h). A message answered meanwhile is
// never answered twice: each autoresponder's record of answered messages stops it
// (AnsweredRecord.h).
//
// The file is replaced whole (a kill leaves the old list or the new one). A UID that the
// server no longer lists leaves the list at the next download that took every message.
#pragma once

#include <map>
#include <set>
#include <string>

// By UID in its stored form: the GUIDs (lower case) that owe it an answer.
using OwedUids = std::map<std::string, std::set<std::string>>;

inline constexpr const char* kOwedUidsName = ".Owed";

// The folder's list; empty when there is none. A list that cannot be read counts as empty,
// with a WARNING: its messages are at most left unanswered by those it named, never
// answered twice.
OwedUids ReadOwedUids(const std::string& folder);
// Replaces the folder's list (removes it when empty). Failures raise CException.
void WriteOwedUids(const std::string& folder, const OwedUids& owed);
