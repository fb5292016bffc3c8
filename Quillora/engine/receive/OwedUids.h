// The messages of an inbox folder whose owners are not those who read it now.
//
// Who owes a downloaded message an answer is, as a rule, every autoresponder that reads
// the folder when it is downloaded (AnswerBy.h). When autoresponders arrive at a folder
// (OwedOnArrival.h), some messages are owed otherwise: one the folder knows already is
// still owed to an arrival that missed it where it read before, and one the mailbox's other
// folders know but this one has not downloaded yet came before a newcomer, and is owed to
// the others alone. Those messages are listed in a file ".Owed" of the folder, with their
// owners: a line "<GUID> <UID in its stored form>" for each, "-" for the GUID where it is
// owed to nobody here.
//
// The download takes a listed message (again, when the folder knows it) while the server
// lists it, naming only its listed owners that still read the folder in its answer-by
// line; one owed to none of them is only marked known. The clean-up counts a listed UID
// as not yet downloaded by the folder (SharedMailboxReaders.h). A message answered
// meanwhile is never answered twice: each autoresponder's record of answered messages
// stops it (AnsweredRecord.h).
//
// The file is replaced whole (a kill leaves the old list or the new one). A UID that the
// server no longer lists leaves the list at the next download that took every message.
#pragma once

#include <map>
#include <set>
#include <string>

// By UID in its stored form: the GUIDs (lower case) that owe it an answer; none for a
// message owed to nobody here.
using OwedUids = std::map<std::string, std::set<std::string>>;

inline constexpr const char* kOwedUidsName = ".Owed";

// The folder's list; empty when there is none. A list that cannot be read raises
// CException: it never counts as "nothing owed".
OwedUids ReadOwedUids(const std::string& folder);
// Replaces the folder's list (removes it when empty). Failures raise CException.
void WriteOwedUids(const std::string& folder, const OwedUids& owed);

