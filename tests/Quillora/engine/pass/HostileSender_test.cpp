// Whole passes against dovecot and smtp-sink on loopback with From headers that only
// mention an address: group syntax, a quoted local part the address reader splits off, a
// route. Nobody is answered, confirmed or made a prospect; each message is named in the
// log, handled once and not fetched again. A plain sender in the same pass is answered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Quillora/engine/pass/EnginePassFunctions.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/engine/pass/PassWorldTest.h"

namespace pass_world {
namespace {

struct HostileFrom {
  const char* header;
  const char* subject;
};
const HostileFrom kHostile[] = {
    {"undisclosed: victim@example.org;", "Group"},
    {"\"victim@example.org\"@example.test", "Quoted"},
    {"Eve <@relay.example:victim@example.org>", "Route"},
};

class HostileSenderTest : public PassWorldTest {
 protected:
  // Every message that reached the relay, whole.
  std::string AllDelivered() const {
    std::string all;
    for (const fs::path& dump : world_->Sink().Dumps()) all += ReadFile(dump);
    return all;
  }
  void DeliverHostileAndPlain(const std::string& plainSubject) {
    int number = 0;
    for (const HostileFrom& hostile : kHostile)
      world_->Pop().Deliver(std::to_string(++number), IncomingMessage(hostile.header, hostile.subject, "Hello.\n"));
    world_->Pop().Deliver(std::to_string(++number), IncomingMessage("joe@example.org", plainSubject, "Hello.\n"));
  }
  void ExpectEachHostileNamedOnce() {
    for (const HostileFrom& hostile : kHostile)
      EXPECT_EQ(CountInLog(std::string("No reply to the message \"") + hostile.subject +
                           "\" because its sender address \""),
                1)
          << hostile.subject << "\n"
          << ReadFile(GetEventLogPath());
  }
};

TEST_F(HostileSenderTest, AReplyGoesOnlyToTheSenderWithAMailbox) {
  PassWorld::NewSimpleReplier("Prices",
                              "From: info@example.com\nSubject: Our prices\nContent-Type: text/plain\n\nPrices.\n");
  DeliverHostileAndPlain("Price list please");
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());

  ASSERT_EQ(world_->Sink().Dumps().size(), 1u) << world_->ServerLogs();
  const std::string delivered = AllDelivered();
  EXPECT_NE(delivered.find("joe@example.org"), std::string::npos) << delivered;
  EXPECT_EQ(delivered.find("victim@"), std::string::npos) << delivered;
  EXPECT_EQ(delivered.find("example.test"), std::string::npos) << delivered;
  ExpectEachHostileNamedOnce();
  // Handled, not retried: the mailbox is empty and the next pass sends and logs nothing new.
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished);
  EXPECT_EQ(world_->Sink().Dumps().size(), 1u);
  ExpectEachHostileNamedOnce();
}

TEST_F(HostileSenderTest, ASignUpFromAHostileFromGetsNoConfirmationAndIsNoProspect) {
  CMailingList list = PassWorld::NewConfirmedOptIn("Course");
  DeliverHostileAndPlain("Sign me up");
  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << ReadFile(GetEventLogPath());

  std::vector<std::string> prospects;
  std::unique_ptr<CMembers> members = list.GetMembers();
  for (int row = 0; row < members->GetCount(); ++row)
    if (CMember member = members->GetAt(row); !member.IsDeleted()) prospects.push_back(member.GetEmail());
  EXPECT_EQ(prospects, std::vector<std::string>{"joe@example.org"});
  ASSERT_EQ(world_->Sink().Dumps().size(), 1u) << world_->ServerLogs();
  EXPECT_EQ(AllDelivered().find("victim@"), std::string::npos) << AllDelivered();
  ExpectEachHostileNamedOnce();
  EXPECT_EQ(world_->Pop().MessageCount(), 0u);
}

}  // namespace
}  // namespace pass_world
