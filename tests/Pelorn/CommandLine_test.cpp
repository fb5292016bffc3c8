// The controller's command line, case by case.
#include "Pelorn/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(PelornCommandLine, Cases) {
  // A result type of the test's own, because a refused line has no PelornCommand to compare with.
  enum Result { Bad, Dial, HangUp, Connected };
  const struct {
    const char* line;
    Result result;
    // The name expected between the first pair of quotes. It stays empty for the connected
    // command, even when quoted text follows the word.
    const char* entry;
  } cases[] = {
      {"", Bad, ""},
      {"dial \"x\"", Bad, ""},              // no "-" or "/"
      {"-dia \"x\"", Bad, ""},
      {"-dialx \"x\"", Bad, ""},
      {"--dial \"x\"", Bad, ""},
      {"-", Bad, ""},
      {"-dial", Bad, ""},                   // no blank behind the word
      {"-dial\"x\"", Bad, ""},
      {"-dial x", Bad, ""},                 // missing quotes
      {"-dial \"x", Bad, ""},               // only the opening quote
      {"-hangup", Bad, ""},
      {"-dial \"My ISP\"", Dial, "My ISP"},
      {"-DIAL \"a\"", Dial, "a"},
      {"/Dial \"a\"", Dial, "a"},
      {"-dial\t\"tab\"", Dial, "tab"},
      {"-dial words \"name\" after", Dial, "name"},
      {"-dial \"\"", Dial, ""},
      {"-HangUp \"b\"", HangUp, "b"},
      {"/hangup \"b\" \"c\"", HangUp, "b"},
      {"-connected", Connected, ""},
      {"/CONNECTED", Connected, ""},
      {"-connected anything \"here\"", Connected, ""},
      {"-connectedx", Bad, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    PelornRequest request;
    const bool parsed = ParsePelornCommandLine(c.line, request);
    ASSERT_EQ(parsed, c.result != Bad);
    // For a refused line only the return value counts; what the request holds then is left open.
    if (!parsed) continue;
    const PelornCommand expected = c.result == Dial     ? PelornCommand::Dial
                                   : c.result == HangUp ? PelornCommand::HangUp
                                                        : PelornCommand::Connected;
    EXPECT_EQ(request.command, expected);
    // An empty name between quotes is accepted, so this alone cannot tell "-dial" with an empty
    // name from a connected command; the check of the command above does.
    EXPECT_EQ(request.entry, c.entry);
  }
}

TEST(PelornCommandLine, ArgumentsJoinWithOneBlank) {
  // The first argument is the program's own name and is left out of the joined line.
  const char* one[] = {"Pelorn.vek", "-dial \"a b\""};
  EXPECT_EQ(JoinArguments(2, one), "-dial \"a b\"");
  const char* several[] = {"Pelorn.vek", "-hangup", "\"x\""};
  EXPECT_EQ(JoinArguments(3, several), "-hangup \"x\"");
  // With no arguments the line is empty, which the parser refuses.
  EXPECT_EQ(JoinArguments(1, one), "");
}

}  // namespace
