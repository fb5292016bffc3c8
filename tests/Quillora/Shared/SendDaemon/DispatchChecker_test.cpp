/*
 * Exercises the per-server sending limits of CDispatchChecker against real files in a folder made
 * for each test. A checker must be given its folder first; checks are then added, and Save and
 * Load carry them through checker.cfg there. CheckAndRecord weighs a send against the checks of
 * its server and logs it in a file per server when it is allowed, so later answers depend on
 * earlier calls. Times are passed in as plain seconds, which lets the tests cross hours and days
 * without waiting.
 */
#include "Quillora/Shared/SendDaemon/DispatchChecker.h"

#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <csignal>
#include <filesystem>
#include <sys/resource.h>

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using CheckerTest = test_home::FolderPerTest;

constexpr int64_t kNow = 5000000000;  // beyond 2038: times are 64-bit

TEST_F(CheckerTest, PeriodsHaveFourNamesAndNothingElse) {
  EXPECT_EQ(PeriodNames(), (std::vector<std::string>{"hour", "day", "week", "month"}));
  // A month is stored as the code 5040, not as its length in hours: 30 * 24 = 720 is refused as an
  // unknown period.
  EXPECT_EQ(PeriodName(5040), "month");
  EXPECT_EQ(PeriodHours("week"), 168);
  EXPECT_THROW(PeriodName(720), CVekException);
  EXPECT_THROW(PeriodHours("Hour"), CVekException);
}

TEST_F(CheckerTest, ChecksSurviveTheArchiveAndADamagedOneMeansNoLimits) {
  CDispatchChecker checker;
  ASSERT_TRUE(checker.SetFolder((base_ / "Outbox").string()));
  checker.Add({"smtp.example.com", 10, 1});
  checker.Add({"SMTP.example.com", 50, 24});
  checker.Save();
  CDispatchChecker loaded;
  ASSERT_TRUE(loaded.SetFolder((base_ / "Outbox").string()));
  loaded.Load();
  ASSERT_EQ(loaded.GetCount(), 2);
  EXPECT_EQ(loaded.GetAt(1), (CDispatchCheck{"SMTP.example.com", 50, 24}));

  const std::string bytes = ReadAll(base_ / "Outbox" / "checker.cfg");
  // The first round starts with two checks loaded, so a count of 0 shows that a failed load also
  // drops what the checker held before, and does so without throwing.
  for (const std::string& damaged : {std::string(), bytes.substr(0, bytes.size() - 3), std::string("garbage")}) {
    WriteAll(base_ / "Outbox" / "checker.cfg", damaged);
    loaded.Load();
    EXPECT_EQ(loaded.GetCount(), 0) << damaged.size();
  }
}

// A save that the disk cannot take (here a file-size limit) fails with an exception and
// leaves the limits saved before, whole.
TEST_F(CheckerTest, AFailedSaveKeepsThePreviousLimits) {
  CDispatchChecker checker;
  ASSERT_TRUE(checker.SetFolder((base_ / "Outbox").string()));
  checker.Add({"smtp.example.com", 10, 1});
  checker.Save();
  const std::string saved = ReadAll(base_ / "Outbox" / "checker.cfg");
  // The host names alone come to more than 36000 bytes, far over the 4096 allowed below.
  for (int i = 0; i < 2000; ++i) checker.Add({"relay" + std::to_string(i) + ".example.com", i, 24});

  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  // By default SIGXFSZ ends the process; ignored, it lets the write past the limit fail with an
  // error that Save can report.
  const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  // Only the soft limit is lowered, so the old one can be put back without privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // EXPECT rather than ASSERT: a failure here must not return before the process-wide limit and
  // handler are restored.
  EXPECT_THROW(checker.Save(), CVekException);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, previousHandler);

  EXPECT_EQ(ReadAll(base_ / "Outbox" / "checker.cfg"), saved);
  CDispatchChecker loaded;
  ASSERT_TRUE(loaded.SetFolder((base_ / "Outbox").string()));
  loaded.Load();
  EXPECT_EQ(loaded.GetCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(base_ / "Outbox" / "checker.cfg.tmp"));
}

TEST_F(CheckerTest, LimitsCountTheMessagesOfTheirPeriodAndRefusalsRecordNothing) {
  CDispatchChecker checker;
  ASSERT_TRUE(checker.SetFolder(base_.string()));
  EXPECT_TRUE(checker.CheckAndRecord("free.example.com", kNow));
  EXPECT_FALSE(fs::exists(base_ / "free.example.com.log")) << "no check, no log";

  checker.Add({"smtp.example.com", 2, 1});
  // Two sends an hour: those at 0 and 60 fill it, and at 3599 the first still counts. At 3601 it
  // has aged out, leaving one. Had the refusals at 120 and 3599 been logged, this last send would
  // be refused too.
  EXPECT_TRUE(checker.CheckAndRecord("smtp.example.com", kNow));
  EXPECT_TRUE(checker.CheckAndRecord("SMTP.Example.com", kNow + 60));
  EXPECT_FALSE(checker.CheckAndRecord("smtp.example.com", kNow + 120));
  EXPECT_FALSE(checker.CheckAndRecord("smtp.example.com", kNow + 3599));
  EXPECT_TRUE(checker.CheckAndRecord("smtp.example.com", kNow + 3601));
  EXPECT_TRUE(fs::exists(base_ / "smtp.example.com.log"));
  EXPECT_FALSE(fs::exists(base_ / "SMTP.Example.com.log")) << "every spelling of a server shares its log";

  // Two limits of one server: a refusal by either records nothing.
  CDispatchChecker both;
  ASSERT_TRUE(both.SetFolder((base_ / "both").string()));
  both.Add({"relay", 3, 1});
  both.Add({"relay", 4, 24});
  // Sends at 0, 1 and 2 fill the hour, so 10 is refused. At 3700 the hour is empty and the day
  // holds three, so the fourth passes. At 7400 the hour is empty again but the day has its four.
  // At 86405 the first three are over a day old.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(both.CheckAndRecord("relay", kNow + i));
  EXPECT_FALSE(both.CheckAndRecord("relay", kNow + 10));
  EXPECT_TRUE(both.CheckAndRecord("relay", kNow + 3700));
  EXPECT_FALSE(both.CheckAndRecord("relay", kNow + 7400)) << "the day is full";
  EXPECT_TRUE(both.CheckAndRecord("relay", kNow + 86400 + 5));
}

TEST_F(CheckerTest, ALimitOfZeroRefusesEverythingAndAMonthCountsThirtyDays) {
  CDispatchChecker checker;
  ASSERT_TRUE(checker.SetFolder(base_.string()));
  checker.Add({"closed", 0, 24});
  EXPECT_FALSE(checker.CheckAndRecord("closed", kNow));
  EXPECT_FALSE(checker.CheckAndRecord("closed", kNow + 86400 * 2));

  checker.Add({"monthly", 1, 5040});
  // Read literally, 5040 hours would be 210 days and the send after 30 days and a second would be
  // refused.
  EXPECT_TRUE(checker.CheckAndRecord("monthly", kNow));
  EXPECT_FALSE(checker.CheckAndRecord("monthly", kNow + 29 * 86400));
  EXPECT_TRUE(checker.CheckAndRecord("monthly", kNow + 30 * 86400 + 1));
  EXPECT_EQ(checker.GetAt(1).period, 5040) << "the stored code is kept";
}

TEST_F(CheckerTest, TheSendLogIsNamedSafelyAndThePurgeKeepsThirtyDays) {
  CDispatchChecker checker;
  ASSERT_TRUE(checker.SetFolder(base_.string()));
  // Separators become underscores and letters lower case, so the log stays inside the folder
  // whatever the server name holds.
  checker.Add({"../A/b\\c", 100, 1});
  EXPECT_TRUE(checker.CheckAndRecord("../A/b\\c", kNow));
  EXPECT_TRUE(fs::exists(base_ / ".._a_b_c.log"));

  checker.Add({"purged", 1000, 1});
  // Recorded oldest first, with a limit high enough that none is refused.
  for (int64_t age : {40 * 86400, 31 * 86400, 29 * 86400, 60})
    ASSERT_TRUE(checker.CheckAndRecord("purged", kNow - age));
  checker.PurgeSendLog("purged", kNow);
  const std::string bytes = ReadAll(base_ / "purged.log");
  // The log holds times as decimal seconds, so a send is looked up by its digits: 40 days back is
  // 4996544000.
  EXPECT_EQ(bytes.find(std::to_string(kNow - 40 * 86400)), std::string::npos);
  EXPECT_EQ(bytes.find(std::to_string(kNow - 31 * 86400)), std::string::npos);
  EXPECT_NE(bytes.find(std::to_string(kNow - 29 * 86400)), std::string::npos);
  EXPECT_NE(bytes.find(std::to_string(kNow - 60)), std::string::npos);
}

}  // namespace
