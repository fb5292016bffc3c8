// The autoresponder table and an autoresponder's files as one unit: the process-wide
// table, lookup by GUID, initialising, deleting and copying every file, the place of the
// rule and follow-up files, and the start-up duty of the store.
#include "Quillora/store/MailingLists.h"

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/RepairListRules.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/StoreStartup.h"
#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

namespace {

// A rule with a subject word, a From address, a parse field and a reply message.
void AddRuleWithFiles(CRules& rules, const std::string& name)
{
    CRule rule;
    rule.SetName(name);
    rule.GetSubjectWords().push_back("join");
    rule.GetFromAddresses().push_back("a@x.org");
    rule.GetParseFields().push_back(CParseField{"Order", 1, "Order (\\d+)", "$1", "", 1});
    rule.GetReplyMessage().SetSubject("Welcome");
    CRuleRecord row = rules.GetAt(rules.AddRuleRecord());
    rule.SaveAllTo(row);
}

void AddFollowUpWithMessage(CFollowUps& table, const std::string& name)
{
    CFollowUpsInMem series(table);
    CFollowUpItem item;
    item.SetName(name);
    item.SetIntervalHours(24);
    item.GetMessage().SetSubject(name);
    series.push_back(item);
    series.Save();
}

class ListFilesTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        SetRepairListRules({});
    }
    CTestFolder folder_;
    CMailingLists lists_{folder_ / "LISTS.CST", false};
};

TEST_F(ListFilesTest, FindByGuidIsExactAndSkipsDeletedRows)
{
    const int first = lists_.Add();
    const int second = lists_.Add();
    const std::string guid = lists_.GetAt(second).GetGuid();
    EXPECT_EQ(lists_.FindByGuid(guid), second);
    EXPECT_EQ(lists_.FindByGuid(ToLowerAscii(guid)), -1);
    lists_.GetAt(second).CSSRecord::Delete();
    EXPECT_EQ(lists_.FindByGuid(guid), -1);
    EXPECT_EQ(lists_.FindByGuid(lists_.GetAt(first).GetGuid()), first);
}

TEST_F(ListFilesTest, InitializeCreatesEveryFileAndRepairsTheRulesLast)
{
    CMailingList list = lists_.GetAt(lists_.Add());
    std::vector<std::string> seenByRepair;
    SetRepairListRules([&](CMailingList& repaired) {
        seenByRepair = {};
        for (const std::string& name : FilesIn(folder_.Path()))
            seenByRepair.push_back(name);
        return repaired.GetId() == 1;
    });
    // An old custom-fields file restored from an archive: one row of version 0x600.
    std::vector<uint8_t> record(1 + 65 + 4097 + 2, 0);
    record[0] = 'N';
    record[1] = 'F';
    WriteFileBytes(folder_ / "1.CFD", record);
    WriteFileBytes(folder_ / "1.CFD.ver", {0x00, 0x06, 0x00, 0x00});
    // An old rules file restored from an archive: one rule of version 0x700 (number 7),
    // every text of it "0" with its terminating zero, in the order of the rule columns.
    std::vector<uint8_t> rule = {'N', 7, 0, 0, 0};
    auto text = [&rule](size_t width, int times = 1) {
        for (int i = 0; i < times; ++i) {
            rule.push_back('0');
            rule.insert(rule.end(), width - 1, 0);
        }
    };
    for (size_t width : {2, 257})
        text(width);
    text(2, 20);
    for (size_t width : {129, 2, 129, 2, 129})
        text(width);
    text(2, 5);
    text(5);
    text(2, 15);
    ASSERT_EQ(rule.size(), 1u + 4 + 43 * 2 + 257 + 3 * 129 + 5);
    WriteFileBytes(folder_ / "1.RUL", rule);
    WriteFileBytes(folder_ / "1.RUL.ver", {0x00, 0x07, 0x00, 0x00});
    list.Initialize();
    // The tables left empty are gone again when released (an empty table file is deleted
    // on close); the names table keeps its row, the old file is upgraded.
    for (const char* name : {"1.MCF", "1.MCF.ver", "1.RUL", "1.CFD"})
        EXPECT_TRUE(FileExists(folder_ / name)) << name;
    for (const char* name : {"1.MBR", "1.ACL", "1.FLU"})
        EXPECT_FALSE(FileExists(folder_ / name)) << name;
    EXPECT_EQ(Hex(ReadFileBytes(folder_ / "1.CFD.ver")), "00 20 00 00");
    // The upgraded rule has the columns of later versions, empty.
    EXPECT_EQ(Hex(ReadFileBytes(folder_ / "1.RUL.ver")), "00 20 00 00");
    EXPECT_EQ(list.GetRules()->GetAt(0).GetRuleId(), 7u);
    EXPECT_EQ(list.GetRules()->GetAt(0).GetSubjectTemplate(), "");
    EXPECT_TRUE(list.GetCustomFields()->GetAt(0).IsFixedValue());
    // The repair ran after the names table had its row.
    EXPECT_NE(std::find(seenByRepair.begin(), seenByRepair.end(), "1.MCF"), seenByRepair.end());
    auto names = list.GetMemberCustomFields();
    EXPECT_EQ(names->GetCount(), 1);
    EXPECT_EQ(names->GetFieldName(63), "Field63");

    // Again: nothing is added to a table that already has its row.
    list.Initialize();
    EXPECT_EQ(list.GetMemberCustomFields()->GetCount(), 1);
}

TEST_F(ListFilesTest, DeleteLeavesNoneOfItsFiles)
{
    CMailingList keep = lists_.GetAt(lists_.Add());
    keep.Initialize();
    keep.GetMembers()->Add("keep@x.org", "");
    const std::set<std::string> before = FilesIn(folder_.Path());

    CMailingList list = lists_.GetAt(lists_.Add());
    list.Initialize();
    {
        auto members = list.GetMembers();
        members->GetAt(members->Add("a@x.org", "A")).SetCustomFieldValue(3, "memo text");
        list.GetCustomFields()->Add();
        CActivityLog log = *list.GetActivityLog();
        log.GetAt(log.Add()).SetAddress("a@x.org");
        list.GetMemberCustomFields()->SetFieldName(0, "Company");
        AddRuleWithFiles(*list.GetRules(), "Subscribe");
        AddFollowUpWithMessage(*list.GetFollowUps(), "Day one");
    }
    EXPECT_TRUE(FileExists(folder_ / "2.MBR.dat1"));
    EXPECT_TRUE(FileExists(folder_ / "2.MBR.IDX"));

    list.Delete();
    EXPECT_EQ(FilesIn(folder_.Path()), before);
    EXPECT_TRUE(list.IsDeleted());
    EXPECT_EQ(lists_.GetCount(), 2);
    EXPECT_EQ(keep.GetMembers()->FindByEmail("keep@x.org"), 0);
}

TEST_F(ListFilesTest, CopyFromCopiesSettingsAndEveryFileButTheLog)
{
    CMailingList source = lists_.GetAt(lists_.Add());
    source.Initialize();
    source.SetName("Source");
    source.SetPop3Login("in");
    source.SetPop3Password("pop secret");
    source.SetSmtpPassword("smtp secret that is long enough to need a reference");
    source.SetString(15, "7");
    source.SetSimple(false);
    source.SetSendWindowFrom("08:30");
    source.SetBounceHandlingOptions(5);
    source.SetMaxMessagesPerConnection(12);
    source.SetString(20, "reserved");
    {
        auto members = source.GetMembers();
        members->Add("a@x.org", "Anna Berg");
        members->GetAt(members->Add("b@x.org", "Bob")).SetCustomFieldValue(10, "ten");
        members->Add("gone@x.org", "");
        members->Delete(2);
        auto fields = source.GetCustomFields();
        fields->GetAt(fields->Add()).SetName("Order");
        auto log = source.GetActivityLog();
        log->Add();
        source.GetMemberCustomFields()->SetFieldName(10, "Colour");
        AddRuleWithFiles(*source.GetRules(), "Subscribe");
        AddFollowUpWithMessage(*source.GetFollowUps(), "Day one");
    }

    CMailingList copy = lists_.GetAt(lists_.Add());
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetName(), "Source");
    EXPECT_EQ(copy.GetPop3Login(), "in");
    EXPECT_EQ(copy.GetPop3Password(), "pop secret");
    EXPECT_EQ(copy.GetSmtpPassword(), "smtp secret that is long enough to need a reference");
    EXPECT_NE(copy.GetString(12), source.GetString(12));  // its own side-file entry
    EXPECT_EQ(copy.GetString(15), "1");
    EXPECT_FALSE(copy.IsSimple());
    EXPECT_EQ(copy.GetSendWindowFrom(), "08:30");
    EXPECT_EQ(copy.GetBounceHandlingOptions(), 5);
    EXPECT_EQ(copy.GetMaxMessagesPerConnection(), 12);
    EXPECT_EQ(copy.GetString(20), "");
    EXPECT_NE(copy.GetGuid(), source.GetGuid());
    EXPECT_NE(copy.GetId(), source.GetId());

    auto members = copy.GetMembers();
    EXPECT_EQ(members->GetCount(), 2);
    EXPECT_EQ(members->GetAt(members->FindByEmail("b@x.org")).GetCustomFieldValue(10), "ten");
    EXPECT_EQ(members->FindByEmail("gone@x.org"), -1);
    EXPECT_EQ(copy.GetCustomFields()->GetAt(0).GetName(), "Order");
    EXPECT_EQ(copy.GetActivityLog()->GetCount(), 0);
    EXPECT_EQ(copy.GetMemberCustomFields()->GetFieldName(10), "Colour");
    {
        auto rules = copy.GetRules();
        ASSERT_EQ(rules->GetCount(), 1);
        CRule rule;
        CRuleRecord row = rules->GetAt(0);
        rule.LoadFrom(row);
        EXPECT_EQ(rule.GetName(), "Subscribe");
        EXPECT_EQ(rule.GetSubjectWords(), CStringArray{"join"});
        EXPECT_EQ(rule.GetReplyMessage().GetSubject(), "Welcome");
        EXPECT_TRUE(FileExists(copy.GetFilePath("RUL") + ".1.rte"));
        CFollowUps followUps = *copy.GetFollowUps();
        CFollowUpsInMem series(followUps);
        series.Load();
        ASSERT_EQ(series.size(), 1u);
        EXPECT_EQ(series[0].GetName(), "Day one");
        EXPECT_EQ(series[0].GetMessage().GetSubject(), "Day one");
        EXPECT_NE(series[0].GetIdentifier(), source.GetFollowUps()->GetAt(0).GetIdentifier());
    }

    // Changing the copy's password leaves the source's alone.
    copy.SetSmtpPassword("another long password that needs a reference too");
    EXPECT_EQ(source.GetSmtpPassword(), "smtp secret that is long enough to need a reference");

    // A connection count out of range in the source stops the copy with its error.
    source.SetString(31, "6000");
    EXPECT_THROW(copy.CopyFrom(source), CVekException);
}

TEST(ProcessWideLists, FirstCallDecidesTheFlag)
{
    CMailingLists& first = GetMailingLists(true);
    CMailingLists& second = GetMailingLists(false);
    EXPECT_EQ(&first, &second);
    EXPECT_TRUE(second.GetTable().IsReadOnly());
    EXPECT_EQ(second.GetTable().GetFilePath(), JoinPath(GetAppDataFolder(), "LISTS.CST"));
}

TEST(StoreStartup, AnUncleanShutDownIsReportedOnce)
{
    WriteIntSetting(1, "Execution", "WasShutDown");
    EXPECT_TRUE(BeginStoreSession());
    EXPECT_EQ(ReadIntSetting("Execution", "WasShutDown", -1), 0);
    // The process ended without writing 1 again.
    EXPECT_FALSE(BeginStoreSession());
    EXPECT_EQ(ReadIntSetting("Execution", "WasShutDown", -1), 0);
}

}  // namespace
