// The entry list of a completing edit box, and the choice of the completion for a typed
// text, apart from any window so that both can be tested alone.
//
// Entries keep their order; a completion is the first entry that begins with every byte
// of the typed text, letter case included (UTF-8 texts compare byte for byte, which never
// matches half of a character against a whole one). Entries of fewer than two characters
// are never taken in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CCompletionList {
 public:
  // Appends a copy; a text of fewer than two characters is ignored.
  void AddEntry(std::string_view text);
  void Clear() { m_entries.clear(); }
  const std::vector<std::string>& GetEntries() const { return m_entries; }

  // The first entry that the typed text begins; null for an empty text or when none does.
  const std::string* Complete(std::string_view typed) const;

 private:
  std::vector<std::string> m_entries;
};

// The number of characters (not bytes) of a UTF-8 text.
size_t CountUtf8Characters(std::string_view text);
