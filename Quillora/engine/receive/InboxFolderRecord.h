// The inbox folders under "Mail\Inbox" and the record each keeps of the mailbox it reads.
//
// An inbox folder ("<login>@<server>[ - {GUID}]") holds what one incoming account has of
// its mailbox: the known UIDs ("UIDL.DAT"), the answered messages whose deletion on the
// server is due (".Trash") and the messages waiting for the rules step. Its name follows
// the account's server and login, so any change of them names another folder, and the
// name alone is not a safe guide back (characters a file name cannot hold are made
// hyphens). So every folder carries ".Autoresponders": the server and login it was made
// for and the GUIDs of the autoresponders that read it in the last pass, rewritten at each
// pass. A folder without one (an older version's), or with one cut short (no server or no
// login line: empty after a crash, say), is known by its name alone.
#pragma once

#include <string>
#include <vector>

#include "Quillora/store/AccountInfo.h"

inline constexpr const char* kInboxFolderRecordName = ".Autoresponders";
// The mark of a folder whose store of known UIDs has been started (UidSeeding.h).
inline constexpr const char* kSeededName = ".Seeded";

// What is known of the mailbox and the autoresponders of an inbox folder.
struct InboxFolderRecord {
  std::string server;
  std::string login;
  std::vector<std::string> guids;  // lower case
  bool recorded = false;           // read from the record, not from the name
};

// From the folder's name "<login>@<server>[ - {GUID}]" (the GUID into guids); false when
// it holds no "@".
bool ParseInboxFolderName(std::string name, InboxFolderRecord& record);
// From the folder's record, else (no record, or one without its server or login line)
// from its name; false when neither names a mailbox. A record that is there but cannot be
// read raises CException.
bool ReadInboxFolderRecord(const std::string& folder, InboxFolderRecord& record);
// The account's record in its folder (made when missing), written whole before it takes
// the old one's place; nothing is written when it reads so already. Failures raise
// CException.
void WriteInboxFolderRecord(const CAccountInfo& account);
// The record of a folder that exists, whatever account reads it, as given.
void WriteInboxFolderRecord(const std::string& folder, const InboxFolderRecord& record);

// The inbox folders directly inside root, sorted: real folders (no links) whose names do
// not begin with a dot, and those that do but hold an "@" (an older version named the
// folder of a login that begins with a dot so). Never ".Trash" or ".Reports".
std::vector<std::string> InboxFolderNames(const std::string& root);

// Whether the folders of root can be listed (a root not made yet holds none, and can be);
// false with why set to the file error's text.
bool CanListInboxFolders(const std::string& root, std::string& why);

// The path in the form two paths of one folder compare equal in.
std::string ComparableFolderPath(const std::string& path);
// The account of accounts whose folder that is; nullptr when none uses it.
CAccountInfo* AccountOfFolder(std::vector<CAccountInfo>& accounts, const std::string& folder);

// Whether the two are one mailbox by their names alone: the same login and the same server
// name, ASCII case ignored. Two names of one server are not (see InboxFolderFollow.h).
bool SameMailboxNames(const std::string& serverA, const std::string& loginA, const std::string& serverB,
                      const std::string& loginB);
// Whether the logins are one, ASCII case ignored.
bool SameLogin(const std::string& loginA, const std::string& loginB);
