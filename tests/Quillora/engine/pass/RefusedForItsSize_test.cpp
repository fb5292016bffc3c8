// A message that the system's temporary folder takes whole, and that the file system of the
// data folder then refuses for its size (a file size limit there, EFBIG), as when the
// temporary folder lies on another file system: it would fail again at every pass, for
// good. It is handled once as too large instead: its sender gets the too-large reply once,
// the others are answered, and no later pass downloads it again. Whole passes against
// dovecot and smtp-sink; the pass that meets the limit runs in the kill test's child
// (KillHooks.c), which stands for a file system with that limit below "Mail/Inbox", itself
// a file system of its own (a tmpfs in the test's own mount namespace), so that the
// download's move from the temporary folder is a copy.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/engine/pass/KillRun.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"

namespace pass_world {
namespace {

class RefusedForItsSizeTest : public PassWorldTest {};

TEST_F(RefusedForItsSizeTest, AMessageTheDataFolderRefusesAfterTheTemporaryFolderTookItIsAnsweredOnceAsTooLarge) {
  std::string reason;
  const private_mounts::Place place = private_mounts::EnterPrivateMounts(reason);
  if (place == private_mounts::Place::Unavailable) GTEST_SKIP() << reason;
  if (place == private_mounts::Place::RanOutside) return;

  const fs::path inbox = fs::path(GetAppDataFolder()) / "Mail" / "Inbox";
  private_mounts::SmallDisk disk(inbox, 16 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Failure();
  ASSERT_NE(fs::path(GetTempFolder()).string().rfind(inbox.string(), 0), 0u);
  PassWorld::NewSimpleReplier("Prices", "From: info@example.com\nSubject: Prices\nContent-Type: text/plain\n\n1.\n");
  WriteIntSetting(1, "Service", "RemoveTooLargePop3Message");
  WriteStringSetting("toolarge.dat", "Service", "TooLargeReply");
  std::ofstream(fs::path(GetAppDataFolder()) / "toolarge.dat", std::ios::binary)
      << "From: robot@quillora.test\r\nSubject: Too large\r\n\r\nYour message was too large.\r\n";
  world_->Pop().Deliver("1", IncomingMessage(SenderOf(1), "small", "One.\n"));
  world_->Pop().Deliver("2", IncomingMessage(SenderOf(2), "big", std::string(200 * 1024, 'b') + "\n"));
  world_->Pop().Deliver("3", IncomingMessage(SenderOf(3), "small", "Three.\n"));

  const fs::path runs = test_home::Root() / "refused-runs";
  fs::create_directories(runs);
  ::setenv("QUILLORA_TEST_FILE_LIMIT", (inbox.string() + "/:65536").c_str(), 1);
  const ChildRun limited = RunChild(runs, ServerStatus::Idle, 0);
  ::unsetenv("QUILLORA_TEST_FILE_LIMIT");
  EXPECT_EQ(limited.exitCode, 0) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("\"big\" (UID \""), 1) << ReadFile(GetEventLogPath());
  EXPECT_EQ(CountInLog("It is handled as a message too large"), 1) << ReadFile(GetEventLogPath());

  // Without the limit the next passes find nothing new.
  for (int pass = 0; pass < 2; ++pass)
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  const std::map<std::string, std::vector<std::string>> once{
      {SenderOf(1), {"Prices"}}, {SenderOf(2), {"Too large"}}, {SenderOf(3), {"Prices"}}};
  EXPECT_EQ(SubjectsByRecipient(*world_), once) << ReadFile(GetEventLogPath());
  EXPECT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());
}

}  // namespace
}  // namespace pass_world
