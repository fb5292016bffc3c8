// The world of HandOnWorld.h with what the tests of answers owed across a user's changes
// share: a clock for the desks' send windows, passes that must end one way, the judgement
// that every sender got what it is owed once and the server is emptied, and messages over
// the size limit with their too-large reply.
#pragma once

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/UidlStore.h"
#include "tests/Quillora/engine/pass/HandOnWorld.h"

namespace pass_world {

// Noon on a Saturday and on the Monday after it (UTC; noon keeps the weekday in any zone
// within twelve hours).
inline constexpr std::time_t kSaturdayNoon = 1717848000;
inline constexpr std::time_t kMondayNoon = 1718020800;
// Monday to Friday (Monday is bit 0).
inline constexpr int kWeekdays = 0x1F;

// The text with each desk's GUID (in either case) replaced by its name.
inline std::string WithDeskNames(std::string text) {
  CMailingLists& lists = GetMailingLists();
  for (int row = 0; row < lists.GetCount(); ++row) {
    CMailingList desk = lists.GetAt(row);
    if (desk.IsDeleted()) continue;
    for (const std::string& guid : {desk.GetGuid(), ToLowerAscii(desk.GetGuid())})
      for (size_t at = text.find(guid); !guid.empty() && at != std::string::npos; at = text.find(guid))
        text.replace(at, guid.size(), desk.GetName());
  }
  return text;
}

// What the start of a pass reads in each inbox folder: its record, its list of owed
// messages, its known UIDs and its marks. For the messages of failures.
inline std::string InboxFolderStates() {
  const fs::path inbox = fs::path(GetAppDataFolder()) / "Mail" / "Inbox";
  std::ostringstream states;
  for (const std::string& name : InboxFolderNames(inbox.string())) {
    const fs::path folder = inbox / name;
    states << "[" << name << "]";
    for (const char* mark : {".KeptAside", ".Seeded", ".Left", ".LastListed", ".LastReached"})
      if (fs::exists(folder / mark)) states << " " << mark;
    std::string text;
    states << "\n  .Autoresponders: "
           << (TryReadTextFile((folder / kInboxFolderRecordName).string(), text) ? text : "(none or unreadable)\n");
    text.clear();
    if (fs::exists(folder / ".Owed")) (void)TryReadTextFile((folder / ".Owed").string(), text);
    states << "  .Owed: " << (text.empty() ? "(none)\n" : "\n" + text);
    states << "  UIDL.DAT:";
    try {
      for (const std::string& uid : ReadKnownUidls((folder / "UIDL.DAT").string())) states << " " << uid;
    } catch (...) {
      states << " (unreadable)";
    }
    states << "\n";
  }
  return WithDeskNames(states.str());
}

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
  // How a desk reads "reader": through a shared inbox or a folder of its own, keeping its
  // copies on the server or not.
  struct DeskWay {
    bool shared = false;
    bool keepsCopies = false;
  };
  // A new row in which O and H read "reader" as given (no copies kept unless a desk's rules
  // say so), H under the server name given; false when the world could not be made.
  bool NewRowOf(DeskWay other, DeskWay hello, const std::string& helloServer = "127.0.0.1") {
    if (!NewRow()) return false;
    WriteIntSetting(0, "MailServers", "LeaveCopies");
    other_.emplace(NewDesk(kOther, other.shared, other.keepsCopies));
    hello_.emplace(NewDesk(kHello, hello.shared, hello.keepsCopies));
    if (helloServer != "127.0.0.1")
      ChangeDesks({kHello}, [&helloServer](CMailingList& desk) { desk.SetPop3Server(helloServer); });
    return true;
  }
  // The same with both shared or neither, O keeping no copies and H keeping them.
  bool NewRowOfOAndH(bool shared, const std::string& helloServer = "127.0.0.1") {
    return NewRowOf({shared, false}, {shared, true}, helloServer);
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
  // FinishAndJudge, and the inbox folders' states when the row failed.
  void Judge() {
    const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
    FinishAndJudge();
    if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != before)
      std::cerr << "The inbox folders after the row:\n" << InboxFolderStates();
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
