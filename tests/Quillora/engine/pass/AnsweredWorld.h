// The world of HandOnWorld.h with what the tests of answers owed across a user's changes
// share: a clock for the desks' send windows, passes that must end one way, the judgement
// that every sender got what it is owed once and the server is emptied, and messages over
// the size limit with their too-large reply.
#pragma once

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "Quillora/Shared/Utility/Paths.h"
#include "tests/Quillora/engine/pass/HandOnWorld.h"

namespace pass_world {

// Noon on a Saturday and on the Monday after it (UTC; noon keeps the weekday in any zone
// within twelve hours).
inline constexpr std::time_t kSaturdayNoon = 1717848000;
inline constexpr std::time_t kMondayNoon = 1718020800;
// Monday to Friday (Monday is bit 0).
inline constexpr int kWeekdays = 0x1F;

class AnsweredWorld : public HandOnWorld {
 protected:
  void TearDown() override {
    SetSendWindowClock({});
    HandOnWorld::TearDown();
  }
  void PassesEnd(int count, PassOutcome outcome) {
    for (int pass = 0; pass < count; ++pass)
      EXPECT_EQ(Pass(), outcome) << "pass " << pass << "\n" << ReadFile(GetEventLogPath());
  }
  void ExpectEveryoneGotWhatIsOwedOnce() {
    for (auto& [recipient, subjects] : expected_) std::sort(subjects.begin(), subjects.end());
    EXPECT_EQ(Received(), expected_) << ReadFile(GetEventLogPath());
    EXPECT_EQ(MessagesLeft(), 0u) << InboxFolderLines();
  }
  // A new world for the next row of a table: false when it could not be made.
  bool NewRow() {
    world_.reset();
    expected_.clear();
    NewWorld(false);
    return !HasFatalFailure();
  }
  // A new row in which O and H read "reader", both through shared inboxes or each through
  // a folder of its own, O keeping no copies on the server and H keeping its copies, H
  // under the server name given; false when the world could not be made.
  bool NewRowOfOAndH(bool shared, const std::string& helloServer = "127.0.0.1") {
    if (!NewRow()) return false;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, shared, false));
    hello_.emplace(NewDesk(kHello, shared, true));
    if (helloServer != "127.0.0.1")
      ChangeDesks({kHello}, [&helloServer](CMailingList& desk) { desk.SetPop3Server(helloServer); });
    return true;
  }
  // Sender n writes and the desks that the letters name answer it in one pass.
  void AskAndPass(int number, const std::string& deskLetters = "OH") {
    Ask(number);
    ExpectAnswered(number, deskLetters);
    PassesEnd(1, PassOutcome::Finished);
  }
  // The passes that follow the user's last change, from a fresh event log, and the
  // judgement of what everyone received.
  void FinishAndJudge(int passes = 2) {
    std::filesystem::remove(GetEventLogPath());
    PassesEnd(passes, PassOutcome::Finished);
    ExpectEveryoneGotWhatIsOwedOnce();
  }
  // The too-large reply: its sender's subject, as Received lists it.
  static constexpr const char* kTooLargeSubject = "Too large for us";
  void LimitTheSize() {
    WriteIntSetting(1, "Service", "LimitPop3MessageSize");
    WriteIntSetting(4096, "Service", "MaxPop3MessageSize");
    std::ofstream(JoinPath(GetAppDataFolder(), "toolarge.dat"), std::ios::binary)
        << "From: info@example.com\nSubject: " << kTooLargeSubject << "\nContent-Type: text/plain\n\nSend less.\n";
  }
  void AskLarge(int number, const std::string& extraHeaders = {}) {
    world_->Pop().Deliver(std::to_string(number), IncomingMessage(SenderOf(number), "Question " + std::to_string(number),
                                                                  std::string(8000, 'x') + "\n", extraHeaders));
  }
};

}  // namespace pass_world
