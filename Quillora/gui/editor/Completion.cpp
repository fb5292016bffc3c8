// Completion from an ordered entry list.
#include "Quillora/gui/editor/Completion.h"

size_t CountUtf8Characters(std::string_view text) {
  size_t count = 0;
  for (const char c : text) {
    // Continuation bytes (10xxxxxx) belong to the character before them.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
  }
  return count;
}

void CCompletionList::AddEntry(std::string_view text) {
  if (CountUtf8Characters(text) < 2) return;
  m_entries.emplace_back(text);
}

const std::string* CCompletionList::Complete(std::string_view typed) const {
  if (typed.empty()) return nullptr;
  for (const std::string& entry : m_entries) {
    if (entry.size() >= typed.size() && entry.compare(0, typed.size(), typed) == 0) return &entry;
  }
  return nullptr;
}
