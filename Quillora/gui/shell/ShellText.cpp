// Filling the one "%s" of a string-table text.
#include "Quillora/gui/shell/ShellText.h"

#include "Platform/StringTable.h"

std::string ResourceWithText(uint32_t stringId, const std::string& value) {
  std::string text = LoadResourceString(stringId);
  const size_t mark = text.find("%s");
  if (mark != std::string::npos) text.replace(mark, 2, value);
  return text;
}
