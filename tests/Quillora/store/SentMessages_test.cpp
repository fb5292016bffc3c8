// The store of signed messages: subject tags, signing, look-ups of replies and returning
// mail, and expiry at the time-out.
#include "Quillora/store/SentMessages.h"

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

namespace {

TEST(SentMessageIds, SubjectTagCases)
{
    struct Case {
        const char* subject;
        std::vector<std::string> ids;
    } cases[] = {
        {"Your order [ 12 34 ] ", {"1234"}},
        {"Tabs\t[\t5\t6]", {"56"}},
        {"Mixed [12a]", {}},
        {"Empty []", {""}},
        {"Nested [[55]]", {"55"}},
        {"Two [1] and [2]", {"1", "2"}},
        {"Open [12 never closed", {}},
        {"Closed first ] [7]", {"7"}},
        {"No tag", {}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> ids = {"kept"};
        const bool found = ExtractSentMessageIdsFromSubject(c.subject, ids);
        EXPECT_EQ(found, !c.ids.empty()) << c.subject;
        ids.erase(ids.begin());
        EXPECT_EQ(ids, c.ids) << c.subject;
    }
}

class SentMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts far beyond the entries of the one before, with an empty store.
        static std::time_t start = 1'800'000'000;
        now_ = start += 100'000;
        SetSentMessagesClock([this] { return now_; });
        WriteIntSetting(1000, "Service", "SignIdTimeout");
        ExpireSentMessages();
        ASSERT_EQ(GetSentMessages().GetCount(), 0);
    }
    void TearDown() override
    {
        SetSentMessagesClock({});
        WriteIntSetting(kDefaultSignIdTimeout, "Service", "SignIdTimeout");
    }

    // A signed message from sender to recipient; its identifier.
    std::string Sign(const std::string& from, const std::string& to)
    {
        CMimeMessage message;
        message.SetFrom("Sender <" + from + ">");
        message.SetTo(to);
        message.SetSubject("Hello");
        const std::string id = SignSentMessage(message);
        EXPECT_EQ(message.GetSubject(), "Hello [" + id + "]");
        std::vector<std::string> ids;
        EXPECT_TRUE(ExtractSentMessageIds(message, ids));
        EXPECT_EQ(ids, std::vector<std::string>{id});
        return id;
    }

    std::time_t now_ = 0;
};

TEST_F(SentMessagesTest, RepliesAndReturningMailAreRecognised)
{
    const std::string id = Sign("me@x.org", "Anna@Example.org");
    EXPECT_TRUE(IsSentMessageTo(id, "anna@example.org"));  // letter case does not count
    EXPECT_FALSE(IsSentMessageFrom(id, "anna@example.org"));
    EXPECT_TRUE(IsSentMessageFrom(id, "ME@x.org"));
    EXPECT_FALSE(IsSentMessageTo("0" + id, "anna@example.org"));  // the identifier is exact
    EXPECT_FALSE(IsSentMessageTo("", "anna@example.org"));
    EXPECT_FALSE(IsSentMessageTo(id, "other@example.org"));

    // A message without To records "(none)".
    CMimeMessage bare;
    const std::string bareId = AddSentMessage(bare);
    EXPECT_TRUE(IsSentMessageTo(bareId, "(none)"));
}

TEST_F(SentMessagesTest, ExpiryAtTheTimeOutBoundary)
{
    CSentMessages& store = GetSentMessages();
    const std::string older = Sign("me@x.org", "older@x.org");
    now_ += 1;
    const std::string newer = Sign("me@x.org", "newer@x.org");
    now_ += 1000;  // "older" is 1001 seconds old, "newer" 1000
    EXPECT_FALSE(IsSentMessageTo(older, "older@x.org"));  // look-ups ignore it already
    EXPECT_TRUE(IsSentMessageTo(newer, "newer@x.org"));
    ExpireSentMessages();
    EXPECT_EQ(store.GetCount(), 1);
    now_ += 1;
    EXPECT_FALSE(IsSentMessageTo(newer, "newer@x.org"));
    ExpireSentMessages();
    EXPECT_EQ(store.GetCount(), 0);
}

TEST_F(SentMessagesTest, SigningRemovesOldEntriesOnlyWhenTheOldestIsDue)
{
    CSentMessages& store = GetSentMessages();
    const std::time_t start = now_;
    Sign("me@x.org", "a@x.org");
    now_ = start + 100;
    Sign("me@x.org", "b@x.org");
    now_ = start + 900;
    for (int i = 0; i < 5; ++i)  // nothing is due: no removal however often messages are signed
        Sign("me@x.org", "c@x.org");
    EXPECT_EQ(store.GetCount(), 7);
    now_ = start + 1001;  // "a" is due: this signing removes it
    Sign("me@x.org", "d@x.org");
    EXPECT_EQ(store.GetCount(), 7);
    now_ = start + 1200;  // "b" is due, but the last removal is too recent
    Sign("me@x.org", "e@x.org");
    EXPECT_EQ(store.GetCount(), 8);
    now_ = start + 1601;
    Sign("me@x.org", "f@x.org");
    EXPECT_EQ(store.GetCount(), 8);
}

}  // namespace
