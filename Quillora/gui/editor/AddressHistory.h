// The program's one address history: every address typed into an address box, most
// recent first, kept in the settings file (section AutoComplete) between runs.
//
// Only the GUI thread uses it, so it has no lock. Load runs once at start-up and Save once
// at shut-down; in between the history lives in memory. An address already present keeps
// its place; a new one goes to the front and, when the history has reached the largest
// size the settings allow (read at every addition), the oldest one goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CAddressHistory {
 public:
  // Replaces the history by the stored addresses, each trimmed, empty ones skipped.
  static void Load();
  // Writes the count and every address; keys past the new count are left in the file.
  static void Save();
  static void Add(std::string_view address);
  static const std::vector<std::string>& GetAddresses();
  static void Clear();
};
