// Whole passes against dovecot and smtp-sink whose own files fail: the disk under the
// data folder's "Temp" full (a small tmpfs in a mount namespace of the test's own), a
// store the program cannot open. Such a pass ends with errors and gives no message up:
// once the files are put right, the next pass answers every message exactly once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>

#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/engine/pass/PassWorld.h"

namespace pass_world {
namespace {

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

}  // namespace
}  // namespace pass_world
