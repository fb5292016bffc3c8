// The click-tracking page shown on its own, over a link store in a scratch folder and a
// scripted tracking service on loopback.
#include "Quillora/gui/clicktracking/LinkTrackerView.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/clicktracking/LinkEditorDialog.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "tests/Platform/HttpScriptServer.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;
using LinkTracker::CLink;
using namespace http_test;

namespace {

using Query = std::vector<std::pair<std::string, std::string>>;

// Reads in binary mode, so two results are equal only when the file is unchanged byte for byte. A
// file that cannot be opened gives an empty string.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The constructor takes no remote id, so it is set afterwards. An empty remoteId makes a link that
// the service has not registered yet; it is then sent without an "i" parameter and costs one
// request instead of two.
CLink Link(const std::string& name, const std::string& url, const std::string& remoteId, int clicks) {
  CLink link(name, url, 0, clicks);
  link.SetRemoteId(remoteId);
  return link;
}

// A command as the program runs one: what it throws ends in the error box.
void RunAsCommand(const std::function<void()>& command) {
  try {
    command();
  } catch (...) {
    // Takes no argument, so it has to run inside the handler, while the exception is still the
    // current one.
    ReportCurrentException();
  }
}

// Gives each test its own store folder, top-level frame and scripted server. SetUp only names the
// store file and does not create it, so a test that skips WriteStore starts from a missing file
// and expects an empty list.
class LinkTrackerViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder = gui_test::TempRoot() / "links";
    fs::create_directories(m_folder);
    m_store = m_folder / "LinkTracker.dat";
    m_frame = new wxFrame(nullptr, wxID_ANY, "Quillora", wxPoint(0, 0), wxSize(560, 300));
    m_frame->SetSizer(new wxBoxSizer(wxVERTICAL));
    m_frame->Show();
  }
  void TearDown() override {
    // Whatever opened the wait dialog must have closed it again, also when a synchronisation ended
    // in an exception.
    EXPECT_EQ(GetWaitDialogState().nesting, 0);
    // Destroy only queues the frame for deletion. The pump that follows lets it and its child
    // views go before their folder is removed.
    m_frame->Destroy();
    gui_test::Pump(20);
    fs::remove_all(m_folder);
  }
  // Replaces the whole store file. Call it before MakeView, because the view gets only the path
  // and shows what the file holds by then.
  void WriteStore(const std::vector<CLink>& links) {
    LinkTracker::CLinkCollection collection;
    for (const CLink& link : links) collection.Add(link);
    collection.Save(m_store.string());
  }
  // The view over the store, asking the service at script.
  CLinkTrackerView* MakeView(const std::string& script) {
    // The frame owns the view as its child, so no test deletes it. A second call in one test puts
    // another view below the first.
    auto* view = new CLinkTrackerView(m_frame, m_store.string(), script);
    m_frame->GetSizer()->Add(view, 1, wxEXPAND);
    m_frame->Layout();
    gui_test::Pump(20);
    return view;
  }
  static std::vector<std::string> Rows(const CLinkTrackerView* view) {
    std::vector<std::string> rows;
    const CListCtrlEx* list = view->GetList();
    for (long row = 0; row < list->GetItemCount(); ++row)
      rows.push_back(ToUtf8(list->GetItemText(row, 0)) + "|" + ToUtf8(list->GetItemText(row, 1)) + "|" +
                     ToUtf8(list->GetItemText(row, 2)));
    return rows;
  }
  // Clears the old selection first, so exactly the given rows end up selected; an empty list
  // selects nothing.
  static void Select(CLinkTrackerView* view, std::initializer_list<long> rows) {
    view->GetList()->DeselectAll();
    for (long row : rows) view->GetList()->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  // Sends the event synchronously: when this returns, the handler and any modal dialog it opened
  // are finished. The id and event object are the list's own, so handlers bound to the list match.
  // The event changes no selection, so tests call Select first.
  static void SendListEvent(CLinkTrackerView* view, wxEventType type, long row, int key = 0) {
    wxListEvent event(type, view->GetList()->GetId());
    event.SetEventObject(view->GetList());
    event.SetIndex(row);
    event.SetKeyCode(key);
    view->GetList()->GetEventHandler()->ProcessEvent(event);
  }

  fs::path m_folder;
  fs::path m_store;
  wxFrame* m_frame = nullptr;
  CScriptedHttpServer m_server;
};

TEST_F(LinkTrackerViewTest, NewAddsTheLinkSavesItAndSynchronises) {
  // The blanks around the id in the reply are deliberate: the stored id must come out as "abc9".
  CLinkTrackerView* view = MakeView(m_server.Sequence({"OK  abc9 "}, "/track.php"));
  EXPECT_TRUE(Rows(view).empty());
  EXPECT_EQ(ToUtf8(view->GetList()->GetEmptyText()),
            "Click the 'New' toolbar button to create a click-through tracking link.");
  gui_test::SaveScreenshot(m_frame, "click-tracking-empty");

  // Typed without a scheme, and with characters that mean something in a query. Unless the address
  // is escaped as a whole, "&y=2" would arrive as a second parameter and "#part" would not arrive
  // at all.
  const std::string typed = "shop.example.com/a b?x=1&y=2#part";
  wxTEST_DIALOG(RunAsCommand([&] { view->OnCommand(ID_LINK_NEW); }),
                gui_test::ExpectModal<CLinkEditorDialog>([&](CLinkEditorDialog& dialog) {
                  dialog.GetNameBox()->SetValue("Spring sale");
                  dialog.GetUrlBox()->SetValue(ToWxString(typed));
                  gui_test::Click(dialog.FindWindow(wxID_OK));
                  return dialog.GetReturnCode();
                }));

  EXPECT_EQ(Rows(view), (std::vector<std::string>{"Spring sale|http://" + typed + "|0"}));
  EXPECT_EQ(view->GetList()->GetSelectedItemCount(), 0);  // a synchronisation drops the selection
  const auto requests = m_server.Requests();
  // Registering a new link takes one request; its clicks are not asked for in the same run. The
  // assertion is fatal because the next line indexes the list.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].query, (Query{{"u", "http://" + typed}}));
  LinkTracker::CLinkCollection stored;
  // Read back from the file, not from the view, so this shows that the store was saved after the
  // service had given the id.
  stored.Load(m_store.string());
  ASSERT_EQ(stored.GetCount(), 1u);
  EXPECT_EQ(stored.GetLink(0).GetRemoteId(), "abc9");
  EXPECT_EQ(stored.GetLink(0).GetUrl(), "http://" + typed);
}

TEST_F(LinkTrackerViewTest, EditByDoubleClickUpdatesAndCounts) {
  WriteStore({Link("Shop", "http://shop.example.com/", "r1", 2), Link("News", "http://news.example/", "r2", 5)});
  // Each registered link takes two replies, one to the update and one with the count: "OK" and "OK
  // 11" for r1, then "OK" and "OK 6" for r2.
  CLinkTrackerView* view = MakeView(m_server.Sequence({"OK", "OK 11", "OK", "OK 6"}, "/track.php"));
  EXPECT_EQ(Rows(view), (std::vector<std::string>{"Shop|http://shop.example.com/|2", "News|http://news.example/|5"}));
  Select(view, {1});
  wxTEST_DIALOG(RunAsCommand([&] { SendListEvent(view, wxEVT_LIST_ITEM_ACTIVATED, 1); }),
                gui_test::ExpectModal<CLinkEditorDialog>([&](CLinkEditorDialog& dialog) {
                  EXPECT_EQ(ToUtf8(dialog.GetNameBox()->GetValue()), "News");
                  EXPECT_EQ(ToUtf8(dialog.GetUrlBox()->GetValue()), "news.example/");
                  dialog.GetUrlBox()->SetValue("https://news.example/today");
                  gui_test::Click(dialog.FindWindow(wxID_OK));
                  return dialog.GetReturnCode();
                }));
  EXPECT_EQ(Rows(view),
            (std::vector<std::string>{"Shop|http://shop.example.com/|11", "News|https://news.example/today|6"}));
  const auto requests = m_server.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // Index 2 is the update of the second link, after the two requests for the first. The remote id
  // goes along as "i", so the service changes that link instead of adding one. Query is a vector,
  // so the order of the parameters counts too.
  EXPECT_EQ(requests[2].query, (Query{{"u", "https://news.example/today"}, {"i", "r2"}}));
  gui_test::SaveScreenshot(m_frame, "click-tracking-view");
}

TEST_F(LinkTrackerViewTest, DeleteOrBackspaceRemovesALinkWithoutARequest) {
  WriteStore({Link("a", "http://a.example/", "r1", 1), Link("b", "http://b.example/", "r2", 2),
              Link("c", "http://c.example/", "", 0)});
  CLinkTrackerView* view = MakeView(m_server.Reply(200, "OK 1", "/track.php"));
  struct Case {
    long row;
    int key;
    std::vector<std::string> left;
  };
  // The cases build on each other. Row 1 of a, b, c is b; row 1 of the remaining a, c is c; row 0
  // is then a, which leaves the list empty. Link c has no remote id and goes the same way.
  const Case cases[] = {{1, WXK_DELETE, {"a|http://a.example/|1", "c|http://c.example/|0"}},
                        {1, WXK_BACK, {"a|http://a.example/|1"}},
                        {0, WXK_NUMPAD_DELETE, {}}};
  for (const Case& c : cases) {
    Select(view, {c.row});
    SendListEvent(view, wxEVT_LIST_KEY_DOWN, c.row, c.key);
    EXPECT_EQ(Rows(view), c.left);
    // Loaded anew after each key, because a deletion must reach the file at once and not wait for
    // a synchronisation.
    LinkTracker::CLinkCollection stored;
    stored.Load(m_store.string());
    EXPECT_EQ(stored.GetCount(), c.left.size());
  }
  // Another key with a selection changes nothing.
  WriteStore({Link("a", "http://a.example/", "r1", 1)});
  // A new view is needed to show the rewritten store; the first one has run empty and stays in the
  // frame until TearDown.
  CLinkTrackerView* again = MakeView(m_server.Reply(200, "OK 1", "/track.php"));
  Select(again, {0});
  SendListEvent(again, wxEVT_LIST_KEY_DOWN, 0, 'X');
  EXPECT_EQ(Rows(again).size(), 1u);
  EXPECT_TRUE(m_server.Requests().empty());
}

TEST_F(LinkTrackerViewTest, AFailedSynchronisationShowsTheReplyAndKeepsListAndFile) {
  WriteStore({Link("a", "http://a.example/", "r1", 1), Link("b", "http://b.example/", "", 0)});
  const std::string before = ReadAll(m_store);
  // Link a succeeds and is given 40 clicks, then registering b is refused. The 40 must be dropped
  // as well: list and file change only when the whole run succeeds.
  CLinkTrackerView* view = MakeView(m_server.Sequence({"OK", "OK 40", "Link limit reached"}, "/track.php"));
  const auto rows = Rows(view);
  wxTEST_DIALOG(RunAsCommand([&] { view->OnCommand(ID_LINK_SYNCHRONIZE); }),
                gui_test::ExpectMessageBox(wxID_OK, [](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()), "Link limit reached");
                }));
  EXPECT_EQ(Rows(view), rows);
  EXPECT_EQ(ReadAll(m_store), before);
  // Two requests for a and one for b, where the run stops.
  EXPECT_EQ(m_server.Requests().size(), 3u);
}

TEST_F(LinkTrackerViewTest, CommandsFollowTheSelectionAndColumnsTheWidth) {
  WriteStore({Link("a", "http://a.example/", "r1", 1), Link("b", "http://b.example/", "r2", 2)});
  // No reply is scripted, since this test only asks which commands are enabled and sends none.
  CLinkTrackerView* view = MakeView(m_server.Base() + "/track.php");
  struct Case {
    std::initializer_list<long> selected;
    bool del, edit;
  };
  // Delete works on one or more rows, Edit on exactly one.
  const Case cases[] = {{{}, false, false}, {{1}, true, true}, {{0, 1}, true, false}};
  for (const Case& c : cases) {
    Select(view, c.selected);
    EXPECT_TRUE(view->IsCommandEnabled(ID_LINK_NEW));
    EXPECT_TRUE(view->IsCommandEnabled(ID_LINK_SYNCHRONIZE));
    EXPECT_EQ(view->IsCommandEnabled(ID_LINK_DELETE), c.del);
    EXPECT_EQ(view->IsCommandEnabled(ID_LINK_EDIT), c.edit);
    EXPECT_FALSE(view->IsCommandEnabled(32780));  // Options is not the page's
  }
  for (int width : {560, 420, 150}) {
    m_frame->SetClientSize(width, 300);
    m_frame->Layout();
    gui_test::Pump(20);
    const int client = view->GetList()->GetClientSize().x;
    EXPECT_EQ(view->GetList()->GetColumnWidth(0), 100);
    // The outer columns take 100 and 50 pixels and 10 stay free, so a client width of 410 leaves
    // 250 for the address. At 160 or less the column gets 0, never a negative width.
    EXPECT_EQ(view->GetList()->GetColumnWidth(1), client > 160 ? client - 160 : 0) << width;
    EXPECT_EQ(view->GetList()->GetColumnWidth(2), 50);
  }
}

}  // namespace
