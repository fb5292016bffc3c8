// The signed-message store is cleared of expired entries by every processing pass, also by
// a pass that signs nothing (signing only clears when the oldest entry is due).
#include <gtest/gtest.h>

#include <ctime>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/SentMessages.h"
#include "tests/Quillora/engine/pass/PassWorld.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace pass_world {
namespace {

TEST(SentMessageExpiry, APassWithNothingToSignRemovesExpiredEntries) {
  test_home::Root();
  PassWorld world;
  ASSERT_TRUE(world.Ready()) << world.ServerLogs();
  PassWorld::NewSimpleReplier("Prices", "From: info@example.com\nSubject: Prices\n\nPrices inside.\n");

  std::time_t now = 1'900'000'000;
  SetSentMessagesClock([&now] { return now; });
  WriteIntSetting(1000, "Service", "SignIdTimeout");
  CMimeMessage message;
  message.SetFrom("info@example.com");
  message.SetTo("joe@example.org");
  message.SetSubject("Prices");
  const std::string identifier = SignSentMessage(message);
  ASSERT_TRUE(IsSentMessageTo(identifier, "joe@example.org"));

  now += 1001;
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());
  int live = 0;
  CSentMessages& store = GetSentMessages();
  for (int row = 0; row < store.GetCount(); ++row) live += store.GetAt(row).IsDeleted() ? 0 : 1;
  EXPECT_EQ(live, 0);
  EXPECT_EQ(store.GetCount(), 0);  // packed away, not only marked

  SetSentMessagesClock({});
  WriteIntSetting(kDefaultSignIdTimeout, "Service", "SignIdTimeout");
}

}  // namespace
}  // namespace pass_world
