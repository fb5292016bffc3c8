// The phonebook of the dial-up options: the entries of pppd's peers folder.
//
// Creating and editing an entry opens the Debian tool pppconfig, run as root through
// pkexec, in a terminal window; the call returns once the terminal is started. Deleting
// removes the entry's file through pkexec as well, only for a plain name that the listing
// shows, and waits for it. Where a program is missing, the call raises with a text that
// names it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends the entry names, sorted, to names. A folder that cannot be read raises
// "Failed to enumerate the RAS connections : (%i) %s" (platform error code and text);
// error (when given) receives the code, 0 on success.
void GetRasPhonebookEntries(std::vector<std::string>& names, uint32_t* error = nullptr);
// Each answers 0; a failure raises its text with the code and its description.
int CreateRasPhonebookEntry(void* parent);
int EditRasPhonebookEntry(void* parent, const std::string& entry);
int DeleteRasPhonebookEntry(const std::string& entry);
