// The object stream and the link store: the exact layout written, what other writers'
// documents read as, damaged files, and the editing models.
#include "Quillora/gui/linktracker/LinkTracker.h"

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/FileUtilities.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <cstdlib>

using LinkTracker::CLink;
using LinkTracker::CLinkCollection;
using LinkTracker::CLinkCollectionEditor;

namespace {

// Without the environment variable the path is relative to the current folder, so the tests must
// then be run from the root of the source tree.
std::string FixturePath(const std::string &name)
{
    const char *source = std::getenv("QUILLORA_SOURCE_DIR");
    return std::string(source == nullptr ? "." : source) + "/tests/Quillora/gui/linktracker/fixtures/" + name;
}

// Loads into a collection of its own and returns the message of the exception, or an empty string
// when the load succeeds. What the load left in the collection cannot be seen through this helper.
std::string LoadFailureMessage(const std::string &path)
{
    CLinkCollection links;
    try {
        links.Load(path);
    } catch (const CVekException &e) {
        return e.GetMessage();
    }
    return "";
}

TEST(LinkStore, EmptyCollectionIsOneEmptyElementTag)
{
    TempFolder folder;
    CLinkCollection links;
    links.Save(folder.File("LinkTracker.dat"));
    // The bytes are compared exactly: each line ends in two carriage returns and a line feed, and
    // nothing follows the closing root tag.
    EXPECT_EQ(ReadBytes(folder.File("LinkTracker.dat")),
              "<ObjectStreamRoot>\r\r\n<LinkTracker-LinkCollection/>\r\r\n</ObjectStreamRoot>");
    CLinkCollection loaded;
    // Put in first to show that Load replaces what the collection held. If it appended, the count
    // would be 1 after reading an empty list.
    loaded.Add(CLink("stale", "http://x", 0, 0));
    EXPECT_NO_THROW(loaded.Load(folder.File("LinkTracker.dat")));
    EXPECT_EQ(loaded.GetCount(), 0u);
}

TEST(LinkStore, LinksAreWrittenOnePerLineEscapedAndReadBackUnchanged)
{
    TempFolder folder;
    CLinkCollection links;
    // The name holds all five characters that XML escapes in attribute values: both kinds of
    // quote, the ampersand and the two angle brackets.
    CLink first("Say \"hi\" & it's <ok>", "http://example.com/?a=1&b=2", 3, 12);
    first.SetRemoteId("r1");
    links.Add(first);
    // A count of -1 is written and read back as it is, not clamped to 0. This link has no remote
    // id, yet the attribute is still written, empty.
    links.Add(CLink("plain", "http://example.com/", 0, -1));
    links.Save(folder.File("LinkTracker.dat"));
    EXPECT_EQ(ReadBytes(folder.File("LinkTracker.dat")),
              "<ObjectStreamRoot>\r\r\n"
              "<LinkTracker-LinkCollection>\r\r\n"
              "<LinkTracker-Link id=\"Say &quot;hi&quot; &amp; it&apos;s &lt;ok&gt;\" "
              "url=\"http://example.com/?a=1&amp;b=2\" impressions=\"3\" clicks=\"12\" remote-id=\"r1\"/>\r\r\n"
              "<LinkTracker-Link id=\"plain\" url=\"http://example.com/\" impressions=\"0\" clicks=\"-1\" "
              "remote-id=\"\"/>\r\r\n"
              "</LinkTracker-LinkCollection>\r\r\n"
              "</ObjectStreamRoot>");
    CLinkCollection loaded;
    loaded.Load(folder.File("LinkTracker.dat"));
    ASSERT_EQ(loaded.GetCount(), 2u);
    EXPECT_EQ(loaded.GetLink(0).GetName(), first.GetName());
    EXPECT_EQ(loaded.GetLink(0).GetUrl(), first.GetUrl());
    EXPECT_EQ(loaded.GetLink(0).GetRemoteId(), "r1");
    EXPECT_EQ(loaded.GetLink(0).GetImpressions(), 3);
    EXPECT_EQ(loaded.GetLink(0).GetClicks(), 12);
    EXPECT_EQ(loaded.GetLink(1).GetClicks(), -1);
}

TEST(LinkStore, ADocumentOfAnotherWriterReadsTheSame)
{
    CLinkCollection loaded;
    loaded.Load(FixturePath("etree_links.dat"));
    ASSERT_EQ(loaded.GetCount(), 2u);
    EXPECT_EQ(loaded.GetLink(0).GetName(), "Say \"hi\" & it's <ok>");
    EXPECT_EQ(loaded.GetLink(0).GetUrl(), "http://example.com/?a=1&b=2");
    EXPECT_EQ(loaded.GetLink(0).GetClicks(), 12); // "12 " with a trailing blank
    EXPECT_EQ(loaded.GetLink(0).GetRemoteId(), "r1");
    // The name is held as UTF-8, so the accented letter takes two bytes, C3 A9.
    EXPECT_EQ(loaded.GetLink(1).GetName(), "Caf\xC3\xA9");
    EXPECT_EQ(loaded.GetLink(1).GetImpressions(), -4);
}

TEST(LinkStore, FilesThatFailAndFilesThatEndTheListEarly)
{
    TempFolder folder;
    const std::string path = folder.File("LinkTracker.dat");
    const std::string collectionStart = "<ObjectStreamRoot><LinkTracker-LinkCollection>";
    const std::string collectionEnd = "</LinkTracker-LinkCollection></ObjectStreamRoot>";
    const std::string good = "<LinkTracker-Link id=\"a\" url=\"u\" impressions=\"1\" clicks=\"2\" remote-id=\"\"/>";
    // The last field is the number of links left in the collection after the load, which is
    // checked for failed loads as well.
    struct Case
    {
        const char *name;
        std::string text;
        bool loads;
        size_t links;
    };
    // Links are added as they are read, so a bad number in the second leaves the first in place.
    // Text that is not well formed gives none, even after a whole link, because it fails before
    // any link is taken. An unknown element ends the list without an error: of three good links,
    // the two before it count. For the half file, 46 of the 60 characters are the opening tags, so
    // the cut falls inside the first link's tag.
    const Case cases[] = {
        {"missing clicks", collectionStart + "<LinkTracker-Link id=\"a\" url=\"u\" impressions=\"1\"/>" + collectionEnd,
         false, 0},
        {"blank before the number", collectionStart + "<LinkTracker-Link id=\"a\" url=\"u\" impressions=\"1\" "
                                                      "clicks=\" 12\"/>" + collectionEnd,
         false, 0},
        {"number with letters", collectionStart + good + "<LinkTracker-Link impressions=\"1x\" clicks=\"2\"/>" +
                                    collectionEnd,
         false, 1},
        {"another element ends the list", collectionStart + good + good + "<Other/>" + good + collectionEnd, true, 2},
        {"not well formed", collectionStart + good, false, 0},
        {"half a file", (collectionStart + good).substr(0, 60), false, 0},
        {"empty file", "", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(path, c.text);
        CLinkCollection links;
        if (c.loads) {
            EXPECT_NO_THROW(links.Load(path));
        } else {
            // The helper checks the message on its own collection. The second load, with the
            // exception swallowed, is there to see what remains in this one.
            EXPECT_EQ(LoadFailureMessage(path), "Error loading click tracking data");
            try {
                links.Load(path);
            } catch (const CVekException &) {
            }
        }
        EXPECT_EQ(links.GetCount(), c.links);
    }
}

TEST(LinkStore, ALinkWhereTheCollectionShouldStandFailsWithTheTypeMessage)
{
    TempFolder folder;
    WriteBytes(folder.File("LinkTracker.dat"),
               "<ObjectStreamRoot><LinkTracker-Link id=\"a\" url=\"u\" impressions=\"1\" clicks=\"2\"/></ObjectStreamRoot>");
    // The exception carries the same general text for every kind of failure; the exact cause is
    // put into the last-error text.
    EXPECT_EQ(LoadFailureMessage(folder.File("LinkTracker.dat")), "Error loading click tracking data");
    EXPECT_EQ(GetLastErrorText(),
              "Encountered object type doesn't match requested type in CXmlObjectStream::LoadPreCreatedObject().");
    // For Load a missing file is a failure like any other. Only LoadLinkStoreOrEmpty treats it as
    // an empty store.
    EXPECT_EQ(LoadFailureMessage(folder.File("missing.dat")), "Error loading click tracking data");
}

TEST(LinkStore, ADamagedStoreOpensEmptyIsLoggedOnceAndIsNotOverwritten)
{
    TempFolder folder;
    const std::string path = folder.File("LinkTracker.dat");
    EXPECT_EQ(LinkTracker::LoadLinkStoreOrEmpty(path).GetCount(), 0u); // missing: silent
    WriteBytes(path, "<ObjectStreamRoot><LinkTracker-LinkCollection><LinkTr");
    // The size of the event log serves as the witness: it must grow at the first failed load and
    // stay the same at the second one for this path.
    const uint32_t logBefore = GetEventLogSize();
    EXPECT_EQ(LinkTracker::LoadLinkStoreOrEmpty(path).GetCount(), 0u);
    const uint32_t logAfterFirst = GetEventLogSize();
    EXPECT_GT(logAfterFirst, logBefore);
    EXPECT_EQ(LinkTracker::LoadLinkStoreOrEmpty(path).GetCount(), 0u);
    EXPECT_EQ(GetEventLogSize(), logAfterFirst);
    // Opening the store must not write an empty list over the damaged file, or what can still be
    // read in it would be lost.
    EXPECT_EQ(ReadBytes(path), "<ObjectStreamRoot><LinkTracker-LinkCollection><LinkTr");
}

TEST(LinkStore, SaveReplacesTheFileInOneStep)
{
    TempFolder folder;
    const std::string path = folder.File("LinkTracker.dat");
    CLinkCollection links;
    links.Add(CLink("a", "http://a", 0, 0));
    links.Save(path);
    // A symbolic link in the file's place is replaced, not written through.
    std::filesystem::remove(path);
    // The target does not exist. Writing through the link would create it, which is what the next
    // check looks for.
    std::filesystem::create_symlink(folder.File("elsewhere"), path);
    links.Save(path);
    EXPECT_FALSE(std::filesystem::exists(folder.File("elsewhere")));
    // An ordinary file now stands where the link was, so the new content took the place of the
    // name itself.
    EXPECT_FALSE(std::filesystem::is_symlink(path));
    // Save does not create missing folders; it throws.
    EXPECT_THROW(links.Save(folder.File("no/such/folder/LinkTracker.dat")), CVekException);
}

TEST(ObjectStream, LoadObjectCreatesTheRegisteredType)
{
    ObjectStream::CXmlObjectStream2 stream;
    ASSERT_TRUE(stream.LoadFromText("<ObjectStreamRoot><LinkTracker-LinkCollection><LinkTracker-Link id=\"x\" "
                                    "url=\"u\" impressions=\"0\" clicks=\"5\"/></LinkTracker-LinkCollection>"
                                    "</ObjectStreamRoot>"));
    // LoadObject creates the object whose type is registered for the element's name, and the
    // caller owns it, hence the delete below.
    ObjectStream::IStreamableObject *object = nullptr;
    ASSERT_TRUE(stream.LoadObject(&object));
    // Gives null if some other type was created, and the assertion then stops the test before the
    // pointer is used.
    auto *links = dynamic_cast<CLinkCollection *>(object);
    ASSERT_NE(links, nullptr);
    EXPECT_EQ(links->GetLink(0).GetClicks(), 5);
    delete object;
    // Counts the types registered in the whole test program, so registering another streamable
    // type changes this number.
    EXPECT_EQ(ObjectStream::GetRegisteredTypeInfos().size(), 2u);
}

TEST(LinkCollection, SynchronizeStopsAtTheFirstFailureAndVisitsInOrder)
{
    struct Repository : LinkTracker::CLinkTracker::IRemoteRepository
    {
        int calls = 0;
        CLink Synchronize(const CLink &link) override
        {
            // The second call fails, which puts the failure on link "b" with one link before it
            // and one after it.
            if (++calls == 2)
                throw CVekException("service down");
            // Works on a copy, as the link passed in is const. The collection has to store the
            // returned link for the checks below to hold.
            CLink known(link);
            known.SetRemoteId("remote-" + link.GetName());
            known.SetClicks(7);
            return known;
        }
    } repository;
    CLinkCollection links;
    for (const char *name : {"a", "b", "c"})
        links.Add(CLink(name, "http://x", 0, 0));
    EXPECT_THROW(links.Synchronize(repository), CVekException);
    // There is no rollback: the result for "a" is kept although the whole call throws, while "b"
    // stays as it was.
    EXPECT_EQ(links.GetLink(0).GetRemoteId(), "remote-a");
    EXPECT_EQ(links.GetLink(0).GetClicks(), 7);
    EXPECT_EQ(links.GetLink(1).GetRemoteId(), "");

    struct Names : LinkTracker::CLinkTracker::IVariableSetter
    {
        std::string seen;
        void SetVariable(const CLink &link) override { seen += link.GetName(); }
    } names;
    // Returns the number of links handed over. The joined names show that they came in the order
    // of the list.
    EXPECT_EQ(links.SetVariables(names), 3u);
    EXPECT_EQ(names.seen, "abc");
}

TEST(LinkCount, Conversions)
{
    const struct
    {
        const char *text;
        bool ok;
        // White space is accepted after the number but not before it. A plus sign is fine,
        // hexadecimal is not, and 99999999999 is refused because it exceeds the 32-bit maximum of
        // 2147483647.
        int32_t value;
    } cases[] = {{"12", true, 12}, {"12 ", true, 12}, {"-3", true, -3}, {"+7\t", true, 7}, {" 12", false, 0},
                 {"", false, 0},   {"1 2", false, 0}, {"0x10", false, 0}, {"99999999999", false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        int32_t value = 0;
        EXPECT_EQ(LinkTracker::ParseLinkCount(c.text, value), c.ok);
        // The value is compared only after a success; what the output holds after a failure is
        // left open.
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
    }
}

TEST(LinkCollectionEditor, SelectionRules)
{
    CLinkCollectionEditor editor;
    for (const char *name : {"a", "b", "c"})
        editor.Add(CLink(name, "http://x", 0, 0));
    // Adding a link selects it, so after three links the selection stands on the last index, 2.
    EXPECT_EQ(editor.GetSelectedIndex(), 2);
    // With three links the indexes run from 0 to 2. A refused index returns false and leaves the
    // selection where it was.
    EXPECT_FALSE(editor.Select(3));
    EXPECT_FALSE(editor.Select(-2));
    EXPECT_EQ(editor.GetSelectedIndex(), 2);
    editor.DeleteSelected();
    EXPECT_EQ(editor.GetLinks().GetCount(), 2u);
    // Deleting the last of three moves the selection back to the new last link, from 2 to 1.
    EXPECT_EQ(editor.GetSelectedIndex(), 1);
    EXPECT_TRUE(editor.Select(0));
    editor.DeleteSelected();
    // Deleting at the front keeps the index at 0, which now means the next link, "b".
    EXPECT_EQ(editor.GetSelectedIndex(), 0);
    EXPECT_EQ(editor.GetSelected().GetName(), "b");
    editor.DeleteSelected();
    // Once the list is empty, -1 stands for no selection.
    EXPECT_EQ(editor.GetSelectedIndex(), -1);
    editor.DeleteSelected(); // nothing selected: nothing happens
    // With no selection GetSelected still returns a link, one with an empty name, so callers need
    // the index to tell the difference.
    EXPECT_EQ(editor.GetSelected().GetName(), "");
}

TEST(LinkEditor, NamesAndAddressesMustNotBeBlank)
{
    struct View : LinkTracker::CLinkEditor::IView
    {
        // Collects the calls in order, so the comparison below also catches a value sent twice or
        // in another order.
        std::string calls;
        void SetClicks(int32_t) override { calls += "clicks "; }
        void SetImpressions(int32_t) override { calls += "impressions "; }
        void SetName(const std::string &) override { calls += "name "; }
        void SetUrl(const std::string &) override { calls += "url "; }
    } view;
    LinkTracker::CLinkEditor editor(CLink("a", "http://a", 1, 2));
    editor.SetView(&view);
    editor.UpdateView();
    // Exactly one round of calls is expected, so SetView alone sends nothing and the caller has to
    // follow it with UpdateView.
    EXPECT_EQ(view.calls, "name url impressions clicks ");
    // A name made only of blanks and tabs counts as blank, just like an empty one.
    EXPECT_THROW(editor.SetName(" \t"), CVekException);
    EXPECT_THROW(editor.SetUrl(""), CVekException);
    editor.SetName(" b ");
    // Blanks around a real name are kept: the check for blankness does not trim what is stored.
    EXPECT_EQ(editor.GetLink().GetName(), " b ");
    // The refused address has left the old one in place.
    EXPECT_EQ(editor.GetLink().GetUrl(), "http://a");
}

} // namespace
