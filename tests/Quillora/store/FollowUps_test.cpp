// Follow-up series: new rows, saving the series in place with its message files, a save
// that fails part-way, copying, and identifiers that are no GUID text.
#include "Quillora/store/FollowUps.h"

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/MailingList.h"
#include "Quillora/store/StoreServices.h"
#include "StoreTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace {

// Only names ending in .fum are kept, so the table file and whatever lies beside it stay out of
// the comparisons. Being a set, the result compares equal whatever order the folder was listed in.
std::set<std::string> MessageFiles(const std::string& folder)
{
    std::set<std::string> names = FilesIn(folder);
    std::erase_if(names, [](const std::string& name) { return !name.ends_with(".fum"); });
    return names;
}

// The subject is derived from the name so that Names() can check, row by row, that an item still
// has its own message and not that of a neighbour.
CFollowUpItem Item(const std::string& name, int hours)
{
    CFollowUpItem item;
    item.SetName(name);
    item.SetIntervalHours(hours);
    item.GetMessage().SetSubject("Subject of " + name);
    return item;
}

// Fails the nth message-file save after it is armed.
int g_savesBeforeFailure = -1;
// Steps with another name pass uncounted, and a negative counter lets everything through.
void FailMessageSave(const char* step)
{
    if (std::string(step) != "message file save" || g_savesBeforeFailure < 0)
        return;
    // The old value is compared and then lowered. Armed with 2, matching calls see 2, 1 and 0: two
    // pass and the third throws. That leaves -1, so the hook has disarmed itself.
    if (g_savesBeforeFailure-- == 0)
        ThrowVekException("injected failure", 28);
}

class FollowUpsTest : public ::testing::Test {
protected:
    // The hook outlives the test object, so a test that ends early must not leave it on for the
    // next one.
    void TearDown() override { SetStoreFaultHook(nullptr); }

    void SaveThree()
    {
        CFollowUpsInMem series(table_);
        for (const char* name : {"one", "two", "three"})
            series.push_back(Item(name, 24));
        series.Save();
    }

    // Loads into a series of its own, so the names come from the stored rows and message files and
    // not from a series the calling test still holds and may have changed.
    std::vector<std::string> Names()
    {
        CFollowUpsInMem series(table_);
        series.Load();
        std::vector<std::string> names;
        for (const CFollowUpItem& item : series) {
            EXPECT_EQ(item.GetMessage().GetSubject(), "Subject of " + item.GetName());
            names.push_back(item.GetName());
        }
        return names;
    }

    // Must stay above table_: the table's path is built from it, and since members are destroyed
    // in reverse order the table goes before the folder does.
    CTestFolder folder_;
    CFollowUps table_{folder_ / "7.FLU", false};
};

TEST_F(FollowUpsTest, NewRowHasAFreshGuidAndNoMessageFile)
{
    CFollowUpRecord row = table_.GetAt(table_.Add());
    EXPECT_TRUE(IsGuidText(row.GetIdentifier()));
    EXPECT_NE(row.GetIdentifier(), table_.GetAt(table_.Add()).GetIdentifier());
    EXPECT_EQ(row.GetInterval(), 0);
    EXPECT_EQ(row.GetMessageFilePath(), folder_ / ("7.FLU." + row.GetIdentifier() + ".fum"));
    EXPECT_FALSE(FileExists(row.GetMessageFilePath()));
    // A row without a message file yields an empty message here, not an error.
    EXPECT_EQ(row.GetMessageTemplate()->GetSubject(), "");

    // An item saved into the row names the file by its own identifier.
    const CFollowUpItem item = Item("saved", 12);
    // The row's fresh identifier is replaced by the item's, so the message file name changes with
    // it.
    item.SaveTo(row);
    EXPECT_EQ(row.GetIdentifier(), item.GetIdentifier());
    EXPECT_EQ(row.GetMessageTemplate()->GetSubject(), "Subject of saved");
}

TEST_F(FollowUpsTest, DeletingTheMiddleItemKeepsTheOthersIdentifiersAndFiles)
{
    SaveThree();
    CFollowUpsInMem series(table_);
    series.Load();
    const std::string first = series[0].GetIdentifier();
    const std::string third = series[2].GetIdentifier();
    series.erase(series.begin() + 1);
    series.Save();

    EXPECT_EQ(table_.GetCount(), 2);
    EXPECT_EQ(table_.GetAt(0).GetIdentifier(), first);
    EXPECT_EQ(table_.GetAt(1).GetIdentifier(), third);
    EXPECT_EQ(MessageFiles(folder_.Path()),
              (std::set<std::string>{"7.FLU." + first + ".fum", "7.FLU." + third + ".fum"}));
    EXPECT_EQ(Names(), (std::vector<std::string>{"one", "three"}));
}

TEST_F(FollowUpsTest, AMessageFileThatCannotBeCreatedIsAnError)
{
    // The template answers false alone; storing a message must not pass that by.
    const std::string path = folder_ / "missing/7.FLU.x.fum";
    // The folder "missing" was never made, so the file cannot be created.
    CMessageTemplate stored(path, false);
    CMimeMessage message;
    message.SetSubject("Lost");
    stored.Parse(message.ToString());
    EXPECT_FALSE(stored.Save());
    try {
        StoreMessageInTemplate(message, stored);
        FAIL() << "no error";
    } catch (const CVekException& e) {
        EXPECT_NE(e.GetMessage().find(path), std::string::npos) << e.GetMessage();
    }
}

TEST_F(FollowUpsTest, AFailureInTheMiddleOfASaveKeepsTheOldSeries)
{
    SaveThree();
    const std::set<std::string> filesBefore = MessageFiles(folder_.Path());
    CFollowUpsInMem series(table_);
    series.Load();
    series.erase(series.begin());
    // Erasing "one" leaves two, three; inserting at index 1 gives two, new, three; "newer" then
    // goes last. The save thus mixes kept, moved and new items.
    series.insert(series.begin() + 1, Item("new", 48));
    series.push_back(Item("newer", 72));
    g_savesBeforeFailure = 2;  // the second item's file is written, the third fails
    SetStoreFaultHook(&FailMessageSave);
    EXPECT_THROW(series.Save(), CVekException);
    SetStoreFaultHook(nullptr);

    EXPECT_EQ(Names(), (std::vector<std::string>{"one", "two", "three"}));
    // The file already written for "new" has to be gone again, and the file of the erased "one"
    // still there.
    EXPECT_EQ(MessageFiles(folder_.Path()), filesBefore);

    // The same save goes through once nothing fails.
    series.Save();
    EXPECT_EQ(Names(), (std::vector<std::string>{"two", "new", "three", "newer"}));
    EXPECT_EQ(MessageFiles(folder_.Path()).size(), 4u);
}

TEST_F(FollowUpsTest, LoadingSkipsDeletedRows)
{
    CFollowUpsInMem series(table_);
    for (const char* name : {"r1", "r2", "r3", "r4", "r5"})
        series.push_back(Item(name, 1));
    series.Save();
    // The qualified call runs CSSRecord's own Delete, whatever CFollowUpRecord does in its place.
    // Rows do not move up: r4 is still at index 3 after r2 at index 1 is deleted.
    table_.GetAt(1).CSSRecord::Delete();
    table_.GetAt(3).CSSRecord::Delete();
    EXPECT_EQ(Names(), (std::vector<std::string>{"r1", "r3", "r5"}));
}

TEST_F(FollowUpsTest, CopyFromGivesNewIdentifiersWithTheSameContent)
{
    SaveThree();
    table_.Delete(1);
    CTestFolder other;
    CFollowUps copy(other / "9.FLU", false);
    // A row already in the target must not survive the copy: the size of 2 below counts just "one"
    // and "three".
    copy.Add();
    copy.CopyFrom(table_);
    CFollowUpsInMem copied(copy);
    copied.Load();
    ASSERT_EQ(copied.size(), 2u);
    EXPECT_EQ(copied[1].GetName(), "three");
    EXPECT_EQ(copied[1].GetIntervalHours(), 24);
    EXPECT_EQ(copied[1].GetMessage().GetSubject(), "Subject of three");
    // "three" is row 2 in the source, where deleted "two" still takes row 1, but item 1 in the
    // copy.
    EXPECT_NE(copied[1].GetIdentifier(), table_.GetAt(2).GetIdentifier());
    EXPECT_EQ(MessageFiles(other.Path()).size(), 2u);
}

TEST_F(FollowUpsTest, AnIdentifierThatIsNoGuidNeverNamesAFile)
{
    // A file outside the folder that a damaged row would name.
    const std::string outside = folder_ / "victim.fum";
    WriteFileBytes(outside, {'x'});
    CFollowUpRecord row = table_.GetAt(table_.Add());
    // Put into the usual name pattern, this would give "7.FLU./../victim.fum". The path must come
    // back empty instead, saving must throw, and deleting the row must leave the victim file
    // alone.
    row.SetIdentifier("/../victim");
    EXPECT_EQ(row.GetMessageFilePath(), "");
    EXPECT_THROW(row.GetMessageTemplate()->Save(), CVekException);
    row.Delete();
    EXPECT_TRUE(FileExists(outside));

    CFollowUpRecord damaged = table_.GetAt(table_.Add());
    damaged.SetIdentifier("..");
    CFollowUpItem item;
    // Loading gives the item a proper GUID in place of the bad text, so a later save can name a
    // file.
    item.LoadFrom(damaged);
    EXPECT_TRUE(IsGuidText(item.GetIdentifier()));
}

}  // namespace
