// The records that say who answered a message and who is owed it, when they fail in the
// middle of a pass: a record of answered messages that can be written but not read, a kill
// between an answer and its entry in the record, a list of owed messages that stops being
// readable between the start of the pass and the download. None of them may cost a sender
// the answer it is owed, or bring it a second one. Whole passes against dovecot and
// smtp-sink on loopback, judged by what every sender receives; the kills in the child
// process of KillRun.h, at every lasting change of the step they hit.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/MailingList.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

class AnsweredRecordFaultsTest : public AnsweredWorld {
 protected:
  // Sender 2's message downloaded into O's folder, the rules step left out, and a copy of
  // it kept outside the data folder; O's folder.
  std::string DownloadKeepingACopy() {
    const std::string folder = GetInboxFolder(*other_);
    const std::vector<fs::path> downloaded = Download({2}, folder);
    EXPECT_EQ(downloaded.size(), 1u) << ReadFile(GetEventLogPath());
    if (!downloaded.empty()) fs::copy_file(downloaded[0], Aside(), fs::copy_options::overwrite_existing);
    return folder;
  }
  // The copy back in the folder, to be processed again.
  static void PutTheCopyBack(const std::string& folder) {
    fs::create_directories(fs::path(folder) / "put-back");
    fs::copy_file(Aside(), fs::path(folder) / "put-back" / "again.eml", fs::copy_options::overwrite_existing);
  }
  static fs::path Aside() { return test_home::Root() / "aside.eml"; }
};

fs::path AnsweredRecordOf(CMailingList& desk) {
  return fs::path(GetAppDataFolder()) / "Mail" / "Answered" / ToLowerAscii(desk.GetGuid());
}

// Sender n's message over the size limit, with a Message-ID of its own: a second delivery
// of it is the same message under another UID.
std::string LargeMessage(int number) {
  return IncomingMessage(SenderOf(number), "Question " + std::to_string(number), std::string(8000, 'x') + "\n",
                         "Message-ID: <question" + std::to_string(number) + "@example.org>\n");
}

// How a desk comes to have answered a message, and how a copy of it comes back.
struct ComesBackRow {
  const char* name;
  std::function<void()> answer;     // the desk (other_) answers sender 2
  std::function<void()> comesBack;  // a copy of sender 2's message comes back
  std::function<void()> writes;     // sender 3 writes
  const char* waits;                // what the event log says of a message that waits
};

// O reads "reader" through a folder of its own and answers sender 2 (a reply, or the
// too-large reply). Then O's record of answered messages can be written but not read (the
// program running as a user who may write the file and not read it), a copy of sender 2's
// message comes back, and in the next pass sender 3 writes. Whether O answered the copy
// cannot be told: that the record would take the answer must not make O answer it, so
// each message waits, named in the log, and each pass ends with errors. Once the record
// can be read, sender 2 still has one answer and sender 3 gets its one. (An append reads
// the record's header too, so an answer to the copy could not be recorded meanwhile: it
// would wait in its commit or its hold, and go out once the record is mended.)
TEST_F(AnsweredRecordFaultsTest, ARecordThatCanBeWrittenButNotReadNeitherAnswersAgainNorLosesTheMessage) {
  std::string folder;
  const ComesBackRow rows[] = {
      {"the rules step, a copy put back into the inbox folder",
       [&] {
         folder = DownloadKeepingACopy();
         ExpectAnswered(2, "O");
         PassesEnd(1, PassOutcome::Finished);
       },
       [&] {
         PutTheCopyBack(folder);
       },
       [&] {
         Ask(3);
         ExpectAnswered(3, "O");
       },
       "Whether autoresponder \"Other Desk\" answered a message before cannot be told"},
      {"a message over the size limit, delivered again to the mailbox",
       [&] {
         LimitTheSize();
         world_->Pop().Deliver("2", LargeMessage(2));
         expected_[SenderOf(2)].push_back(kTooLargeSubject);
         PassesEnd(1, PassOutcome::Finished);
       },
       [&] { world_->Pop().Deliver("2-again", LargeMessage(2)); },
       [&] {
         world_->Pop().Deliver("3", LargeMessage(3));
         expected_[SenderOf(3)].push_back(kTooLargeSubject);
       },
       "Whether its too-large reply was sent before cannot be told"},
  };
  for (const ComesBackRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    other_.emplace(NewDesk(kOther, false));
    row.answer();
    if (HasFatalFailure()) return;
    const fs::path record = AnsweredRecordOf(*other_);
    ASSERT_TRUE(fs::exists(record)) << ReadFile(GetEventLogPath());
    // The test's own file, which its owner may write and not read.
    ASSERT_EQ(::chmod(record.c_str(), 0200), 0);
    {
      WithoutPermissionOverride ordinaryUser;
      if (!CannotRead(record)) GTEST_SKIP() << "the record stays readable to this process";
    }
    const std::map<std::string, std::vector<std::string>> answered = Received();
    // The copy comes in a pass of its own, before sender 3: another message whose answer
    // could not be recorded would end the step before the copy's turn.
    for (const auto& next : {row.comesBack, row.writes}) {
      next();
      fs::remove(GetEventLogPath());
      EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
      EXPECT_GE(CountInLog(row.waits), 1) << ReadFile(GetEventLogPath());
    }
    EXPECT_EQ(Received(), answered) << "answered while the record could not be read\n" << ReadFile(GetEventLogPath());
    ASSERT_EQ(::chmod(record.c_str(), 0600), 0);
    FinishAndJudge();
  }
}

// How a desk answers sender 2 in the step that a kill hits, and how a copy of the message
// comes back after the kill.
struct KilledAnswerRow {
  const char* name;
  ServerStatus step;
  std::function<void()> set;            // sender 2's message waits for the step
  std::function<void(long)> comesBack;  // after kill point n (a copy of its own for each)
  std::function<void()> tidy;           // after the pass that follows
};

// O reads "reader" through a folder of its own and answers sender 2 (a reply in the rules
// step, or the too-large reply in the download). The pass is killed at each lasting change
// of that step, up to two after the last change to O's record of answered messages, each
// time from the same mail folders; a pass without a kill finishes what the kill left, and
// then a copy of sender 2's message comes back (put back into the inbox folder, or
// delivered again to the mailbox) and a pass runs. Wherever the kill fell, sender 2 has
// exactly one answer: an answer that left must already stand in the record, or in the
// list of answers that finishing the interrupted work adds to it.
TEST_F(AnsweredRecordFaultsTest, AKillBetweenAnAnswerAndItsRecordAnswersNoCopyAgain) {
  std::string folder;
  const fs::path runs = test_home::Root() / "kill-runs";
  const KilledAnswerRow rows[] = {
      {"the rules step's commit, a copy put back into the inbox folder", ServerStatus::ApplyingRules,
       [&] {
         folder = DownloadKeepingACopy();
         ExpectAnswered(2, "O");
       },
       [&](long) {
         PutTheCopyBack(folder);
       },
       nullptr},
      {"the download of a message over the size limit, delivered again to the mailbox", ServerStatus::Receiving,
       [&] {
         LimitTheSize();
         AskAndPass(0, "O");
         world_->Pop().Deliver("2", LargeMessage(2));
         expected_[SenderOf(2)].push_back(kTooLargeSubject);
       },
       [&](long n) { world_->Pop().Deliver("2-again-" + std::to_string(n), LargeMessage(2)); },
       [&] {
         // The copy leaves the mailbox again: the next kill point starts from the mailbox
         // as it was.
         for (const char* sub : {"new", "cur"})
           for (const auto& file : fs::directory_iterator(world_->Pop().MaildirFolder() / sub))
             if (file.path().filename().string().starts_with("2-again-")) fs::remove(file.path());
       }},
  };
  for (const KilledAnswerRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    other_.emplace(NewDesk(kOther, false));
    row.set();
    if (HasFatalFailure()) return;
    std::map<std::string, std::vector<std::string>> owed;
    owed[SenderOf(2)] = expected_[SenderOf(2)];
    long point = 0;
    const std::vector<long> losing = KillAtEveryChange(
        fs::path(GetAppDataFolder()) / "Mail", AnsweredRecordOf(*other_).string(), 1, owed, nullptr,
        [&](bool killed) {
          PassAfterAKill(killed);
          row.comesBack(point++);
          EXPECT_EQ(RunChild(runs, ServerStatus::Idle, 0).exitCode, 0) << ReadFile(GetEventLogPath());
          if (row.tidy) row.tidy();
        },
        row.step);
    EXPECT_TRUE(losing.empty()) << "kill points that lose or double an answer: " << ::testing::PrintToString(losing);
  }
}

// The engine's steps, whose download begins by making the folder's list of owed messages
// unreadable: it fails after the start of the pass read it, and before the download does.
class OwedListFailsAtTheDownload : public EnginePassFunctions {
 public:
  OwedListFailsAtTheDownload(fs::path list, std::shared_ptr<bool> failed)
      : m_list(std::move(list)), m_failed(std::move(failed)) {}
  int ReceiveAll() override {
    *m_failed = fs::exists(m_list) && MakeUnreadable(m_list) && CannotRead(m_list);
    return EnginePassFunctions::ReceiveAll();
  }

 private:
  fs::path m_list;
  std::shared_ptr<bool> m_failed;
};

// O reads "reader" through a folder of its own, H through a shared inbox, both keeping
// their copies; both answer sender 0. H is turned off and sender 1 writes: O answers, and
// H's folder does not download it. Then T is made on H's shared inbox, H is turned on and
// sender 2 writes. T is new to the mailbox: the start of the pass notes in the folder's
// list that sender 1's message, known to O's folder, came before T and is owed to H alone.
// In that pass the list cannot be read by the time the download comes to the folder: the
// folder's mail must wait (the pass ends with errors), not go to everyone who reads the
// folder now. Once the list can be read, H answers sender 1, T does not, and everyone
// answers sender 2 once.
TEST_F(AnsweredRecordFaultsTest, AnOwedListThatFailsBeforeTheDownloadGivesANewcomerNothingThatCameBeforeIt) {
  if (!NewRow()) return;
  other_.emplace(NewDesk(kOther, false));
  hello_.emplace(NewDesk(kHello, true));
  AskAndPass(0);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(false); });
  AskAndPass(1, "O");
  ExpectAnswered(1, "H");

  NewDesk(kThird, true);
  ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetEnabled(true); });
  Ask(2);
  ExpectAnswered(2, "OHT");
  const fs::path list = fs::path(GetInboxFolder(*hello_)) / ".Owed";
  const auto failed = std::make_shared<bool>(false);
  SetPassFunctionsFactory([list, failed] { return std::make_unique<OwedListFailsAtTheDownload>(list, failed); });
  fs::remove(GetEventLogPath());
  EXPECT_EQ(Pass(true), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  InstallEngine();
  ASSERT_TRUE(*failed) << "no list of owed messages to fail\n" << InboxFolderLines();
  EXPECT_EQ(CountInLog("owes to some of its autoresponders cannot be read"), 1) << ReadFile(GetEventLogPath());
  ASSERT_TRUE(MakeReadable(list));
  FinishAndJudge();
}

}  // namespace
}  // namespace pass_world

namespace pass_world {
namespace {

// How a desk's record of answered messages comes to be damaged between two passes.
struct DamageRow {
  const char* name;
  std::function<void(const fs::path&)> damage;
};

// O answers sender 0; then its record of answered messages is damaged as each row says.
// The next pass sets it aside and starts a new one, said in an ERROR: a copy of a message
// O answered before could now be answered again, so the pass ends with errors rather than
// as a success. Sender 1 still gets its answer, and the pass after that ends well.
TEST_F(AnsweredRecordFaultsTest, APassThatSetsADamagedRecordAsideEndsWithErrors) {
  const DamageRow rows[] = {
      {"its first bytes overwritten",
       [](const fs::path& record) {
         std::fstream file(record, std::ios::in | std::ios::out | std::ios::binary);
         file.write("garbage!", 8);
       }},
      {"emptied", [](const fs::path& record) { fs::resize_file(record, 0); }},
  };
  for (const DamageRow& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRow()) return;
    other_.emplace(NewDesk(kOther, false));
    AskAndPass(0, "O");
    const fs::path record = AnsweredRecordOf(*other_);
    ASSERT_TRUE(fs::exists(record));
    row.damage(record);

    Ask(1);
    ExpectAnswered(1, "O");
    fs::remove(GetEventLogPath());
    EXPECT_EQ(Pass(), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
    EXPECT_NE(ReadFile(GetEventLogPath()).find("is damaged"), std::string::npos) << ReadFile(GetEventLogPath());
    EXPECT_TRUE(fs::exists(record.string() + ".damaged"));
    FinishAndJudge(1);
  }
}

}  // namespace
}  // namespace pass_world
