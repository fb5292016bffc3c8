// The message composer: embedding the pictures an edited HTML document refers to,
// writing them out again, files, priority and the checks before sending.
#include "Quillora/Shared/Mime/MimeMessageComposer.h"

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/Shared/Mime/MimeTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <regex>

namespace {

// Each piece passes its length to the string constructor, because the literals hold zero bytes and
// a plain C string would end at the first one. The lengths 33, 24 and 12 make 69 bytes; changing a
// literal means changing its number too.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\x01\0\0\0\x01\x08\x02\0\0\0\x90wS\xde", 33) +
                         std::string("\0\0\0\x0cIDATx\x9c\x63\xf8\xcf\xc0\0\0\x03\x01\x01\0\xc9\xfe\x92\xef", 24) +
                         std::string("\0\0\0\0IEND\xae\x42\x60\x82", 12);

// Returns the ids in document order, duplicates included. Only a double-quoted src attribute
// matches, so an href that became a cid: address is not counted here, and callers can index the
// result by picture.
std::vector<std::string> CidSources(const std::string &html)
{
    std::vector<std::string> found;
    // The regex needs a name of its own: the iterators refer to it for as long as the loop runs.
    const std::regex cid("src=\"cid:([^\"]+)\"");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), cid); it != std::sregex_iterator(); ++it)
        found.push_back((*it)[1]);
    return found;
}

// Turns a thrown CVekException into its message, so a test can compare the wording. When nothing
// is thrown the result is empty, which fails any comparison with a non-empty text; other exception
// types pass through.
std::string ThrownText(const std::function<void()> &action)
{
    try {
        action();
    } catch (const CVekException &e) {
        return e.GetMessage();
    }
    return "";
}

// The starting recipient "!" is the form of a mailing-list recipient that names no list, so an
// untouched composer does not pass validation. The body is a whole HTML document around one blank,
// yet it counts as empty.
TEST(Composer, ANewComposerIsAnEmptyHtmlMessageToNoAutoresponder)
{
    CMimeMessageComposer composer;
    EXPECT_EQ(composer.GetFrom(), "");
    EXPECT_EQ(composer.GetMessage().GetTo(), "!");
    EXPECT_EQ(composer.GetBody(), MakeHtmlDocument(" "));
    EXPECT_TRUE(composer.IsHtml());
    EXPECT_TRUE(composer.IsBodyEmpty());
    // White space alone inside the body element does not make a body: a line end, a blank and a
    // tab still count as empty, while a single letter in a paragraph does not.
    composer.SetHtml("<html><body>\n \t</body></html>", "");
    EXPECT_TRUE(composer.IsBodyEmpty());
    composer.SetHtml("<html><body><p>x</p></body></html>", "");
    EXPECT_FALSE(composer.IsBodyEmpty());
}

TEST(Composer, SetHtmlEmbedsLocalPicturesAndLeavesOtherAddresses)
{
    TempFolder folder;
    std::filesystem::create_directories(folder.File("pics"));
    WriteBytes(folder.File("pics/rel.png"), kPng);
    WriteBytes(folder.File("abs.gif"), "GIF89a-bytes");
    // The bytes are no real JPEG, so the image/jpeg expected below has to come from the extension.
    // The file without an extension is the opposite case: its type can only come from its content.
    WriteBytes(folder.File("url file.jpg"), "JPEG-bytes");
    WriteBytes(folder.File("noext"), kPng);
    WriteBytes(folder.File("style.css"), "p { color: red }");
    const std::string html = "<html><head><link rel=\"stylesheet\" href=\"style.css\"></head><body>"
                             "<img src=\"pics/rel.png\">"
                             "<img src=\"" + folder.File("abs.gif") + "\">"
                             "<img src=\"file://" + folder.File("url%20file.jpg") + "\">"
                             "<img src=\"" + folder.File("noext") + "\">"
                             "<img src=\"http://example.com/web.png\">"
                             "<img src=\"cid:already\">"
                             "<img src=\"data:image/png;base64,AAAA\">"
                             "<img src=\"\">"
                             "</body></html>";
    CMimeMessageComposer composer;
    composer.SetHtml(html, folder.File(""));
    const std::string body = composer.GetBody();
    const std::vector<std::string> ids = CidSources(body);
    ASSERT_EQ(ids.size(), 5u) << body; // four pictures and the kept "cid:already"
    EXPECT_EQ(ids[4], "already");
    // In the order of the img elements, so types[i] belongs to ids[i]. The fifth id has no entry,
    // since "cid:already" was in the text before and no part was made for it.
    const char *types[] = {"image/png", "image/gif", "image/jpeg", "image/png"};
    for (size_t i = 0; i < 4; ++i) {
        const CMimeEntityPtr part = composer.GetMessage().FindEmbeddedPart(ids[i]);
        ASSERT_FALSE(part.IsEmpty()) << ids[i];
        EXPECT_EQ(part->GetContentType() + "/" + part->GetContentSubtype(), types[i]);
    }
    EXPECT_NE(body.find("src=\"http://example.com/web.png\""), std::string::npos);
    EXPECT_NE(body.find("src=\"data:image/png;base64,AAAA\""), std::string::npos);
    EXPECT_NE(body.find("src=\"\""), std::string::npos);
    EXPECT_EQ(body.find("style.css"), std::string::npos); // the style sheet became a cid: too
    // rfind with position 0 only matches at the start, so this checks how the tree begins: the
    // related container lies outside and holds the alternative, with the embedded files following.
    const std::string tree = DumpTree(composer.GetMessage().GetRoot());
    EXPECT_EQ(tree.rfind("related multipart/related\n  alternative multipart/alternative\n", 0), 0u) << tree;
}

// Embedding is all or nothing for the text: the first picture here is fine and the second fails,
// and the composer must still show the body it had before the call.
TEST(Composer, APictureOfNoKnownTypeStopsWithItsAddress)
{
    TempFolder folder;
    WriteBytes(folder.File("a.png"), kPng);
    WriteBytes(folder.File("notes.xyz"), "plain words, no picture");
    CMimeMessageComposer composer;
    composer.SetHtml("<p>before</p>", "");
    const std::string text = ThrownText([&] {
        composer.SetHtml("<img src=\"a.png\"><img src=\"notes.xyz\">", folder.File(""));
    });
    // The message begins with the address as the HTML has it, not with the full path, so that the
    // user can find the element. Only the beginning is compared.
    EXPECT_EQ(text.rfind("notes.xyz\n\nMimeMessageComposer(850) : An internal error has occurred.", 0), 0u) << text;
    EXPECT_NE(composer.GetBody().find("before"), std::string::npos); // the text was not replaced
    // A file that does not exist stops the call with the same exception type as a file of unknown
    // type.
    EXPECT_THROW(composer.SetHtml("<img src=\"gone.png\">", folder.File("")), CVekException);
}

TEST(Composer, ExportAndSetAgainRoundTripInAnAwkwardFolder)
{
    TempFolder folder;
    const std::string base = folder.File("my pics #1 100% caf\xC3\xA9");
    std::filesystem::create_directories(base + "/a");
    std::filesystem::create_directories(base + "/b");
    // Two different pictures with the same file name.
    WriteBytes(base + "/a/pic.png", kPng);
    // The added bytes make the second picture differ from the first, so that a mix-up of the two
    // equal file names shows when the bytes are compared.
    WriteBytes(base + "/b/pic.png", kPng + "second");
    CMimeMessageComposer composer;
    composer.SetHtml("<p>Hi<img src=\"a/pic.png\"><img src=\"b/pic.png\"><img src=\"cid:dangling\"></p>", base);

    const std::string exportFolder = base + "/export";
    const std::string exported = composer.ExportHtml(exportFolder);
    EXPECT_EQ(ReadBytes(exportFolder + "/pic.png"), kPng);
    EXPECT_EQ(ReadBytes(exportFolder + "/pic-2.png"), kPng + "second");
    // No part has this id, so the export has no file to point to and leaves the address alone.
    EXPECT_NE(exported.find("src=\"cid:dangling\""), std::string::npos);
    EXPECT_NE(exported.find("file://"), std::string::npos);
    EXPECT_NE(exported.find("caf%C3%A9"), std::string::npos);

    CMimeMessageComposer again;
    // The base folder can be empty because the exported addresses are absolute. The three ids
    // found afterwards are the two pictures and the dangling one.
    again.SetHtml(exported, "");
    const std::vector<std::string> ids = CidSources(again.GetBody());
    ASSERT_EQ(ids.size(), 3u);
    const std::string check = folder.File("check");
    again.GetMessage().FindEmbeddedPart(ids[0])->SaveContentToFile(check);
    EXPECT_EQ(ReadBytes(check), kPng);
    again.GetMessage().FindEmbeddedPart(ids[1])->SaveContentToFile(check);
    EXPECT_EQ(ReadBytes(check), kPng + "second");
}

// File names come from the message being exported, so the export may use only their last
// component. "../../outside.png" is written as "outside.png", and "..", which leaves no usable
// name, becomes "picture".
TEST(Composer, ExportedNamesStayInsideTheFolder)
{
    TempFolder folder;
    CMimeMessageComposer composer;
    composer.GetMessage().Parse("From: a@example.com\nContent-Type: multipart/related; boundary=\"r\"\n\n"
                                "--r\nContent-Type: text/html\n\n<img src=\"cid:p1\"><img src=\"cid:p2\">\n"
                                "--r\nContent-Type: image/png\nContent-ID: <p1>\n"
                                "Content-Disposition: inline; filename=\"../../outside.png\"\n"
                                "Content-Transfer-Encoding: base64\n\nQUJD\n"
                                "--r\nContent-Type: image/png\nContent-ID: <p2>\n"
                                "Content-Disposition: inline; filename=\"..\"\n"
                                "Content-Transfer-Encoding: base64\n\nREVG\n--r--\n");
    // Two levels deep on purpose: "../../outside.png" taken literally from here would land in the
    // temporary folder itself, which is where the check below looks. The export creates the
    // missing folders.
    const std::string target = folder.File("deep/er");
    composer.ExportHtml(target);
    EXPECT_EQ(ReadBytes(target + "/outside.png"), "ABC");
    EXPECT_EQ(ReadBytes(target + "/picture"), "DEF");
    EXPECT_FALSE(std::filesystem::exists(folder.File("outside.png")));
    // Exactly two entries, so nothing else was written and neither picture replaced the other.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target), std::filesystem::directory_iterator()), 2);
}

// Follows one composer through its file formats. The steps build on each other: the plain text
// loaded later replaces the HTML page, and the conversions then work on that text.
TEST(Composer, HtmlPlainTextAndMessageFiles)
{
    TempFolder folder;
    WriteBytes(folder.File("pic.png"), kPng);
    WriteBytes(folder.File("page.html"), "<html><body><p>Page</p><img src=\"pic.png\"></body></html>");
    CMimeMessageComposer composer;
    // No base folder is passed, so "pic.png" is found beside the page that names it.
    composer.LoadHtmlFile(folder.File("page.html"));
    EXPECT_EQ(CidSources(composer.GetBody()).size(), 1u);
    // Creates the missing "out" folder and puts the pictures in a folder named after the page,
    // "saved.html" giving "saved_files".
    composer.SaveHtmlFile(folder.File("out/saved.html"));
    EXPECT_EQ(ReadBytes(folder.File("out/saved_files/pic.png")), kPng);
    EXPECT_NE(ReadBytes(folder.File("out/saved.html")).find("file://"), std::string::npos);

    composer.SetFrom("me@example.com");
    composer.SetSubject("Saved");
    composer.Save(folder.File("m.eml"));
    CMimeMessageComposer loaded;
    loaded.Load(folder.File("m.eml"));
    EXPECT_EQ(loaded.GetSubject(), "Saved");
    EXPECT_EQ(ThrownText([&] { loaded.Load(folder.File("missing.eml")); }), "Error loading the message");
    // Unlike saving as HTML, saving a message does not create missing folders. Load and Save
    // report failure by an exception with a fixed text rather than by a return value.
    EXPECT_EQ(ThrownText([&] { loaded.Save(folder.File("no/such/dir/m.eml")); }), "Error saving the message");

    WriteBytes(folder.File("t.txt"), "line one\r\nline <two>\r\n");
    composer.LoadPlainTextFile(folder.File("t.txt"));
    EXPECT_FALSE(composer.IsHtml());
    // The conversion must escape the text's own angle brackets, or "<two>" would be read as an
    // element and vanish. Saving as plain text undoes the escape.
    composer.ConvertToHtml();
    EXPECT_TRUE(composer.IsHtml());
    EXPECT_NE(composer.GetBody().find("line &lt;two&gt;"), std::string::npos);
    composer.SavePlainTextFile(folder.File("back.txt"));
    EXPECT_NE(ReadBytes(folder.File("back.txt")).find("line <two>"), std::string::npos);
    EXPECT_TRUE(composer.ConvertToPlainText());
    EXPECT_FALSE(composer.IsHtml());
}

TEST(Composer, Priority)
{
    CMimeMessageComposer composer;
    EXPECT_EQ(composer.GetPriority(), 3);
    composer.SetPriority(1);
    EXPECT_EQ(composer.GetPriority(), 1);
    composer.SetPriority(5);
    EXPECT_EQ(composer.GetPriority(), 5);
    // A value other than 1 or 5 is still written to the X-Priority field, but 2 reads back as the
    // normal priority 3.
    composer.SetPriority(2);
    EXPECT_EQ(composer.GetPriority(), 3);
    EXPECT_EQ(composer.GetMessage().GetHeader("X-Priority"), "2");
}

TEST(Composer, ValidateCollectsWarningsThenTheRecipientsErrors)
{
    CMimeMessageComposer composer;
    composer.SetCC("ok@example.com");
    const auto result = composer.Validate();
    // The missing sender gives only a warning. The second entry is an error and comes from the
    // recipient, still the "!" of a new composer; the valid CC adds nothing.
    ASSERT_EQ(result.GetEntries().size(), 2u);
    EXPECT_FALSE(result.GetEntries()[0].isError);
    EXPECT_EQ(result.GetEntries()[0].text,
              "The From text box may not be empty. This may cause the SMTP server to reject the message. ");
    EXPECT_TRUE(result.GetEntries()[1].isError);

    // A sender with a merge field is accepted although "<x>" is no full address. With the
    // recipient valid as well, the malformed CC is the single entry left.
    composer.SetFrom("$(List-Name) <x>");
    composer.SetCC("not an address");
    composer.SetRecipient(CMimeMessageComposer::RecipientEmailAddressList("a@example.com"));
    const auto second = composer.Validate();
    ASSERT_EQ(second.GetEntries().size(), 1u);
    EXPECT_EQ(second.GetEntries()[0].text, "The contents of the CC text box appear to be badly formed. ");
}

TEST(Recipients, FromToTexts)
{
    using Composer = CMimeMessageComposer;
    // One row gives the To text, the recipient type expected for it, what is displayed, whether it
    // can be edited, the text written back and the number of validation entries. List names may
    // come in single quotes but go back in double quotes, each followed by a blank; an unquoted
    // name is dropped.
    struct Case
    {
        const char *to;
        const char *kind;
        const char *display;
        bool editable;
        const char *header;
        size_t problems;
    };
    const Case cases[] = {
        {"  %  ", "predefined", "", false, "%", 0},
        {"%Follow-ups", "predefined", "Follow-ups", false, "%Follow-ups", 0},
        {"? \"News\" 'Sales'", "lists", "Inbox (as test message).", false, "?\"News\" \"Sales\" ", 0},
        {"!\"News\"", "lists", "Prospects database(s).", false, "!\"News\" ", 0},
        {"!", "lists", "Click the \"To\" button to select recipients of this message...", false, "!", 1},
        {"! News", "lists", "Click the \"To\" button to select recipients of this message...", false, "!", 1},
        {"   ", "addresses", "   ", true, "   ", 1},
        {"$(Email)", "addresses", "$(Email)", true, "$(Email)", 0},
        {"nobody", "addresses", "nobody", true, "nobody", 1},
        {"a@example.com, b@example.com", "addresses", "a@example.com, b@example.com", true,
         "a@example.com, b@example.com", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.to);
        const std::unique_ptr<Composer::Recipient> recipient(Composer::CreateRecipient(c.to));
        // The casts tell the types apart; "addresses" stands for a recipient that is neither of
        // the other two.
        const std::string kind = dynamic_cast<Composer::RecipientPredefined *>(recipient.get())    ? "predefined"
                                 : dynamic_cast<Composer::RecipientMailingLists *>(recipient.get()) ? "lists"
                                                                                                    : "addresses";
        EXPECT_EQ(kind, c.kind);
        EXPECT_EQ(recipient->GetDisplayText(), c.display);
        EXPECT_EQ(recipient->IsEditable(), c.editable);
        EXPECT_EQ(recipient->GetToHeader(), c.header);
        EXPECT_EQ(recipient->Validate().GetEntries().size(), c.problems);
    }
    // A name holding a double quote does not come back unchanged.
    const Composer::RecipientMailingLists quoted({"say \"x\""}, false);
    const std::unique_ptr<Composer::Recipient> back(Composer::CreateRecipient(quoted.GetToHeader()));
    const auto *lists = dynamic_cast<Composer::RecipientMailingLists *>(back.get());
    ASSERT_NE(lists, nullptr);
    // Either a different number of lists or a different name satisfies this. The count is tested
    // first, so GetListName(0) is called only when there is a list.
    EXPECT_FALSE(lists->GetListCount() == 1 && lists->GetListName(0) == "say \"x\"");
}

// Entries are shown one at a time in the order they were added. An OK to a warning goes on to the
// next entry, while an error ends the run with false even though the handler answers OK.
TEST(Recipients, ConfirmStopsAtTheFirstErrorOrCancel)
{
    std::vector<std::pair<std::string, uint32_t>> shown;
    int answer = Platform::IDOK;
    Platform::SetMessageBoxHandler([&](const Platform::MessageBoxRequest &request) {
        shown.emplace_back(request.text, request.style);
        return answer;
    });
    CMimeMessageComposer::ValidationResult result;
    result.AddWarning("careful");
    result.AddError("stop");
    result.AddWarning("never shown");
    EXPECT_FALSE(result.Confirm(nullptr));
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].second, Platform::MB_OKCANCEL | Platform::MB_ICONEXCLAMATION);
    EXPECT_EQ(shown[1].first, "stop");
    EXPECT_EQ(shown[1].second, Platform::MB_ICONERROR);

    shown.clear();
    answer = Platform::IDCANCEL;
    CMimeMessageComposer::ValidationResult warnings;
    warnings.AddWarning("one");
    warnings.AddWarning("two");
    EXPECT_FALSE(warnings.Confirm(nullptr));
    EXPECT_EQ(shown.size(), 1u);
    // With nothing to show, Confirm succeeds without asking; the handler would still answer Cancel
    // here.
    EXPECT_TRUE(CMimeMessageComposer::ValidationResult().Confirm(nullptr));
    // The handler refers to local variables of this test, so it must be removed before they go out
    // of scope.
    Platform::SetMessageBoxHandler(nullptr);
}

} // namespace
