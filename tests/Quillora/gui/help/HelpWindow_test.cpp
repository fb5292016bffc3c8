// The help pages a request shows, the case-blind look-up, the shipped pages, and the help
// window itself: navigation, its buttons, F1 in a dialog and its remembered place.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>

#include <wx/dialog.h>
#include <wx/filename.h>
#include <wx/webview.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/help/HelpHistory.h"
#include "Quillora/gui/help/HelpTopics.h"
#include "Quillora/gui/help/HelpWindow.h"
#include "Quillora/gui/base/WxText.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;

namespace {

TEST(HelpTopics, RequestsMapToPages) {
  const struct {
    uint32_t helpId;
    std::optional<std::string> page;
  } cases[] = {
      {DialogHelpId(384), "testmailing.htm"},
      {DialogHelpId(107), "listmembers.htm"},
      {DialogHelpId(395), "properties.htm"},
      {DialogHelpId(999), "index.htm"},   // a template without a page of its own
      {DialogHelpId(0), "index.htm"},
      {0x1FFFF, "Index.htm"},             // below the templates' range
      {0x30000, "Index.htm"},             // above it
      {57670, "Index.htm"},
      {DialogHelpId(IDD_HELP_WINDOW), std::nullopt},  // the help window asking about itself
  };
  for (const auto& c : cases) EXPECT_EQ(HelpPageForRequest(c.helpId), c.page) << std::hex << c.helpId;
}

// The heading of a shipped page: what a person sees first when the help opens.
std::string PageHeading(const std::string& page) {
  std::ifstream in(FindHelpPageFile(GetHelpFolder(), page));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::smatch heading;
  return std::regex_search(text, heading, std::regex("<h1>([^<]*)</h1>")) ? heading[1].str() : std::string();
}

// Every window of the program that answers Help or F1, by the template number it asks
// with: the page that opens is the one about that window, not another feature's and not
// the contents (but for About, which has no topic of its own).
TEST(HelpTopics, EveryWindowWithHelpOpensItsOwnTopic) {
  const struct {
    const char* window;
    uint32_t templateNumber;
    const char* page;
    const char* heading;
  } cases[] = {
      {"the main window", 128, "mainframe.htm", "The main window"},
      {"About", 100, "index.htm", "Quillora Help"},
      {"Options: Mail Delivery", 146, "serviceprop.htm", "Mail delivery"},
      {"Options and the wizard: Dial-Up", 165, "connectionprop.htm", "Dial-up connection"},
      {"Options: Other", 169, "generalprop.htm", "Other options"},
      {"Maintenance", 383, "maintenance.htm", "Maintenance"},
      {"Sending Limits", 387, "limits.htm", "Sending limits"},
      {"a sending limit", 388, "limit.htm", "Sending limit"},
      {"the wizard's first step", 234, "setupone.htm", "Setup wizard"},
      {"the wizard's mail servers", 284, "serverpropcompact.htm", "Mail servers"},
      {"the autoresponder's Mail Servers", 335, "serverproplarge.htm", "Mail servers"},
      {"Outgoing Mail Server", 157, "outserversettings.htm", "Outgoing server"},
      {"the autoresponder's General", 148, "listgeneral.htm", "General"},
      {"the autoresponder's Response Message", 277, "listautoreply.htm", "Response message"},
      {"the autoresponder's Prospects", 107, "listmembers.htm", "Prospects"},
      {"the autoresponder's Follow-Up Messages", 278, "listfollowups.htm", "Follow-ups"},
      {"the autoresponder's Opt-In", 285, "listaddlead.htm", "Opt-in"},
      {"the autoresponder's Opt-Out", 276, "listleadremoval.htm", "Opt-out"},
      {"the autoresponder's Advanced", 287, "listadvanced.htm", "Advanced"},
      {"Prospect Properties", 158, "editmember.htm", "Prospect"},
      {"Name Details", 172, "namedetails.htm", "Name details"},
      {"Find Prospect", 171, "findmember.htm", "Find prospect"},
      {"the import's replace question", 161, "replacemember.htm", "Prospect already there"},
      {"a prospect's custom fields", 304, "editmemberfields.htm", "Prospect fields"},
      {"a prospect's custom field", 305, "editmemberfield.htm", "Prospect field"},
      {"Import", 289, "importfrom.htm", "Import from"},
      {"Import From Autoresponder", 154, "importlist.htm", "Import from autoresponders"},
      {"the text import's columns", 307, "importcolumns.htm", "Import columns"},
      {"Column Mapping", 306, "importcolumnsmap.htm", "Column mapping"},
      {"the response's Conditions", 282, "conditions.htm", "Conditions"},
      {"the opt-in's and opt-out's Conditions", 286, "followuplistconditions.htm", "Opt-in and opt-out conditions"},
      {"Subject Words", 155, "subjectwords.htm", "Subject words"},
      {"Body Words", 156, "bodywords.htm", "Body words"},
      {"Addresses", 152, "addresses.htm", "Addresses"},
      {"Forwarded Message Properties", 164, "forwardoptions.htm", "Forward options"},
      {"Message Header Properties", 255, "header.htm", "Header"},
      {"Message Footer Properties", 254, "footer.htm", "Footer"},
      {"Follow Up Properties", 283, "followupoptions.htm", "Follow-up options"},
      {"New", 332, "newitem.htm", "New"},
      {"the Event Viewer", 125, "logdetailswindow.htm", "Event Viewer"},
      {"Backup/Restore", 275, "dataarchive.htm", "Backup and restore"},
      {"a tracked link", 321, "linkproperties.htm", "Link"},
      {"the editor's attachments", 293, "attachments.htm", "Attachments"},
      {"the editor's Insert Table", 395, "properties.htm", "Insert table"},
      {"the editor's message properties", 310, "messageadvanced.htm", "Message properties"},
      {"the editor's Insert Data Field", 328, "insertdatafield.htm", "Insert data field"},
      {"the editor's recipients", 330, "messagerecipientlists.htm", "Recipients"},
      {"the editor's link", 382, "insertlink.htm", "Insert link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    const std::optional<std::string> page = HelpPageForRequest(DialogHelpId(c.templateNumber));
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(*page, c.page);
    EXPECT_EQ(PageHeading(*page), c.heading);
  }
}

TEST(HelpTopics, PagesAreFoundWithoutRegardToCase) {
  const fs::path folder = gui_test::TempRoot() / "case-help";
  fs::create_directories(folder);
  std::ofstream(folder / "Index.htm") << "contents";
  std::ofstream(folder / "Guide.HTM") << "guide";
  fs::create_directory(folder / "sub.htm");  // a folder is no page
  const struct {
    const char* asked;
    fs::path found;
  } cases[] = {
      {"Index.htm", folder / "Index.htm"}, {"index.htm", folder / "Index.htm"},
      {"INDEX.HTM", folder / "Index.htm"}, {"guide.htm", folder / "Guide.HTM"},
      {"missing.htm", folder / "missing.htm"}, {"sub.htm", folder / "sub.htm"},
      {"../x.htm", folder / "Index.htm"},     {"", folder / "Index.htm"},
  };
  for (const auto& c : cases) EXPECT_EQ(FindHelpPageFile(folder.string(), c.asked), c.found.string()) << c.asked;
}

// Every page the table names, and every page a shipped page links to, is in the folder
// beside the program.
TEST(HelpTopics, EveryNamedAndLinkedPageIsShipped) {
  const fs::path folder = GetHelpFolder();
  ASSERT_TRUE(fs::is_regular_file(FindHelpPageFile(folder.string(), "Index.htm"))) << folder;
  std::set<std::string> named{"Index.htm", "guide.htm"};
  for (uint32_t number = 100; number < 400; ++number) named.insert(GetHelpPage(number));
  const std::regex link("href=\"([^\"#]+)\"");
  for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (std::sregex_iterator found(text.begin(), text.end(), link), end; found != end; ++found)
      named.insert((*found)[1].str());
  }
  for (const std::string& page : named)
    EXPECT_TRUE(fs::is_regular_file(FindHelpPageFile(folder.string(), page))) << page;
}

// Pages loaded by the program and by clicks alike are in the history; Back and Forward
// move through it without adding to it, and a new page drops what lay ahead.
TEST(HelpHistory, BackAndForwardMoveThroughTheVisitedPages) {
  CHelpHistory history;
  EXPECT_EQ(history.GoBack(), std::nullopt);
  EXPECT_EQ(history.GoForward(), std::nullopt);
  history.Arrived("a");
  history.Arrived("a");  // a reload
  EXPECT_FALSE(history.CanGoBack());
  history.Arrived("b");
  history.Arrived("c");
  EXPECT_EQ(history.GoBack(), "b");
  history.Arrived("b");  // the browser arrives where Back sent it
  EXPECT_EQ(history.GoBack(), "a");
  history.Arrived("a");
  EXPECT_FALSE(history.CanGoBack());
  EXPECT_EQ(history.GoForward(), "b");
  history.Arrived("b");
  history.Arrived("d");  // a new page: "c" ahead is gone
  EXPECT_FALSE(history.CanGoForward());
  EXPECT_EQ(history.GoBack(), "b");
  history.Arrived("b");
  EXPECT_EQ(history.GoBack(), "a");
  history.Arrived("a");
  EXPECT_EQ(history.GoForward(), "b");
  history.Arrived("b");
  EXPECT_EQ(history.GoForward(), "d");
  EXPECT_EQ(history.Current(), "d");
}

class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { InstallHelpWindow(); }
  void TearDown() override {
    DestroyHelpWindow();
    gui_test::WaitFor([] { return GetHelpWindow() == nullptr; });
    SetHelpRequestHandler({});
  }
  // Waits until the help window shows the page (its file, whatever the letter case).
  static bool Shows(const std::string& page) {
    const wxString wanted = HelpPageAddress(page);
    return gui_test::WaitFor([&] {
      CHelpWindow* window = GetHelpWindow();
      return window != nullptr && !window->GetBrowser()->IsBusy() && window->GetBrowser()->GetCurrentURL() == wanted &&
             ToWxString(window->GetHistory().Current()) == wanted;
    });
  }
  static void Press(int tool) {
    wxCommandEvent event(wxEVT_TOOL, tool);
    GetHelpWindow()->ProcessWindowEvent(event);
  }
};

TEST_F(HelpWindowTest, RequestsShowTheirPagesAndTheButtonsNavigate) {
  RequestHelp(DialogHelpId(384));
  ASSERT_NE(GetHelpWindow(), nullptr);
  ASSERT_TRUE(Shows("testmailing.htm"));
  EXPECT_EQ(GetHelpWindow()->GetTitle(), "Quillora Help");

  Press(ID_HELP_WINDOW_BACK);  // nothing before the first page: nothing happens, no error box
  Press(ID_HELP_WINDOW_FORWARD);
  EXPECT_TRUE(Shows("testmailing.htm"));

  // The help window's own Help asks for nothing.
  RequestHelp(DialogHelpId(IDD_HELP_WINDOW));
  gui_test::Pump(200);
  EXPECT_TRUE(Shows("testmailing.htm"));

  // An unknown template and Contents show the same page.
  RequestHelp(DialogHelpId(999));
  ASSERT_TRUE(Shows("index.htm"));
  const wxString unknown = GetHelpWindow()->GetBrowser()->GetCurrentURL();
  Press(ID_HELP_WINDOW_BACK);
  ASSERT_TRUE(Shows("testmailing.htm"));
  Press(ID_HELP_WINDOW_FORWARD);
  ASSERT_TRUE(Shows("index.htm"));
  Press(ID_HELP_WINDOW_BACK);
  ASSERT_TRUE(Shows("testmailing.htm"));
  Press(ID_HELP_WINDOW_CONTENTS);
  ASSERT_TRUE(Shows("Index.htm"));
  EXPECT_EQ(GetHelpWindow()->GetBrowser()->GetCurrentURL(), unknown);
  gui_test::SaveScreenshot(GetHelpWindow(), "help_window");
}

TEST_F(HelpWindowTest, F1InADialogOpensItsPage) {
  wxDialog* dialog = new wxDialog(nullptr, wxID_ANY, "Test mailing");
  RouteHelpRequests(dialog, [] { return DialogHelpId(384); });
  dialog->Show();
  wxKeyEvent f1(wxEVT_CHAR_HOOK);
  f1.m_keyCode = WXK_F1;
  dialog->ProcessWindowEvent(f1);
  EXPECT_TRUE(Shows("testmailing.htm"));
  dialog->Destroy();
}

TEST_F(HelpWindowTest, ThePlaceIsUsedOnlyWhenAllOfItIsStoredAndIsKeptAtClose) {
  WriteIntSetting(40, "Help Window", "Left");
  WriteIntSetting(-32000, "Help Window", "Top");
  WriteIntSetting(-32000, "Help Window", "Width");
  WriteIntSetting(-32000, "Help Window", "Height");
  ShowHelpPage("Index.htm");
  ASSERT_NE(GetHelpWindow(), nullptr);
  EXPECT_EQ(GetHelpWindow()->GetClientSize(), GetHelpWindow()->ConvertDialogToPixels(wxSize(432, 241)));

  const wxRect chosen(30, 20, 700, 500);
  GetHelpWindow()->SetSize(chosen);
  gui_test::WaitFor([&] { return GetHelpWindow()->GetRect() == chosen; });
  const wxRect place = GetHelpWindow()->GetRect();
  DestroyHelpWindow();  // as the close box does
  ASSERT_TRUE(gui_test::WaitFor([] { return GetHelpWindow() == nullptr; }));
  EXPECT_EQ(ReadIntSetting("Help Window", "Left", 0), place.x);
  EXPECT_EQ(ReadIntSetting("Help Window", "Width", 0), place.width);

  ShowHelpPage("guide.htm");
  ASSERT_NE(GetHelpWindow(), nullptr);
  ASSERT_TRUE(Shows("guide.htm"));
  EXPECT_EQ(GetHelpWindow()->GetRect(), place);
}

}  // namespace
