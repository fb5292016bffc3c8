// Desks that leave a shared inbox in the pass others arrive in it or come back to it,
// several at once, with the start of that pass killed at each of its lasting changes. Each
// desk answers what came while it read the mailbox, once. Whole passes against dovecot and
// smtp-sink on loopback, judged by what every sender receives.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

constexpr const char* kFourth = "Fourth Desk";

using SharedInboxTurnoverTest = AnsweredWorld;

void Share(const std::vector<std::string>& names, bool shared) {
  ChangeDesks(names, [shared](CMailingList& desk) { desk.SetInboxShared(shared); });
}

std::vector<std::string> Answers(const std::string& letters) {
  std::vector<std::string> subjects;
  for (const char letter : letters)
    subjects.push_back(std::string(letter == 'O'   ? kOther
                                   : letter == 'H' ? kHello
                                   : letter == 'T' ? kThird
                                                   : kFourth) +
                       " answers");
  std::sort(subjects.begin(), subjects.end());
  return subjects;
}

// O reads "reader" through a folder of its own; H and T read it through the shared inbox S;
// F (the fourth desk) reads it through a folder of its own. Everyone keeps copies (each
// kill starts from the same mailbox) and answers sender 0. Sender 1 writes; before the
// next pass the user moves H (the row: and T) to "second-reader" and F into S. That pass
// is killed at each lasting change of its start; a whole pass follows, then H (and T) come
// back for two passes. Sender 1 came while everybody read
// "reader" (it is downloaded in the pass of the move, which counts as before): each desk
// answers it once.
TEST_F(SharedInboxTurnoverTest, DesksThatLeaveASharedInboxInThePassAnotherArrivesKeepTheirShare) {
  struct Row {
    const char* name;
    bool thirdLeaves;
    bool backAlone;  // H comes back to a folder of its own, not S
  };
  const Row rows[] = {
      {"H leaves, F arrives", false, false},
      {"H and T leave, F arrives", true, false},
      {"H leaves, F arrives; H comes back to a folder of its own", false, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    other_.emplace(NewDesk(kOther, false, true));
    hello_.emplace(NewDesk(kHello, true, true));
    (void)NewDesk(kThird, true, true);
    (void)NewDesk(kFourth, false, true);
    AskAndPass(0, "OHTF");
    Ask(1);
    MoveTo({kHello}, DovecotPop3::kSecondUser);
    if (row.thirdLeaves) MoveTo({kThird}, DovecotPop3::kSecondUser);
    Share({kFourth}, true);
    const std::map<std::string, std::vector<std::string>> owed = {{SenderOf(1), Answers("FHOT")}};
    const std::string inbox = (fs::path(GetAppDataFolder()) / "Mail" / "Inbox").string();
    const std::vector<long> losing = KillAtEveryChange(GetAppDataFolder(), inbox, 0, owed, nullptr, [&](bool killed) {
      PassAfterAKill(killed);
      (void)Pass();
      MoveTo({kHello}, DovecotPop3::kUser);
      if (row.backAlone) Share({kHello}, false);
      if (row.thirdLeaves) MoveTo({kThird}, DovecotPop3::kUser);
      PassesEnd(2, PassOutcome::Finished);
    });
    EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
  }
}

// O reads "reader" through a folder of its own; H and T share the inbox S. Everyone keeps
// copies and answers sender 0. H reads "second-reader" for two passes (its share kept in
// a folder of its own), then sender 2 writes to "reader" (O and T answer; H clearly read
// another mailbox). Sender 3 writes, and before the next pass the user brings H back to S
// and moves T to "second-reader" (the row: while F, which read "reader" through a folder of
// its own all along, joins S). That pass is killed at each lasting change of its start; a
// whole pass follows, then T comes back for two passes. Sender 3 waited on the server,
// downloaded by nobody, when H came back: H answers it; T read "reader" when it came and
// answers it; O (and F) too. Nobody answers twice.
TEST_F(SharedInboxTurnoverTest, ADeskComingBackToASharedInboxInThePassAnotherLeavesItCostsNeither) {
  struct Row {
    const char* name;
    bool fourthJoins;
  };
  const Row rows[] = {
      {"H comes back, T leaves", false},
      {"H comes back, T leaves, F joins", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    other_.emplace(NewDesk(kOther, false, true));
    hello_.emplace(NewDesk(kHello, true, true));
    (void)NewDesk(kThird, true, true);
    if (row.fourthJoins) (void)NewDesk(kFourth, false, true);
    AskAndPass(0, row.fourthJoins ? "OHTF" : "OHT");
    MoveTo({kHello}, DovecotPop3::kSecondUser);
    PassesEnd(2, PassOutcome::Finished);
    AskAndPass(2, row.fourthJoins ? "OTF" : "OT");
    Ask(3);
    MoveTo({kHello}, DovecotPop3::kUser);
    MoveTo({kThird}, DovecotPop3::kSecondUser);
    if (row.fourthJoins) Share({kFourth}, true);
    const std::map<std::string, std::vector<std::string>> owed = {
        {SenderOf(3), Answers(row.fourthJoins ? "FHOT" : "HOT")}};
    const std::string inbox = (fs::path(GetAppDataFolder()) / "Mail" / "Inbox").string();
    const std::vector<long> losing = KillAtEveryChange(GetAppDataFolder(), inbox, 0, owed, nullptr, [&](bool killed) {
      PassAfterAKill(killed);
      (void)Pass();
      MoveTo({kThird}, DovecotPop3::kUser);
      PassesEnd(2, PassOutcome::Finished);
    });
    EXPECT_TRUE(losing.empty()) << "kill points that lose or double mail: " << ::testing::PrintToString(losing);
  }
}

}  // namespace
}  // namespace pass_world
