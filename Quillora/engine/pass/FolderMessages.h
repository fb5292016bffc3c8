// The messages waiting in an inbox folder, read as the rules step tells them apart: a
// downloaded message (the UID line at its top, behind the answer-by line that names who
// owes it an answer, AnswerBy.h) or one that the program queued itself, published to one
// autoresponder by its GUID (PublishedMessages.h).
#pragma once

#include <string>
#include <vector>

struct WaitingMessage {
  std::string path;
  bool downloaded = false;
  std::string uid;   // of a downloaded message, as its UID line has it (marked or not)
  std::string guid;  // of the autoresponder a published message is for, lower case
  // Of a downloaded message: whether it has the answer-by line, and whom it names (lower
  // case); an older version's download has none.
  bool named = false;
  std::vector<std::string> owners;
  std::string subject;
};

// The folder's messages, and the first that cannot be read ("" when all can; a file gone
// meanwhile is no message). A batch folder that cannot be listed counts as a message that
// cannot be read: it hides messages of every kind.
struct FolderMessages {
  std::vector<WaitingMessage> readable;
  std::string unreadable;
};
FolderMessages ReadWaitingMessages(const std::string& folder);

// The queued files of a folder's batch folders.
std::vector<std::string> QueuedFiles(const std::string& folder);
