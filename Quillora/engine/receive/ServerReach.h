// When an incoming account last took what its POP3 server listed: a file ".LastReached" in
// the account's inbox folder whose modification time is the moment a download of the
// account ended having taken every message its server listed. The clean-up of another
// account that reads the same mailbox asks it (SharedMailboxReaders.h): an account that has
// listed its server since a message was answered, and did not take it, reads another
// maildrop; one that has not may still take it; one away too long is waited for no more.
//
// A failed download, or one that left a message behind (the account's own files failing,
// say), notes nothing: such an account has not taken what the server holds, and must not
// pass for one that reads another maildrop.
#pragma once

#include <chrono>
#include <string>

// The account's download took every message its server listed, now. A failure (a folder
// that cannot be written, say) changes nothing for the caller: it is at most a debug line.
void NoteServerReached(const std::string& accountFolder);

struct ServerReach {
  // The moment noted last; when none was ever noted, the moment the account was first
  // seen (its folder's start, UidSeeding.h), or now.
  std::chrono::system_clock::time_point since;
  bool noted = false;  // since is a download's, not the first sight's
};
ServerReach LastReached(const std::string& accountFolder);
