// Answers given but not yet added to their records: a small list file written beside the
// reply before the reply can leave, and added to the records (AnsweredRecord.h) before it
// does. A kill between the two leaves the list, and whoever finishes the interrupted work
// adds it again: a digest recorded twice is harmless, a reply that leaves unrecorded is not.
//
// The list holds a line "<GUID> <digest in hex>" for each autoresponder and digest.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "Quillora/engine/answering/ReceivedDigest.h"

// Adds one answered message to an autoresponder's record.
using RecordAnswer = std::function<void(const std::string& guid, const MessageDigest& digest)>;

// The list's text: every digest for every autoresponder. An identifier that is no GUID
// text (a row of a restored archive) has no record and is left out.
std::string PendingAnswersText(const std::vector<std::string>& guids, const std::vector<MessageDigest>& digests);

// Adds the list at path to the records through record (AppendAnswered when not given);
// nothing when there is no list. A list that cannot be read, or a record that refuses an
// answer, raises CException: the caller keeps the reply back.
void RecordPendingAnswers(const std::string& path, const RecordAnswer& record);
