// When an incoming account last reached its POP3 server, and when it last took everything
// its server listed: two notes in the account's inbox folder, each a file whose
// modification time is the moment. The clean-up of another account that reads the same
// mailbox asks them (SharedMailboxReaders.h), each for its own question:
//   - ".LastListed": a download of the account got its server's listing, whatever it then
//     took (a listing narrowed to a part of a large maildrop, messages that failed, own
//     files that failed midway). The account reads its server: it counts as present, and
//     the messages it has not downloaded yet wait for it. One that has not been reached
//     for too long is waited for no more.
//   - ".LastReached": a download of the account ended having taken every message its
//     server listed. An account that has taken everything its server listed since a
//     message was answered, and did not take that message, reads another maildrop.
// The second name is the one note an older version kept, with that very meaning: a folder
// of an older version is read right by this one, and one of this version by an older one.
// A folder without the first counts as reached when it last took everything (which it
// could only do having reached its server), and a folder without the second as one that
// never took everything: it may still take any message, and is waited for.
//
// A failed download, or one that left a message behind, notes no taking: such an account
// has not taken what the server holds, and must not pass for one that reads another
// maildrop. A note that cannot be written costs the same as one never noted: the account
// is waited for, for as long as the bound allows.
#pragma once

#include <chrono>
#include <string>

// Both notes are timed by the start of the pass's download step (stepStart), not by the
// moment of the download: the accounts of a step download one after another, and a desk
// that moved away from a login is told from it by the pass (AwayDesks.h), so a take and a
// reach of one step must read as one moment, whichever account came first; a take of an
// earlier step always reads as earlier. Older than the download itself, a note never makes
// an account look more recent than it is.
//
// The account's download got its server's listing. False with why set when the note
// cannot be written (a folder that cannot be written, say): until it can, the account
// counts as not reached (others wait for it, within the bound) and a desk that came to it
// from another login as not reading it yet, which the caller says in an ERROR.
bool NoteServerListed(const std::string& accountFolder, std::chrono::system_clock::time_point stepStart,
                      std::string& why);
// The account's download took every message its server listed (and so reached it).
// Failures as above.
bool NoteServerReached(const std::string& accountFolder, std::chrono::system_clock::time_point stepStart,
                       std::string& why);

struct ServerReach {
  // When a download last took every message the server listed; when none ever did, the
  // moment the account was first seen (its folder's start, UidSeeding.h), or now.
  std::chrono::system_clock::time_point since;
  bool noted = false;  // since is a download's that took everything, not the first sight's
  // When a download last reached the server (got its listing): the later of the two notes;
  // when neither was noted, the moment the account was first seen, or now.
  std::chrono::system_clock::time_point reached;
  bool reachedNoted = false;  // reached is a download's, not the first sight's
};
ServerReach LastReached(const std::string& accountFolder);

// Both notes forgotten: a folder kept aside that an account reads again counts from its
// new start, not from a reading that stopped. Failures raise CException (after each note
// was tried).
void ForgetServerReach(const std::string& accountFolder);

// The notes of one folder given to another, with their times (a folder made to keep a
// share counts its reach from the reading it stands for). Failures raise CException.
void CopyServerReach(const std::string& fromFolder, const std::string& toFolder);
