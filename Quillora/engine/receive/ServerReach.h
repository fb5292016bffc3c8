// When an incoming account last reached its POP3 server: a file ".LastReached" in the
// account's inbox folder whose modification time is the moment its server last answered
// a listing. The download notes it after each listing, and so does the clean-up; the
// clean-up of another account that reads the same mailbox asks it, to tell an account
// that will soon download a message from one whose server has been out of reach too long
// to wait for (SharedMailboxReaders.h).
//
// The file holds nothing: only its time counts, so noting is one touch of the file and
// asking one stat.
#pragma once

#include <chrono>
#include <string>

// The account's server answered a listing now. A failure (a folder that cannot be written,
// say) changes nothing for the caller: it is at most a debug line, and the account then
// counts as reached when it was last noted, or when it was first asked about.
void NoteServerReached(const std::string& accountFolder);

// The moment noted last. An account that has never been noted (no file) counts from now
// on: the file is made now and now is answered, so an account first seen has the whole
// bound ahead of it. Also now when the file can be neither read nor made.
std::chrono::system_clock::time_point LastReached(const std::string& accountFolder);
