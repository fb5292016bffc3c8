// Parsing the controller's command line.
#include "Pelorn/CommandLine.h"

#include "Platform/AsciiCase.h"

// Turns a command line into a request, and program arguments into such a line. The parser checks
// the switch word first and looks for a quoted name only for dial and hangup. The request is
// written only on success, so a refused line leaves it unchanged.
bool ParsePelornCommandLine(std::string_view line, PelornRequest& request) {
  if (line.empty() || (line[0] != '-' && line[0] != '/')) return false;
  const size_t wordEnd = line.find_first_of(" \t");
  const std::string_view word = line.substr(1, wordEnd == std::string_view::npos ? std::string_view::npos : wordEnd - 1);
  if (Platform::EqualsNoCase(word, "connected")) {
    request = {PelornCommand::Connected, {}};
    return true;
  }
  PelornCommand command;
  if (Platform::EqualsNoCase(word, "dial")) {
    command = PelornCommand::Dial;
  } else if (Platform::EqualsNoCase(word, "hangup")) {
    command = PelornCommand::HangUp;
  } else {
    return false;
  }
  if (wordEnd == std::string_view::npos) return false;
  const size_t open = line.find('"', wordEnd);
  if (open == std::string_view::npos) return false;
  const size_t close = line.find('"', open + 1);
  if (close == std::string_view::npos) return false;
  // For -dial "Home" the quotes are at 6 and 11, so 4 characters are taken from 7. Adjacent quotes
  // give an empty name, which is accepted.
  request = {command, std::string(line.substr(open + 1, close - open - 1))};
  return true;
}

// Adds no quotes, so those around a name must already be in the arguments.
std::string JoinArguments(int argc, const char* const* argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}
