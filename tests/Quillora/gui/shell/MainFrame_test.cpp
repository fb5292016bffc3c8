#include "Quillora/gui/shell/MainFrame.h"

#include <gtest/gtest.h>
#include <map>
#include <thread>

#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/statusbr.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>
#include <wx/uiaction.h>
#include <wx/weakref.h>

#include "Platform/StatusSink.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "Quillora/gui/autoresponder/ListGeneralProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/MailListView.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/shell/LogView.h"
#include "Quillora/gui/shell/WaitDlg.h"
#include "Quillora/gui/tools/LiveUpdateNotice.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/StopRequest.h"
#include "tests/Platform/HttpScriptServer.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = new CMainFrame;
    frame_->PlaceAndShow();
    gui_test::Pump(30);
  }
  void TearDown() override {
    if (frame_.get() != nullptr) frame_->Destroy();
    gui_test::Pump(30);
    SetExitRequested(false);
    ResumeProcessing();
  }
  std::string Pane(int pane) { return ToUtf8(frame_->GetStatusBar()->GetStatusText(pane)); }
  bool ToolEnabled(int command) {
    frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
    return frame_->GetToolBar()->GetToolEnabled(StandardWindowId(command));
  }

  wxWeakRef<CMainFrame> frame_;
};

TEST_F(MainFrameTest, ServerCommandsFollowTheWorkersStatus) {
  if (GetMailingLists().GetCount() == 0) CreateAutoresponderFromSetup(false, GetMailingLists());
  frame_->ReloadAutoresponders();
  struct Case {
    int code;
    bool start, stop, sendReceive;
  };
  const Case cases[] = {{10, true, false, false}, {7, false, true, true}, {1, false, true, false},
                        {12, false, true, false}, {9, true, false, false}, {7, false, true, true}};
  // Before any post the server counts as stopped.
  EXPECT_TRUE(ToolEnabled(ID_SERVER_START));
  EXPECT_FALSE(ToolEnabled(ID_SERVER_STOP));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    frame_->OnServerStatus(c.code, 0);
    EXPECT_EQ(ToolEnabled(ID_SERVER_START), c.start);
    EXPECT_EQ(ToolEnabled(ID_SERVER_STOP), c.stop);
    EXPECT_EQ(ToolEnabled(ID_SEND_RECEIVE), c.sendReceive);
  }
}

TEST_F(MainFrameTest, PostsFromOtherThreadsReachTheStatusBarInOrder) {
  Platform::RegisterStatusSink(frame_->GetStatusSink());
  std::thread worker([] {
    for (int code : {1, 2, 11, 11, 3, 4}) Platform::PostStatus(code, 0);
    Platform::PostStatus(12, 3);
    Platform::PostStatus(6, 0);
  });
  worker.join();
  const std::string summary = "Mail processing complete.   Received: 2.   Removed from server: 0.   Sent: 3.";
  ASSERT_TRUE(gui_test::WaitFor([&] { return Pane(CMainFrame::kSummaryPane) == summary; }));
  EXPECT_EQ(Pane(CMainFrame::kStatePane), " ");
  gui_test::SaveScreenshot(frame_, "main-window-summary");
  // The summary gives way to "Ready" some seconds later.
  EXPECT_TRUE(gui_test::WaitFor([&] { return Pane(CMainFrame::kSummaryPane) == "Ready"; }, 60000));
  Platform::RegisterStatusSink(nullptr);
}

// The pointer resting on a tool button shows that command's status text in the summary
// pane, and the pane's own text comes back when it leaves: also the summary of a pass
// that ended meanwhile (the button was disabled and enabled again under the pointer).
TEST_F(MainFrameTest, AToolButtonShowsItsStatusTextWhileThePointerRestsOnIt) {
  if (GetMailingLists().GetCount() == 0) CreateAutoresponderFromSetup(false, GetMailingLists());
  frame_->ReloadAutoresponders();
  frame_->OnServerStatus(7, 0);
  for (int command : {ID_NEW_ITEM, ID_OPTIONS}) frame_->SetCommandAction(command, [] {});
  frame_->UpdateWindowUI(wxUPDATE_UI_RECURSE);
  frame_->Raise();
  wxToolBar* bar = frame_->GetToolBar();
  wxUIActionSimulator pointer;
  // The pointer moved along the bar's middle line until the pane shows the text: the bar
  // tells no button's place.
  const auto restOnButtonOf = [&](const std::string& text) {
    const int y = bar->GetClientSize().y / 2;
    for (int x = 2; x < bar->GetClientSize().x; x += 6) {
      pointer.MouseMove(bar->ClientToScreen(wxPoint(x, y)));
      gui_test::Pump(15);
      if (Pane(CMainFrame::kSummaryPane) == text) return true;
    }
    return false;
  };
  const wxPoint away = frame_->GetStatusBar()->GetScreenRect().GetBottomRight() - wxPoint(5, 5);
  pointer.MouseMove(away);
  gui_test::Pump(100);
  frame_->SetStatusText("Ready", CMainFrame::kSummaryPane);
  for (const char* text : {"New", "Stop the server", "Edit advanced properties", "Receive, process and send messages now"}) {
    SCOPED_TRACE(text);
    EXPECT_TRUE(restOnButtonOf(text));
    pointer.MouseMove(away);
    EXPECT_TRUE(gui_test::WaitFor([&] { return Pane(CMainFrame::kSummaryPane) == "Ready"; }, 10000));
  }

  ASSERT_TRUE(restOnButtonOf("Receive, process and send messages now"));
  for (int code : {1, 2, 3, 4, 6, 7}) {
    frame_->OnServerStatus(code, 0);
    gui_test::Pump(50);
  }
  pointer.MouseMove(away);
  EXPECT_TRUE(gui_test::WaitFor([&] { return Pane(CMainFrame::kSummaryPane).rfind("Mail processing complete.", 0) == 0; },
                                10000))
      << Pane(CMainFrame::kSummaryPane);
}

// A pass that ended with errors says so in the summary pane, whichever step failed, and
// where the details are, before its counts: at the window's first size that much is shown
// whole, whatever the pane cuts of the counts (they stay in the pane's tip).
TEST_F(MainFrameTest, AFailedPassSaysSoAndWhereToLookInTheSummaryPane) {
  for (int code : {1, 2, 11, 3, 14, 5, 4, 8}) frame_->OnServerStatus(code, 0);
  const std::string said = "Error occurred while processing mail. See the Events view for details.";
  EXPECT_EQ(Pane(CMainFrame::kSummaryPane), said + "   Received: 1.   Removed from server: 0.   Sent: 0.");
  wxStatusBar* bar = frame_->GetStatusBar();
  wxRect pane;
  ASSERT_TRUE(bar->GetFieldRect(CMainFrame::kSummaryPane, pane));
  EXPECT_GE(pane.width - 2 * 2, bar->GetTextExtent(ToWxString(said + "   ...")).x) << pane.width;
  gui_test::SaveScreenshot(frame_, "main-window-failed-pass");
}

// Every state text is shown whole: the bar cuts a text short (with "...") when it does
// not fit between the pane's margins, and the last pane also gives up the size grip.
TEST_F(MainFrameTest, EveryStateTextFitsItsPane) {
  wxStatusBar* bar = frame_->GetStatusBar();
  for (int code : {1, 2, 3, 4, 5, 9, 10, 14}) {
    frame_->OnServerStatus(code, 0);
    const wxString text = bar->GetStatusText(CMainFrame::kStatePane);
    wxRect pane;
    ASSERT_TRUE(bar->GetFieldRect(CMainFrame::kStatePane, pane));
    const int grip = bar->GetClientSize().y - 2;
    const int margins = 2 * 2;
    EXPECT_GE(pane.width - margins - grip, bar->GetTextExtent(text).x) << ToUtf8(text);
  }
  gui_test::SaveScreenshot(frame_, "main-window-state-pane");
}

TEST_F(MainFrameTest, ClosingAsksAndNoKeepsEverythingRunning) {
  const std::string shortQuestion = "Are you sure you want to shut down Quillora?\n\nNote: All mail processing will stop.";
  {
    wxTEST_DIALOG(frame_->Close(false), gui_test::ExpectMessageBox(wxID_NO, [&](wxMessageDialog& box) {
                    EXPECT_EQ(ToUtf8(box.GetMessage()), shortQuestion);
                    EXPECT_TRUE(box.GetMessageDialogStyle() & wxICON_QUESTION);
                  }));
  }
  gui_test::Pump(30);
  ASSERT_NE(frame_.get(), nullptr);
  EXPECT_FALSE(IsExitRequested());

  frame_->SetEditorCounter([] { return 2; });
  wxTEST_DIALOG(frame_->Close(false), gui_test::ExpectMessageBox(wxID_YES, [&](wxMessageDialog& box) {
                  EXPECT_EQ(ToUtf8(box.GetMessage()),
                            shortQuestion + "\n\nYou have open message editor window(s).");
                }));
  gui_test::Pump(30);
  EXPECT_EQ(frame_.get(), nullptr);
  EXPECT_TRUE(IsExitRequested());  // the worker is asked to end
}

TEST_F(MainFrameTest, ACloseThatCannotBeRefusedAsksNothing) {
  frame_->Close(true);  // the fall-back hook fails the test on any box
  gui_test::Pump(30);
  EXPECT_EQ(frame_.get(), nullptr);
  EXPECT_TRUE(IsExitRequested());
}

TEST_F(MainFrameTest, AWaitDisablesEveryTopLevelWindow) {
  InstallWaitDialog();
  auto* other = new wxFrame(nullptr, wxID_ANY, "Another window");
  other->Show();
  {
    CWaitScope wait;
    wait.Show("Repairing the database", nullptr, 3);
    EXPECT_FALSE(frame_->IsEnabled());
    EXPECT_FALSE(other->IsEnabled());
    EXPECT_TRUE(GetWaitDlg()->IsEnabled());
    EXPECT_FALSE(frame_->IsCommandEnabled(ID_APP_EXIT));
  }
  EXPECT_TRUE(frame_->IsEnabled());
  EXPECT_TRUE(other->IsEnabled());
  other->Destroy();
  UninstallWaitDialog();
}

TEST_F(MainFrameTest, SuppliedWindowsStayDisabledUntilTheirActionIsSet) {
  int runs = 0;
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_OPTIONS));
  frame_->RunCommand(ID_OPTIONS);
  frame_->SetCommandAction(ID_OPTIONS, [&] { ++runs; });
  EXPECT_TRUE(ToolEnabled(ID_OPTIONS));
  // The tool bar's button and the accelerator both arrive as the command.
  wxCommandEvent click(wxEVT_MENU, ID_OPTIONS);
  frame_->GetEventHandler()->ProcessEvent(click);
  EXPECT_EQ(runs, 1);

  // New goes through the current view; the events view offers it too, Delete and Edit not.
  frame_->SetCommandAction(ID_NEW_ITEM, [&] { runs += 10; });
  frame_->SwitchView(CMainFrame::kViewEvents);
  EXPECT_TRUE(frame_->IsCommandEnabled(ID_NEW_ITEM));
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_DELETE_ITEM));
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_EDIT_ITEM));
  frame_->RunCommand(ID_NEW_ITEM);
  EXPECT_EQ(runs, 11);
  for (int command : {ID_DATA_ARCHIVE, ID_LOG_WINDOW, ID_HELP}) EXPECT_FALSE(ToolEnabled(command)) << command;
  EXPECT_FALSE(frame_->IsCommandEnabled(ID_COMPOSE));
  gui_test::SaveScreenshot(frame_, "main-window-events");
}

TEST_F(MainFrameTest, APositionIsRestoredOnlyWhenBothCoordinatesAreThere) {
  frame_->Destroy();
  gui_test::Pump(30);
  WriteIntSettingByKey(-32000, kLayoutLeft);
  WriteIntSettingByKey(120, kLayoutTop);
  WriteIntSettingByKey(500, kLayoutWidth);
  WriteIntSettingByKey(300, kLayoutHeight);
  frame_ = new CMainFrame;
  frame_->PlaceAndShow();
  gui_test::Pump(50);
  const wxRect screen = wxDisplay(frame_).GetGeometry();
  const wxRect rect = frame_->GetRect();
  EXPECT_NEAR(rect.x + rect.width / 2, screen.x + screen.width / 2, 2);  // centred, not at top 120
  EXPECT_EQ(rect.width, 500);
}

// The autoresponder list in the main window, worked with the mouse and the keyboard
// through the X server.
class MainFrameListTest : public MainFrameTest {
 protected:
  void SetUp() override {
    CMailingLists& lists = GetMailingLists();
    for (int row = 0; row < lists.GetCount(); ++row) lists.GetAt(row).Delete();
    MainFrameTest::SetUp();
  }
  CMailListView* List() { return frame_->GetListView(); }
  // Autoresponders of these names, shown in the list, nothing selected.
  void Make(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
      CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(false, GetMailingLists()));
      list.SetName(name);
      list.SetComplete(true);
    }
    frame_->ReloadAutoresponders();
    List()->DeselectAll();
    gui_test::Pump(30);
  }
  long Item(const std::string& name) { return List()->FindItem(-1, ToWxString(name)); }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (long item = 0; item < List()->GetItemCount(); ++item) names.push_back(ToUtf8(List()->GetItemText(item)));
    return names;
  }
  // The pointer over the item's label, the list focused (the X server sends the keys to
  // the window under the pointer).
  void PointAt(long item) {
    frame_->Raise();
    wxRect rect;
    ASSERT_TRUE(List()->GetItemRect(item, rect, wxLIST_RECT_LABEL));
    keys_.MouseMove(List()->ClientToScreen(wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)));
    gui_test::Pump(30);
  }
  void Focus() {
    List()->SetFocus();
    ASSERT_TRUE(gui_test::WaitFor([&] {
      const wxWindow* focus = wxWindow::FindFocus();
      return focus == List() || (focus != nullptr && focus->GetParent() == List());
    }));
  }
  void Click(long item) {
    PointAt(item);
    keys_.MouseClick();
    ASSERT_TRUE(gui_test::WaitFor([&] { return List()->GetItemState(item, wxLIST_STATE_SELECTED) != 0; }));
    Focus();
  }
  void Key(int code, int modifiers = wxMOD_NONE) {
    keys_.Char(code, modifiers);
    gui_test::Pump(30);
  }
  // The sheet that opens, answered with Cancel; names: the autoresponder of each sheet.
  gui_test::ExpectModal<CListPropertySheet> Sheet(std::vector<std::string>& names) {
    return gui_test::ExpectModal<CListPropertySheet>([&names](CListPropertySheet& sheet) {
      auto* general = static_cast<CListGeneralProp*>(sheet.FindPage(ListPageKind::kGeneral));
      names.push_back(general != nullptr ? ToUtf8(general->GetNameEdit()->GetValue()) : "?");
      return static_cast<int>(wxID_CANCEL);
    });
  }

  wxUIActionSimulator keys_;
};

TEST_F(MainFrameListTest, ADoubleClickOrEnterOpensTheAutorespondersProperties) {
  Make({"Alpha", "Beta", "Gamma"});
  std::vector<std::string> opened;
  wxTEST_DIALOG((PointAt(Item("Beta")), keys_.MouseDblClick(), gui_test::WaitFor([&] { return !opened.empty(); })),
                Sheet(opened));
  EXPECT_EQ(opened, std::vector<std::string>{"Beta"});

  Click(Item("Gamma"));
  wxTEST_DIALOG((Key(WXK_RETURN), gui_test::WaitFor([&] { return opened.size() == 2; })), Sheet(opened));
  gui_test::Pump(50);  // one sheet for one key
  EXPECT_EQ(opened, (std::vector<std::string>{"Beta", "Gamma"}));
  // The arrows keep their list meaning.
  const long gamma = Item("Gamma");
  const bool down = gamma + 1 < List()->GetItemCount();
  Key(down ? WXK_DOWN : WXK_UP);
  const long next = down ? gamma + 1 : gamma - 1;
  EXPECT_TRUE(gui_test::WaitFor([&] { return List()->GetItemState(next, wxLIST_STATE_SELECTED) != 0; }));
}

TEST_F(MainFrameListTest, DeleteAndBackspaceDeleteTheSelectionAfterTheQuestion) {
  Make({"One", "Two", "Three"});
  const int two = List()->GetItemRow(Item("Two"));
  Click(Item("Two"));
  bool asked = false;
  const auto question = [&](int answer) {
    return gui_test::ExpectMessageBox(answer, [&](wxMessageDialog& box) {
      asked = true;
      EXPECT_EQ(ToUtf8(box.GetMessage()), "Are you sure you want to delete the selection?");
    });
  };
  wxTEST_DIALOG((Key(WXK_BACK), gui_test::WaitFor([&] { return asked; })), question(wxID_NO));
  EXPECT_FALSE(GetMailingLists().GetAt(two).IsDeleted());
  EXPECT_EQ(List()->GetItemCount(), 3);

  asked = false;
  ASSERT_NE(List()->GetItemState(Item("Two"), wxLIST_STATE_SELECTED), 0);  // still selected
  Focus();
  wxTEST_DIALOG((Key(WXK_DELETE), gui_test::WaitFor([&] { return asked; })), question(wxID_YES));
  EXPECT_TRUE(GetMailingLists().GetAt(two).IsDeleted());
  EXPECT_EQ(Item("Two"), -1);
  EXPECT_EQ(List()->GetItemCount(), 2);
}

// The list's own menu, opened by the menu key with nothing selected, and the check marks
// its display items show as it opens.
TEST_F(MainFrameListTest, TheMenuKeysMenuChangesTheDisplayAndMarksIt) {
  Make({"beta", "alpha", "gamma"});
  List()->SetViewType(kDetails);
  List()->SortByName(false);
  // Each time a menu opens, the marks of its own items are noted, then the next keys of
  // the script go. The marks are read once the menu is up: its items are brought up to
  // date after the opening is announced.
  std::vector<std::vector<int>> script;
  size_t stepsDone = 0;
  std::map<int, bool> marks;
  const auto note = [&](wxMenu* menu) {
    for (int command : {ID_VIEW_LARGE_ICONS, ID_VIEW_SMALL_ICONS, ID_VIEW_LIST, ID_VIEW_DETAILS,
                        ID_VIEW_AUTO_ARRANGE, ID_VIEW_BY_NAME, ID_VIEW_BY_DESCRIPTION}) {
      if (wxMenuItem* item = menu->FindChildItem(MenuItemId(command)))
        marks[command] = item->IsChecked() && item->IsEnabled();
    }
    // The items on a selection are marked by whether they can be used.
    for (int command : {ID_EDIT_PROPERTIES, ID_EDIT_DELETE, ID_EDIT_CLONE}) {
      if (wxMenuItem* item = menu->FindChildItem(MenuItemId(command))) marks[command] = item->IsEnabled();
    }
  };
  const auto opened = [&](wxMenuEvent& event) {
    event.Skip();
    wxMenu* menu = event.GetMenu();
    if (menu == nullptr || script.empty()) return;
    const std::vector<int> step = script.front();
    script.erase(script.begin());
    // The menu lives until these keys close it.
    wxTheApp->CallAfter([this, step, menu, &note, &stepsDone] {
      note(menu);
      for (int key : step) keys_.Char(key);
      ++stepsDone;
    });
  };
  List()->Bind(wxEVT_MENU_OPEN, opened);
  const auto run = [&](std::vector<std::vector<int>> keys, std::vector<long> selected = {}) {
    marks.clear();
    const size_t steps = keys.size();
    stepsDone = 0;
    script = std::move(keys);
    PointAt(0);
    Focus();
    List()->DeselectAll();
    for (long item : selected) List()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    Key(WXK_MENU);
    ASSERT_TRUE(gui_test::WaitFor([&] { return stepsDone == steps; }));
    gui_test::Pump(100);
  };
  const std::vector<int> closeBoth = {WXK_ESCAPE, WXK_ESCAPE};

  run({{'v'}, {'l'}});  // View, List
  EXPECT_EQ(List()->GetViewType(), kListMode);
  EXPECT_TRUE(marks[ID_VIEW_DETAILS]);  // as the menu opened
  EXPECT_FALSE(marks[ID_VIEW_LIST]);
  run({{'v'}, closeBoth});
  EXPECT_TRUE(marks[ID_VIEW_LIST]);
  EXPECT_FALSE(marks[ID_VIEW_DETAILS]);

  run({{'i'}, {'n'}});  // Arrange Icons, by Name
  EXPECT_TRUE(List()->IsSortedByName());
  EXPECT_EQ(Names(), (std::vector<std::string>{"alpha", "beta", "gamma"}));
  EXPECT_FALSE(marks[ID_VIEW_BY_NAME]);
  EXPECT_FALSE(marks[ID_VIEW_AUTO_ARRANGE]);  // not in the list mode

  run({{'v'}, {'g'}});  // View, Large Icons
  EXPECT_EQ(List()->GetViewType(), kLargeIcons);
  run({{'i'}, {'a'}});  // Arrange Icons, Auto Arrange: off
  EXPECT_TRUE(marks[ID_VIEW_BY_NAME]);
  EXPECT_TRUE(marks[ID_VIEW_AUTO_ARRANGE]);
  EXPECT_FALSE(List()->IsAutoArrange());
  run({{'i'}, closeBoth});
  EXPECT_FALSE(marks[ID_VIEW_AUTO_ARRANGE]);

  // With two items selected the menu offers Delete; Edit and Clone need one.
  run({{WXK_ESCAPE}}, {0, 1});
  EXPECT_TRUE(marks[ID_EDIT_DELETE]);
  EXPECT_FALSE(marks[ID_EDIT_PROPERTIES]);
  EXPECT_FALSE(marks[ID_EDIT_CLONE]);
  run({{WXK_ESCAPE}}, {1});
  EXPECT_TRUE(marks[ID_EDIT_PROPERTIES]);
  EXPECT_TRUE(marks[ID_EDIT_CLONE]);
  gui_test::SaveScreenshot(frame_, "main-window-large-icons");

  // Alt+V goes on to the next mode, also while the events are shown.
  frame_->SwitchView(CMainFrame::kViewEvents);
  PointAt(0);
  frame_->SetFocus();
  Key('v', wxMOD_ALT);
  EXPECT_TRUE(gui_test::WaitFor([&] { return List()->GetViewType() == kSmallIcons; }));
  List()->Unbind(wxEVT_MENU_OPEN, opened);
}

// A right click opens one menu: the item's (Edit, Delete, Clone) with the item under the
// pointer selected, or, in the empty space, the list's own with nothing selected.
TEST_F(MainFrameListTest, ARightClickOpensOneMenuForWhatIsUnderThePointer) {
  Make({"Alpha", "Beta", "Gamma"});
  List()->SetViewType(kDetails);
  int menus = 0;
  bool itemMenu = false;
  const auto opened = [&](wxMenuEvent& event) {
    event.Skip();
    wxMenu* menu = event.GetMenu();
    if (menu == nullptr || menu->GetParent() != nullptr) return;
    ++menus;
    itemMenu = menu->FindChildItem(MenuItemId(ID_EDIT_PROPERTIES)) != nullptr;
    wxTheApp->CallAfter([this] { keys_.Char(WXK_ESCAPE); });
  };
  List()->Bind(wxEVT_MENU_OPEN, opened);
  const auto rightClick = [&](const wxPoint& where) {
    menus = 0;
    frame_->Raise();
    keys_.MouseMove(List()->ClientToScreen(where));
    gui_test::Pump(30);
    keys_.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(gui_test::WaitFor([&] { return menus >= 1; }));
    gui_test::Pump(300);  // a second menu would have come by now
  };
  List()->SetItemState(Item("Alpha"), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  wxRect beta;
  ASSERT_TRUE(List()->GetItemRect(Item("Beta"), beta, wxLIST_RECT_LABEL));
  rightClick(beta.GetPosition() + wxPoint(beta.width / 2, beta.height / 2));
  EXPECT_EQ(menus, 1);
  EXPECT_TRUE(itemMenu);
  EXPECT_EQ(List()->GetSelectedItems(), std::vector<long>{Item("Beta")});

  const wxSize size = List()->GetClientSize();
  rightClick(wxPoint(size.x / 2, size.y - 10));
  EXPECT_EQ(menus, 1);
  EXPECT_FALSE(itemMenu);
  EXPECT_TRUE(List()->GetSelectedItems().empty());
  List()->Unbind(wxEVT_MENU_OPEN, opened);
}

// With [Execution] LiveUpdate on, the main window asks the update service as it opens and
// shows its news at the next hourly step; with it off, nothing goes out.
TEST(MainFrameLiveUpdate, TheWindowAsksTheServiceOnlyWhenTheSettingIsOn) {
  http_test::CScriptedHttpServer server;
  SetLiveUpdateServiceAddress(server.Reply(200, "Build 99 is out", "/quillora/liveupdate.php"));
  for (const bool on : {false, true}) {
    SCOPED_TRACE(on);
    WriteIntSettingByKey(on ? 1 : 0, kLiveUpdate);
    wxWeakRef<CMainFrame> frame(new CMainFrame);
    frame->PlaceAndShow();
    CLiveUpdateMonitor* monitor = frame->GetLiveUpdateMonitor();
    ASSERT_NE(monitor, nullptr);
    if (on) {
      ASSERT_TRUE(gui_test::WaitFor([&] { return monitor->GetChecker().GetCompletedRequests() == 1; }));
      ASSERT_EQ(server.Requests().size(), 1u);
      EXPECT_EQ(server.Requests()[0].userAgent, "Tovelin Updater");
    }
    // The hour passes.
    monitor->Step();
    gui_test::Pump(30);
    EXPECT_EQ(monitor->GetNotice() != nullptr, on);
    if (on) {
      wxString text = monitor->GetNotice()->GetText()->GetLabelText();
      EXPECT_EQ(text, "Build 99 is out");
      gui_test::SaveScreenshot(monitor->GetNotice(), "main-window-update-notice");
    }
    frame->Destroy();
    gui_test::Pump(30);
    EXPECT_EQ(frame.get(), nullptr);
    if (!on) {
      EXPECT_TRUE(server.Requests().empty());
    }
  }
  WriteIntSettingByKey(0, kLiveUpdate);
  SetLiveUpdateServiceAddress("");
}

}  // namespace
