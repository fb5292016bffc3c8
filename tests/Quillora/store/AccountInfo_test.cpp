// The mail accounts of the autoresponders: merging of shared inboxes, account and folder
// names, the outgoing fields, and the removal of unused mail folders.
#include "Quillora/store/AccountInfo.h"

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/MailingLists.h"
#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// AddList hands out a record that stays tied to lists_: what a test later sets on it is seen by
// the functions that are given lists_. The folder is declared first because lists_ builds its path
// from it, and so it also outlives the table.
class AccountInfoTest : public ::testing::Test {
protected:
    CMailingList AddList(const std::string& name, const std::string& login, const std::string& server, bool shared)
    {
        CMailingList list = lists_.GetAt(lists_.Add());
        list.SetName(name);
        list.SetPop3Login(login);
        list.SetPop3Server(server);
        list.SetInboxShared(shared);
        return list;
    }
    CTestFolder folder_;
    CMailingLists lists_{folder_ / "LISTS.CST", false};
};

TEST_F(AccountInfoTest, SharedInboxSpelledInMixedCaseMerges)
{
    CMailingList a = AddList("A", "Sales", "Mail.Example.org", true);
    CMailingList b = AddList("B", "sales", "mail.EXAMPLE.org", true);
    // With A switched off and B on, the merged account must still be active: one enabled
    // autoresponder is enough. Further down B is disabled too, and the same account becomes
    // inactive.
    a.SetEnabled(false);
    std::vector<CAccountInfo> accounts;
    GetInAccounts(lists_, accounts);
    ASSERT_EQ(accounts.size(), 1u);
    // Login and server are folded to lower case for the name, which is what lets the two spellings
    // meet in one account. LoginName keeps the original spelling.
    EXPECT_EQ(accounts[0].AccountName, "sales@mail.example.org");
    EXPECT_EQ(accounts[0].ListNames, "A, B");
    EXPECT_EQ(accounts[0].IsActive, 1);
    EXPECT_EQ(accounts[0].LoginName, "Sales");  // the first autoresponder's fields stay
    EXPECT_EQ(accounts[0].RequiresLogin, 1);
    EXPECT_EQ(accounts[0].AccountFolder, JoinPath(GetAppDataFolder(), "Mail/Inbox/sales@mail.example.org"));
    // The inbox is shared, the outbox is not: its folder carries the GUID of the first
    // autoresponder, not the account name.
    EXPECT_EQ(accounts[0].OutboxFolder, JoinPath(GetAppDataFolder(), "Mail/Outbox/" + a.GetGuid()));

    b.SetEnabled(false);
    // Emptied before each further call, so that sizes and indexes below speak of that call alone.
    accounts.clear();
    GetInAccounts(lists_, accounts);
    EXPECT_EQ(accounts[0].IsActive, 0);

    // Without sharing each has its own account, named with its GUID in lower case.
    a.SetInboxShared(false);
    b.SetInboxShared(false);
    accounts.clear();
    GetInAccounts(lists_, accounts);
    ASSERT_EQ(accounts.size(), 2u);
    EXPECT_EQ(accounts[0].AccountName, "sales@mail.example.org - " + ToLowerAscii(a.GetGuid()));
    EXPECT_EQ(accounts[1].AccountName, "sales@mail.example.org - " + ToLowerAscii(b.GetGuid()));

    // A deleted autoresponder gives no account.
    b.CSSRecord::Delete();
    accounts.clear();
    GetInAccounts(lists_, accounts);
    EXPECT_EQ(accounts.size(), 1u);
}

TEST_F(AccountInfoTest, FolderNamesReplaceTheCharactersAPathCannotHold)
{
    CMailingList list = AddList("A", "a/b:c\\d", "<x>|\"y\"", true);
    // The account name keeps every character; the replacement is made for the folder alone.
    EXPECT_EQ(GetInAccountName(list), "a/b:c\\d@<x>|\"y\"");
    // Each unsuitable character becomes one "-", so the three in a row after "x" give three. If
    // the slash were kept, the login would split into two folder levels and GetFileName would
    // return just the last.
    EXPECT_EQ(GetFileName(GetInboxFolder(list)), "a-b-c-d@-x---y-");
    CMailingList empty = AddList("E", "", "", true);
    EXPECT_EQ(GetInAccountName(empty), "@");
    // A dot in front would make it pass for one of the mail folder's own (".Trash").
    CMailingList dotted = AddList("D", ".hidden", "pop.example.org", true);
    // The leading dot is replaced while those inside the server name stay.
    EXPECT_EQ(GetFileName(GetInboxFolder(dotted)), "-hidden@pop.example.org");
}

TEST_F(AccountInfoTest, OutgoingAccountFields)
{
    CMailingList list = AddList("Out", "pop", "pop.example.org", false);
    list.SetSmtpServer("smtp.example.org");
    list.SetSmtpAuthentication(true);
    list.SetSmtpLogin("user");
    list.SetSmtpPassword("secret");
    list.SetSmtpConnections(7);
    list.SetDirectDelivery(true);
    list.SetDnsServer("10.0.0.1");
    // The POP3 login data is filled in from the start, so the empty PopHost below shows that it is
    // withheld until SetPopBeforeDirect asks for it.
    list.SetPop3Password("poppw");
    CAccountInfo info;
    GetOutAccountInfo(list, info);
    // An outgoing account goes by the GUID alone, without login or server.
    EXPECT_EQ(info.AccountName, list.GetGuid());
    EXPECT_EQ(info.HostAddress, "smtp.example.org");
    EXPECT_EQ(info.RequiresLogin, 1);
    EXPECT_EQ(info.LoginPassword, "secret");
    EXPECT_EQ(info.SmtpConnections, 7);
    EXPECT_EQ(info.MessagesPerConnection, 999);
    EXPECT_EQ(info.DirectDelivery, 1);
    EXPECT_EQ(info.DirectDnsServer, "10.0.0.1");
    EXPECT_EQ(info.PopHost, "");
    EXPECT_EQ(info.OutboxFolder, "");
    list.SetPopBeforeDirect(true);
    // The same object is filled a second time, so the fields of the first call must be
    // overwritten.
    GetOutAccountInfo(list, info);
    EXPECT_EQ(info.PopHost, "pop.example.org");
    EXPECT_EQ(info.PopLoginPassword, "poppw");

    // A GUID that is no GUID text never becomes a folder; a shared inbox does not hold it.
    for (const char* guid : {"..", "", "../../elsewhere"}) {
        // Written by field number, since the test needs values that are not GUIDs.
        list.SetString(13, guid);
        EXPECT_EQ(GetOutboxFolder(list), "") << guid;
        EXPECT_EQ(GetInboxFolder(list), "") << guid;
        list.SetInboxShared(true);
        // A shared inbox is named after login and server, so a bad GUID does not matter for it.
        EXPECT_EQ(GetFileName(GetInboxFolder(list)), "pop@pop.example.org") << guid;
        // Back to unshared, because the next GUID in the loop is again expected to give no inbox
        // folder.
        list.SetInboxShared(false);
    }
}

class RemoveFoldersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mail_ = fs::path(folder_.Path()) / "Mail" / "Inbox";
        fs::create_directories(mail_);
    }
    // The stop request is held outside the fixture; left set, it would end the scan of the next
    // test at once.
    void TearDown() override { SetServerStopRequested(false); }
    // Just the folder is filled in, as the tests compare accounts with directories by that field.
    CAccountInfo Account(const std::string& folder)
    {
        CAccountInfo info;
        info.AccountFolder = folder;
        return info;
    }
    CTestFolder folder_;
    fs::path mail_;
};

TEST_F(RemoveFoldersTest, OnlyUnusedFoldersInsideGo)
{
    // Each folder gets a subfolder, so the test covers whole trees. The names with a dot belong to
    // the mail folder itself and stay although no account uses them.
    for (const char* name : {"used", "Other", "unused", ".Trash", ".Reports"})
        fs::create_directories(mail_ / name / "sub");
    WriteFileBytes((mail_ / "unused" / "sub" / "1.eml").string(), {'x'});
    WriteFileBytes((mail_ / "server.cfg").string(), {'x'});
    // A link to a folder outside: neither it nor what it points at is touched.
    const fs::path outside = fs::path(folder_.Path()) / "outside";
    fs::create_directories(outside);
    WriteFileBytes((outside / "keep.txt").string(), {'k'});
    fs::create_directory_symlink(outside, mail_ / "link");

    // The same folders spelled differently: another case, a trailing separator, "." steps.
    const std::vector<CAccountInfo> accounts = {Account((mail_ / "USED").string() + "/"),
                                                Account((mail_ / "." / "other").string()), Account("")};
    EXPECT_TRUE(RemoveUnusedAccountFolders(accounts, mail_.string()));
    EXPECT_TRUE(fs::exists(mail_ / "used" / "sub"));
    EXPECT_TRUE(fs::exists(mail_ / "Other"));
    EXPECT_FALSE(fs::exists(mail_ / "unused"));
    EXPECT_TRUE(fs::exists(mail_ / ".Trash" / "sub"));
    EXPECT_TRUE(fs::exists(mail_ / ".Reports"));
    EXPECT_TRUE(fs::exists(mail_ / "server.cfg"));
    // is_symlink looks at the link itself, whereas exists would follow it to its target.
    EXPECT_TRUE(fs::is_symlink(mail_ / "link"));
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));

    // A missing folder leaves nothing to do.
    EXPECT_TRUE(RemoveUnusedAccountFolders(accounts, (mail_ / "missing").string()));
}

TEST_F(RemoveFoldersTest, AMailFolderThatIsALinkIsLeftAlone)
{
    const fs::path real = fs::path(folder_.Path()) / "real";
    fs::create_directories(real / "victim");
    const fs::path linked = fs::path(folder_.Path()) / "Mail" / "Outbox";
    fs::create_directory_symlink(real, linked);
    // With no accounts every folder inside counts as unused, so following the link would delete
    // "victim". The answer is still true: leaving a link alone is not an interruption.
    EXPECT_TRUE(RemoveUnusedAccountFolders({}, linked.string()));
    EXPECT_TRUE(fs::exists(real / "victim"));
}

TEST_F(RemoveFoldersTest, AStopRequestEndsTheScan)
{
    fs::create_directories(mail_ / "a");
    fs::create_directories(mail_ / "b");
    SetServerStopRequested(true);
    // False means that the scan was broken off. Both folders are unused, so a scan that ignored
    // the request would remove them both.
    EXPECT_FALSE(RemoveUnusedAccountFolders({}, mail_.string()));
    // It stopped after the first entry, whichever that was.
    EXPECT_GE(fs::exists(mail_ / "a") + fs::exists(mail_ / "b"), 1);
}

}  // namespace
