// What each autoresponder has answered: the digests (ReceivedDigest.h) of the received
// messages it replied to, so that it never answers one of them again, whichever copy or
// download of it comes back.
//
// Each autoresponder has one record file, "Mail\Answered\<GUID in lower case>" in the
// data folder (0600). The rules step adds the digests of the messages it answered in the
// same commit as the replies, and looks a message up before it replies to it. A record
// path is only ever made from a GUID text (IsGuidText).
//
// The file is a 16-byte header (8 bytes of magic, 8 reserved bytes written as zero), then
// 16-byte digests, oldest first. An append is one write at the end; a kill in the middle
// of one leaves a torn tail (a length that is not the header plus whole digests): the
// whole digests count, and the next append cuts the rest off. A digest recorded twice
// (a commit finished again after a kill) is harmless. A new file, and a file rewritten to
// its bound (below), is written beside the record and renamed over it, so a kill leaves
// the old file or the new one, each whole.
//
// A file whose header is not the magic (damaged, or another program's) is set aside as
// "<name>.damaged" with an ERROR in the event log, and a new record starts: the
// autoresponder may then answer again a copy of a message it answered before, and the
// step that set it aside ends with errors (AnsweredRecordsSetAside). A file that is
// there but cannot be read is never taken for an empty record: a look-up answers
// Unreadable, an append throws.
//
// One rules step at a time writes the records: nothing here guards against two writers of
// one record.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Quillora/engine/answering/ReceivedDigest.h"

// The digests a record keeps. A copy of a message can only come back while the server
// still holds the message, and a mailbox rarely keeps this many; when an append takes a
// record past a quarter more than the bound, it is rewritten with the latest this many
// (duplicates dropped), so it costs at most about 20 MB on the disk and a look-up's load
// stays bounded.
inline constexpr size_t kAnsweredRecordBound = 1'000'000;

// The record's file for the GUID; "" when the text is no GUID text.
std::string AnsweredRecordPath(const std::string& guid);

// Adds the digests to the autoresponder's record in one write, making the folder and the
// file (with its header) when missing; nothing for no digests. Throws CStorageException
// (or CVekException when the cause is no storage failure, VekException.h) naming the file
// and the reason; a failed write leaves the record as it was. A GUID that is no GUID text
// throws CVekException.
void AppendAnswered(const std::string& guid, const std::vector<MessageDigest>& digests);
// The same with another bound than kAnsweredRecordBound: for tests only.
void AppendAnswered(const std::string& guid, const std::vector<MessageDigest>& digests, size_t bound);

// Whether an answer could be added to the autoresponder's record now: the file (or, while
// there is none, the folder it would be made in) opens for writing. False with why set to
// the reason. Asked before a reply is made, so that an autoresponder whose record refuses
// writes holds back its own reply alone; a write that still fails later (the disk fills
// in between) throws from AppendAnswered as ever.
bool CanRecordAnswers(const std::string& guid, std::string& why);

// The look-ups of one rules step. A record is read once, at its first look-up in the
// object's life, and answered from memory after that; Add keeps the memory up to date.
// GUIDs are compared without regard to letter case.
class CAnsweredRecords {
 public:
  enum class Answer { NotAnswered, Answered, Unreadable };

  // Unreadable, with why set to the error text, when the record is there but cannot be
  // read, or is damaged and cannot be set aside, or the GUID is no GUID text: the same
  // answer for that GUID for the rest of the object's life, without reading again. A
  // missing record has answered nothing.
  Answer Lookup(const std::string& guid, const MessageDigest& digest, std::string& why);
  // AppendAnswered, then the digests count for the look-ups of this object too. Throws
  // as AppendAnswered does.
  void Add(const std::string& guid, const std::vector<MessageDigest>& digests);

 private:
  struct Record {
    bool readable = true;
    std::string why;  // when not readable
    // A hash set rather than a sorted vector: its look-up measured twice as fast at
    // 100,000 digests and no slower at 1,000,000 (bench/answering), and an Add moves
    // nothing else. (A sorted vector loads a million digests faster, once a step.)
    std::unordered_set<MessageDigest, MessageDigestHash> digests;
  };

  Record& Load(const std::string& guid);

  std::unordered_map<std::string, Record> m_records;  // by GUID in lower case
  std::string m_key;
};

// How many records this process has set aside as damaged: a step compares the count at its
// end with the one at its start.
size_t AnsweredRecordsSetAside();

// Removes the records (with their ".damaged" and unfinished ".tmp" files) of every GUID
// that is not in the list: the list must name every autoresponder there is. Nothing else
// in the folder is touched. Failures are logged as a WARNING, never thrown.
void RemoveAnsweredRecordsExcept(const std::vector<std::string>& liveGuids);
