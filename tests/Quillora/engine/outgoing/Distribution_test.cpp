// Copies for prospects and address lists, the data fields read from the records for them,
// and moving queued messages between folders.
#include "Quillora/engine/outgoing/Distribution.h"

#include "Quillora/engine/outgoing/ListDataFields.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/engine/outgoing/OutgoingTestSupport.h"

namespace outgoing_test {
namespace {

// Gives every test a new mailing list and a template message whose subject and body hold one data
// field each, so a queued copy shows which record its values came from.
class DistributionTest : public OutgoingTest {
 protected:
  void SetUp() override {
    OutgoingTest::SetUp();
    // Data fields outlive a single test, so values left by an earlier one would otherwise show up
    // in the copies.
    ClearDataFields();
    list_ = std::make_unique<CMailingList>(GetMailingLists().GetAt(GetMailingLists().Add()));
    message_.Parse("From: sales@example.com\nSubject: News for $(First-Name)\nContent-Type: text/plain\n\n"
                   "Your company: $(Company).\n");
  }
  // The To header of every queued message, in file order of their Subjects.
  std::vector<std::string> QueuedRecipients() const {
    std::vector<std::string> to;
    for (const auto& file : Queued()) {
      CMessage queued;
      queued.LoadFromFile(file.string());
      to.push_back(queued.GetTo() + " | " + queued.GetSubject() + " | " + TrimText(queued.GetPlainText()));
    }
    // Sorted by the joined text, which starts with the To header, so the result does not depend on
    // file names. A quoted name sorts before a bare address.
    std::sort(to.begin(), to.end());
    return to;
  }
  std::unique_ptr<CMailingList> list_;
  CMessage message_;
};

TEST_F(DistributionTest, ProspectsGetTheirNamesAndCustomValuesByState) {
  list_->GetMemberCustomFields()->SetFieldName(0, "Company");
  {
    std::unique_ptr<CMembers> members = list_->GetMembers();
    // The value itself contains a field reference. It must arrive as written, which shows that
    // inserted values are not expanded a second time.
    members->GetAt(members->Add("ann@example.org", "Ann Lee")).SetCustomFieldValue(0, "Acme $(Email)");
    members->Add("bare@example.org", "");
    CMember inactive = members->GetAt(members->Add("ina@example.org", "Ina Active Not"));
    inactive.SetInactive(true);
    members->Delete(members->Add("gone@example.org", "Gone"));
  }
  // The two flags choose active and inactive prospects; with both off nobody is chosen.
  SendMessageToListMembers(message_, *list_, false, false, queue_);
  EXPECT_TRUE(Queued().empty());

  // Only active prospects: Ina is inactive and the fourth row is deleted, which leaves two copies.
  // The one without a name gets an empty First-Name and Company.
  SendMessageToListMembers(message_, *list_, true, false, queue_);
  EXPECT_EQ(QueuedRecipients(), (std::vector<std::string>{
                                    "\"Ann Lee\" <ann@example.org> | News for Ann | Your company: Acme $(Email).",
                                    "bare@example.org | News for | Your company: .",
                                }));
  // The fields of the last prospect must not stay set after the run.
  EXPECT_EQ(GetDataField("Company"), "");
  SendMessageToListMembers(message_, *list_, false, true, queue_ + "-inactive");
  ASSERT_EQ(Queued(queue_ + "-inactive").size(), 1u);

  // Both states are chosen here, so only the stop request can keep the folder empty.
  SetServerStopRequested(true);
  SendMessageToListMembers(message_, *list_, true, true, queue_ + "-stopped");
  // Reset at once, before the assertion, so that the request does not hold up later sending.
  SetServerStopRequested(false);
  EXPECT_TRUE(Queued(queue_ + "-stopped").empty());
}

TEST_F(DistributionTest, AddressEntriesThatAreEmptyOrNotOneSafeAddressAreSkipped) {
  // One value expands to two addresses, the other brings a line break with a header behind it.
  // Neither gives exactly one address.
  SetLiteralDataField("Two", "a@example.org, b@example.org", false);
  SetLiteralDataField("Broken", "c@example.org\nBcc: d@example.org", false);
  SendMessageToAddresses(message_, {"", "plain@example.org", "$(Broken)", "$(Two)", "Named <named@example.org>"},
                         *list_, queue_);
  EXPECT_EQ(Queued().size(), 2u);
  const std::string log = LogText();
  size_t errors = 0;
  // Starting again one character after each hit counts the occurrences one by one.
  for (size_t at = log.find("Invalid value of custom field in an address"); at != std::string::npos;
       at = log.find("Invalid value of custom field in an address", at + 1))
    ++errors;
  // Five entries less two queued copies leaves three skipped, and the empty entry is logged like
  // the other two.
  EXPECT_EQ(errors, 3u);
}

TEST_F(DistributionTest, ListAndSenderFieldsComeFromTheRecords) {
  list_->SetName("Price list");
  list_->SetUsage("Send price to get prices");
  {
    std::unique_ptr<CCustomFields> fields = list_->GetCustomFields();
    CCustomFieldRecord fixed = fields->GetAt(fields->Add());
    fixed.SetName("Hotline");
    fixed.SetValue("555-0100");
    CCustomFieldRecord extracted = fields->GetAt(fields->Add());
    extracted.SetName("Order");
    // Without a fixed value the field is taken from the received message: the expression captures
    // 4711 from the body and the format "#$1" turns it into "#4711".
    extracted.SetFixedValue(false);
    extracted.SetExpression("Order: (\\d+)");
    extracted.SetFormat("#$1");
    // A third record is added and then deleted, so the count of 2 at the end shows that deleted
    // fields are left out.
    fields->GetAt(fields->Add()).SetName("Deleted");
    fields->GetAt(2).Delete();
  }
  CMessage received;
  received.Parse("From: \"Joe Public\" <joe@example.org>\nSubject: Order\nContent-Type: text/plain\n\nOrder: 4711\n");
  SetListDataFieldsOf(*list_);
  SetSenderDataFieldsOf(received, *list_);
  EXPECT_EQ(GetDataField("List-Name"), "Price list");
  EXPECT_EQ(GetDataField("List-Usage"), "Send price to get prices");
  EXPECT_EQ(GetDataField("Hotline"), "555-0100");
  EXPECT_EQ(GetDataField("Order"), "#4711");
  EXPECT_EQ(GetDataField("Email"), "joe@example.org");
  EXPECT_EQ(GetCustomDataFields(*list_).size(), 2u);
}

TEST_F(DistributionTest, MoveQueuedMessagesEmptiesAndRemovesTheSource) {
  const std::string target = queue_ + "-target";
  // Nothing has been queued yet, so this is the move with no messages: the source must be gone
  // afterwards and the target must count as empty.
  MoveQueuedMessages(queue_, target);
  EXPECT_FALSE(std::filesystem::exists(queue_));
  EXPECT_TRUE(IsQueueFolderEmpty(target));

  // Queueing into the removed folder has to create it again.
  for (int i = 0; i < 3; ++i) QueueMessage(message_, queue_);
  EXPECT_FALSE(IsQueueFolderEmpty(queue_));
  MoveQueuedMessages(queue_, target);
  EXPECT_FALSE(std::filesystem::exists(queue_));
  EXPECT_EQ(Queued(target).size(), 3u);

  std::string folder;
  // The trash folder lies inside the given mailbox, while the reports folder below is built from
  // the application's data folder and overwrites the same variable.
  ASSERT_TRUE(GetTrashFolder("/data/Mail/Inbox/box", folder));
  EXPECT_EQ(folder, "/data/Mail/Inbox/box/.Trash");
  ASSERT_TRUE(GetReportsFolder(folder));
  EXPECT_EQ(folder, GetAppDataFolder() + "Mail/Inbox/.Reports");
}

}  // namespace
}  // namespace outgoing_test
