// The controller's command line: "-dial \"NAME\"", "-hangup \"NAME\"" or "-connected",
// behind "-" or "/", the word compared without regard to case.
#pragma once

#include <string>
#include <string_view>

enum class PelornCommand { Dial, HangUp, Connected };

struct PelornRequest {
  PelornCommand command = PelornCommand::Connected;
  std::string entry;  // dial and hangup: the text between the first two quotes
};

// The text after the program's name (leading blanks already skipped). False for a
// malformed line: empty, no "-" or "/" first, an unknown word, or for dial and hangup no
// blank or tab after the word or fewer than two quotes after it.
bool ParsePelornCommandLine(std::string_view line, PelornRequest& request);

// The command line of a process started with these arguments: argv[1..] joined by one
// blank (the main program passes the whole line as one argument).
std::string JoinArguments(int argc, const char* const* argv);
