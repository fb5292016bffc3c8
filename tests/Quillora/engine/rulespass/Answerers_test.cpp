// Who answers a downloaded message in the rules step (Answerers.h), as one table: the
// owners its line names, the group's autoresponders served now, those that read the folder
// but are not served, and what each record tells.
#include "Quillora/engine/rulespass/Answerers.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Autoresponders by letter: O and H read the folder, E reads another one, D is deleted.
constexpr std::string_view kLetters = "OHED";

std::string Guid(char letter) {
  return std::string("{") + std::string(8, static_cast<char>('a' + kLetters.find(letter))) +
         "-0000-0000-0000-000000000000}";
}
char LetterOf(const std::string& guid) { return kLetters[static_cast<size_t>(guid[1] - 'a')]; }

struct AnswerersCase {
  const char* name;
  std::optional<std::string> owners;  // letters; nullopt: an older version's download
  std::string served;                 // of O and H, those the group serves now
  std::string answered;               // whose records hold the message
  std::string unknown;                // whose records cannot tell
  // What is decided.
  std::string rows;  // the letters that answer it now
  std::string handBack;
  bool waits;
  bool unowned;
};

void PrintTo(const AnswerersCase& c, std::ostream* out) { *out << c.name; }

std::string Letters(const std::vector<std::string>& guids) {
  std::string letters;
  for (const std::string& guid : guids) letters += LetterOf(guid);
  return letters;
}

class AnswerersTest : public ::testing::TestWithParam<AnswerersCase> {};

TEST_P(AnswerersTest, EachOwnerAnswersOnceAndNoOtherAnswers) {
  const AnswerersCase& c = GetParam();
  AnswererFacts facts;
  if (c.owners) {
    facts.owners.emplace();
    for (const char letter : *c.owners) facts.owners->push_back(Guid(letter));
  }
  std::map<int, char> rowOf;
  int row = 10;
  for (const char letter : c.served) {
    facts.served.push_back({row, Guid(letter)});
    rowOf[row++] = letter;
  }
  facts.readers = {Guid('O'), Guid('H')};
  facts.exists = [](const std::string& guid) { return guid != Guid('D'); };
  facts.answered = [&](const std::string& guid) {
    if (c.unknown.find(LetterOf(guid)) != std::string::npos) return AnsweredState::Unknown;
    return c.answered.find(LetterOf(guid)) != std::string::npos ? AnsweredState::Answered : AnsweredState::NotAnswered;
  };
  const Answerers decided = DecideAnswerers(facts);
  std::string rows;
  for (const int answering : decided.rows) rows += rowOf.at(answering);
  EXPECT_EQ(rows, c.rows);
  EXPECT_EQ(Letters(decided.handBack), c.handBack);
  EXPECT_EQ(decided.waits, c.waits);
  EXPECT_EQ(decided.unowned, c.unowned);
}

const AnswerersCase kAnswerersCases[] = {
    {"BothOwnersServed", "OH", "OH", "", "", "OH", "", false, false},
    {"AJoinerNeverAnswers", "O", "OH", "", "", "O", "", false, false},
    {"AnOwnerThatAnsweredBeforeDoesNotAgain", "OH", "OH", "H", "", "O", "", false, false},
    {"EveryOwnerAnsweredBefore", "OH", "OH", "OH", "", "", "", false, false},
    {"AnOwnerElsewhereGetsItsCopyBack", "OE", "OH", "", "", "O", "E", false, false},
    {"OnlyOwnersElsewhere", "E", "OH", "", "", "", "", true, false},
    {"AnUnreadableRecordHandsItsShareBack", "OH", "OH", "", "H", "O", "H", false, false},
    {"OnlyUnreadableRecords", "OH", "OH", "", "OH", "", "", true, false},
    {"AnUnservedReaderMissesItWhenOthersAnswer", "OH", "O", "", "", "O", "", false, false},
    {"AnUnservedReaderKeepsItWaiting", "H", "O", "", "", "", "", true, false},
    {"AnsweredBeforeAndAnUnservedReaderWaits", "OH", "O", "O", "", "", "", true, false},
    {"DeletedOwnersOnly", "D", "OH", "", "", "", "", false, true},
    {"ADeletedOwnerIsDropped", "OD", "OH", "", "", "O", "", false, false},
    {"NamesNobody", "", "OH", "", "", "", "", false, true},
    {"OlderDownloadAnsweredByTheServed", std::nullopt, "OH", "", "", "OH", "", false, false},
    {"OlderDownloadAnsweredBefore", std::nullopt, "OH", "O", "", "H", "", false, false},
};

INSTANTIATE_TEST_SUITE_P(Rows, AnswerersTest, ::testing::ValuesIn(kAnswerersCases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
