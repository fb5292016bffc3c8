// Whole passes against dovecot and smtp-sink whose own files fail: the disk under the
// data folder's "Temp" full (a small tmpfs in a mount namespace of the test's own), a
// store the program cannot open, a prospect's row that cannot be written. Such a pass
// ends with errors and gives no message up and sends none twice: once the files are put
// right, the next pass answers every message, and sends every follow-up, exactly once.
#include <gtest/gtest.h>

#include <sys/mount.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/Shared/Utility/FileSizeLimit.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"

namespace pass_world {
namespace {

using file_limits::FileSizeLimit;
using private_mounts::Place;

constexpr const char* kReply =
    "From: \"Price Desk\" <info@example.com>\nSubject: Our prices\nContent-Type: text/plain\n\nPrices inside.\n";
constexpr int kMessages = 5;

int CountIn(const std::string& text, const std::string& needle) {
  int count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++count;
  return count;
}

std::string SenderOf(int number) { return "sender" + std::to_string(number) + "@example.org"; }

// How many replies each recipient got, by what stands in angle brackets in their To.
std::map<std::string, int> RepliesByRecipient(PassWorld& world) {
  std::map<std::string, int> replies;
  const std::regex to("(^|\n)To: [^\r\n]*<([^>]*)>");
  for (const fs::path& dump : world.Sink().Dumps()) {
    const std::string message = ReadFile(dump);
    std::smatch found;
    ++replies[std::regex_search(message, found, to) ? found[2].str() : "(no To)"];
  }
  return replies;
}

std::map<std::string, int> EachSenderOnce() {
  std::map<std::string, int> once;
  for (int i = 1; i <= kMessages; ++i) once[SenderOf(i)] = 1;
  return once;
}

// The inbox folder's messages ("*.eml" of its batches; its dot folders do not count).
size_t InboxMessages() {
  size_t count = 0;
  const fs::path inbox = PassWorld::InAccount().AccountFolder;
  if (!fs::is_directory(inbox)) return 0;
  for (const auto& batch : fs::directory_iterator(inbox)) {
    if (!batch.is_directory() || batch.path().filename().string().starts_with(".")) continue;
    for (const auto& file : fs::directory_iterator(batch.path()))
      if (file.path().extension() == ".eml") ++count;
  }
  return count;
}

class StorageFailurePass : public ::testing::Test {
 protected:
  void SetUp() override {
    test_home::Root();
    std::string reason;
    place_ = private_mounts::EnterPrivateMounts(reason);
    if (place_ == Place::Unavailable) GTEST_SKIP() << reason;
  }
  // True in the run that does the work (the one inside the mount namespace).
  bool Inside() const { return place_ == Place::Inside; }

  // A fresh world with a replier and five requests on the server.
  void NewWorld() {
    world_.reset();
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    PassWorld::NewSimpleReplier("Prices", kReply);
    for (int i = 1; i <= kMessages; ++i)
      world_->Pop().Deliver(std::to_string(i), IncomingMessage(SenderOf(i), "Price list please", "Send it.\n"));
  }
  // The posts of the last pass that end a pass: "6" finished, "8" with errors.
  std::vector<int> PassEnds() {
    std::vector<int> ends;
    for (const auto& post : world_->Status().TakeAll())
      if (post.code == static_cast<int>(ServerStatus::Finished) ||
          post.code == static_cast<int>(ServerStatus::FinishedWithErrors))
        ends.push_back(post.code);
    return ends;
  }

  Place place_ = Place::Unavailable;
  std::unique_ptr<PassWorld> world_;
};

// The rules step writes every reply into "Temp" first. With that disk full, whatever
// [Service] DeleteOnApplyFailure says, the step ends at the first message and keeps all of
// them, the pass says it failed, and nothing is deleted on the server; once the disk has
// room the next pass answers each sender once and empties the maildrop.
TEST_F(StorageFailurePass, AFullDiskInTheRulesStepKeepsEveryMessageUntilThereIsRoom) {
  if (!Inside()) return;
  for (const int deleteOnFailure : {1, 0}) {
    SCOPED_TRACE(deleteOnFailure);
    NewWorld();
    if (HasFatalFailure()) return;
    WriteIntSetting(deleteOnFailure, "Service", "DeleteOnApplyFailure");
    private_mounts::SmallDisk temp(fs::path(GetAppDataFolder()) / "Temp", 256);
    ASSERT_TRUE(temp.Mounted()) << temp.Failure();
    temp.Fill();

    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
    EXPECT_EQ(PassEnds(), std::vector<int>{static_cast<int>(ServerStatus::FinishedWithErrors)});
    const std::string log = ReadFile(GetEventLogPath());
    EXPECT_EQ(CountIn(log, "Successfully retrieved 5 messages."), 1) << log;
    EXPECT_EQ(CountIn(log, "There is not enough space on the disk."), 1) << log;
    EXPECT_EQ(CountIn(log, "The message stays in the inbox"), 1) << log;
    EXPECT_EQ(CountIn(log, "Deleting the message from inbox."), 0) << log;
    EXPECT_EQ(InboxMessages(), static_cast<size_t>(kMessages));
    EXPECT_EQ(world_->Pop().MessageCount(), static_cast<size_t>(kMessages));
    EXPECT_TRUE(world_->Sink().Dumps().empty());

    temp.Free();
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
    EXPECT_EQ(PassEnds(), std::vector<int>{static_cast<int>(ServerStatus::Finished)});
    EXPECT_EQ(RepliesByRecipient(*world_), EachSenderOnce()) << world_->ServerLogs();
    EXPECT_EQ(InboxMessages(), 0u);
    EXPECT_EQ(world_->Pop().MessageCount(), 0u);
  }
}

// The whole data folder on a disk that fills up (a small tmpfs), after a pass that
// answered every request: an idle pass then makes or opens tables (the conditions of the
// rules, the store of known UIDs, the sending account's settings) whose files find no
// room, and so does a pass with new requests. Each ends with errors, and every error line
// names the file and the reason; none is fatal or an internal error that sends the user
// to support. Once there is room, each new sender is answered once and nobody twice. The
// event log lies on the ordinary disk, so that its lines are kept.
TEST_F(StorageFailurePass, AFullDataFolderIsToldWithEachFileAndTheReason) {
  if (!Inside()) return;
  private_mounts::SmallDisk data(test_home::Root() / "data", 8192);
  ASSERT_TRUE(data.Mounted()) << data.Failure();
  NewWorld();
  if (HasFatalFailure()) return;
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  ASSERT_EQ(RepliesByRecipient(*world_), EachSenderOnce()) << world_->ServerLogs();
  const fs::path log = test_home::Root() / "full-data-folder.log";
  std::ofstream(log).close();
  ASSERT_EQ(::mount(log.c_str(), GetEventLogPath().c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  data.Fill();

  const std::string folder = (test_home::Root() / "data").string() + "/";
  for (const bool requests : {false, true}) {
    SCOPED_TRACE(requests ? "new requests" : "idle");
    if (requests)
      for (int i = 6; i <= 7; ++i)
        world_->Pop().Deliver(std::to_string(i), IncomingMessage(SenderOf(i), "Price list please", "Send it.\n"));
    std::ofstream(log, std::ios::trunc).close();
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
    const std::string text = ReadFile(log);
    EXPECT_GE(CountIn(text, "There is not enough space on the disk."), 1) << text;
    EXPECT_EQ(CountIn(text, "[FATAL]"), 0) << text;
    EXPECT_EQ(CountIn(text, "internal error"), 0) << text;
    EXPECT_EQ(CountIn(text, "contact us"), 0) << text;
    // Each error line names a file of the data folder.
    for (size_t at = text.find("[ERROR]"); at != std::string::npos; at = text.find("[ERROR]", at + 1)) {
      const std::string line = text.substr(at, text.find('\n', at) - at);
      EXPECT_NE(line.find("\"" + folder), std::string::npos) << line;
    }
  }
  EXPECT_EQ(world_->Sink().Dumps().size(), static_cast<size_t>(kMessages));

  data.Free();
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(log);
  std::map<std::string, int> everyone = EachSenderOnce();
  everyone[SenderOf(6)] = everyone[SenderOf(7)] = 1;
  EXPECT_EQ(RepliesByRecipient(*world_), everyone) << world_->ServerLogs();
  ::umount2(GetEventLogPath().c_str(), MNT_DETACH);
}

// The system's temporary folder, where the download assembles each message before it
// moves it into the inbox folder's hold, lies on a disk that is full (a small tmpfs; the
// data folder has room). That is a failure of the program's working files, not of any one
// message: the mailbox's download must stop at the first message with one error line that
// names the file and the reason, as for a full inbox folder, instead of fetching every
// message in turn and failing each with a line of its own that names neither.
TEST_F(StorageFailurePass, AFullTemporaryFolderStopsTheDownloadWithOneLineNamingTheFileAndTheReason) {
  if (!Inside()) return;
  const fs::path temp = test_home::Root() / "system-temp";
  private_mounts::SmallDisk disk(temp, 256);
  ASSERT_TRUE(disk.Mounted()) << disk.Failure();
  NewWorld();  // its servers keep the temporary folder they started with
  if (HasFatalFailure()) return;
  ::setenv("TMPDIR", temp.c_str(), 1);
  if (GetTempFolder() != temp.string() + "/") GTEST_SKIP() << "the temporary folder was read before the test";
  disk.Fill();

  EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
  const std::string log = ReadFile(GetEventLogPath());
  EXPECT_EQ(CountIn(log, "[ERROR]"), 1) << log;
  EXPECT_EQ(CountIn(log, "stops at message 1"), 1) << log;
  EXPECT_EQ(CountIn(log, "There is not enough space on the disk."), 1) << log;
  EXPECT_EQ(CountIn(log, "\"" + temp.string()), 1) << log;
  EXPECT_EQ(world_->Pop().MessageCount(), static_cast<size_t>(kMessages));

  disk.Free();
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(RepliesByRecipient(*world_), EachSenderOnce()) << world_->ServerLogs();
}

// A message that the file system can never take (larger than the largest file it keeps;
// here past the process's file size limit, which every other file stays under) fails
// alone, as it should. But its error line says neither which file was refused nor why
// ("Unable to read or write the message file"), so the user cannot tell a file system
// limit from a fault of the server; and it fails again at every pass, downloaded whole
// each time, every pass ending with errors, which brings the next full pass after the
// minute's pause instead of at its scheduled time, for as long as the message stays on the
// server, where nothing ever answers or removes it. Like a message over the largest the
// client takes, it must be named with the reason and handled once (as too large: its
// header block fits), leaving the later passes without errors.
TEST_F(StorageFailurePass, AMessageTheFileSystemNeverTakesIsNamedWithTheReasonAndDoesNotFailEveryPass) {
  if (!Inside()) return;
  NewWorld();
  if (HasFatalFailure()) return;
  world_->Pop().Deliver("9", IncomingMessage("big@example.org", "Huge", std::string(200 * 1024, 'h') + "\n"));
  FileSizeLimit limit(128 * 1024);
  ASSERT_TRUE(limit.Set());
  std::vector<PassOutcome> outcomes;
  for (int pass = 0; pass < 3; ++pass) outcomes.push_back(RunProcessingPass(false));
  limit.Lift();
  const std::string log = ReadFile(GetEventLogPath());
  EXPECT_GE(CountIn(log, "The file size exceeds the limit allowed and cannot be saved."), 1) << log;
  EXPECT_LE(CountIn(log, "could not be downloaded"), 1) << log;
  EXPECT_EQ(outcomes.back(), PassOutcome::Finished) << log;
  EXPECT_EQ(RepliesByRecipient(*world_)[SenderOf(1)], 1) << world_->ServerLogs();
}

using FollowUpRecordFailure = PassWorldTest;

// "To | Subject" of every message smtp-sink took, sorted.
std::vector<std::string> Delivered(PassWorld& world) {
  std::vector<std::string> delivered;
  const std::regex to("(^|\n)To: ([^\r\n]*)");
  const std::regex subject("(^|\n)Subject: ([^\r\n]*)");
  for (const fs::path& dump : world.Sink().Dumps()) {
    const std::string message = ReadFile(dump);
    std::smatch foundTo;
    std::smatch foundSubject;
    std::regex_search(message, foundTo, to);
    std::regex_search(message, foundSubject, subject);
    delivered.push_back(foundTo[2].str() + " | " + foundSubject[2].str());
  }
  std::sort(delivered.begin(), delivered.end());
  return delivered;
}

// The follow-up step queues a prospect's follow-up, then records it in the prospect's
// row. Here the rows of the two prospects that are due lie past the file size limit, so
// only that record fails, after the queueing worked: the follow-up must not stay queued
// (sent now and again at the next pass, the prospect would get it twice). The step ends
// at the first of them with one error line, the pass ends with errors and sends nothing;
// once the limit is lifted each prospect gets its follow-up once.
TEST_F(FollowUpRecordFailure, AFollowUpWhoseRecordFailsIsTakenBackAndGoesOnceLater) {
  CMailingList list = PassWorld::NewAutoresponder(true, "Course");
  PassWorld::AddTwoLessons(list);
  const fs::path table = list.GetFilePath("MBR");
  {
    // Inactive prospects, due for nothing, fill the table's first 256 KiB.
    std::unique_ptr<CMembers> members = list.GetMembers();
    for (int i = 0; !fs::exists(table) || fs::file_size(table) < 256 * 1024; ++i)
      members->GetAt(members->Add("idle" + std::to_string(i) + "@example.org", "")).SetInactive(true);
  }
  const uintmax_t limit = fs::file_size(table);
  for (const char* email : {"ann@example.org", "bob@example.org"}) list.GetMembers()->Add(email, "");
  const auto lastFollowUps = [&list] {
    std::vector<std::string> ids;
    std::unique_ptr<CMembers> members = list.GetMembers();
    for (const char* email : {"ann@example.org", "bob@example.org"})
      ids.push_back(members->GetAt(members->FindByEmail(email)).GetLastFollowUpId());
    return ids;
  };
  const auto queuedFiles = [&list] {
    size_t count = 0;
    const fs::path outbox = GetOutboxFolder(list);
    if (fs::exists(outbox))
      for (const auto& entry : fs::recursive_directory_iterator(outbox)) count += entry.path().extension() == ".eml";
    return count;
  };

  FileSizeLimit fileSize(limit);
  ASSERT_TRUE(fileSize.Set());
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("An error occurred while following up:"), 1) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("[ERROR]"), 1);
  EXPECT_EQ(CountInLog("Following up "), 1) << "the step ends at the first failure";
  EXPECT_EQ(lastFollowUps(), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(queuedFiles(), 0u);
  EXPECT_TRUE(world_->Sink().Dumps().empty()) << world_->ServerLogs();

  fileSize.Lift();
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  EXPECT_EQ(Delivered(*world_), (std::vector<std::string>{"ann@example.org | Lesson 1", "bob@example.org | Lesson 1"}))
      << world_->ServerLogs();
}

}  // namespace
}  // namespace pass_world
