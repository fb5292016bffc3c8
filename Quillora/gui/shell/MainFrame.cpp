// The main window: views, commands, status bar, closing and placement.
#include "Quillora/gui/shell/MainFrame.h"

#include "Quillora/gui/autoresponder/MailListView.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include <wx/accel.h>
#include <wx/artprov.h>
#include <wx/display.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/taskbar.h>
#include <wx/toolbar.h>

#include "Platform/MessageBox.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "Quillora/engine/worker/ProcessFlags.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WindowOnScreen.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/controls/TitleStrip.h"
#include "Quillora/gui/shell/LogView.h"
#include "Quillora/gui/tools/LiveUpdateNotice.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/store/MailingLists.h"

namespace {

constexpr int kShowHidden = 0;
constexpr int kShowNormal = 5;
constexpr int kShowMinimized = 6;
constexpr int kShowMaximized = 3;
constexpr int kMissingPosition = -32000;

// The autoresponder list's display commands: they act on the list whichever view is shown.
constexpr int kListDisplayCommands[] = {ID_VIEW_LARGE_ICONS, ID_VIEW_SMALL_ICONS, ID_VIEW_LIST,
                                        ID_VIEW_DETAILS,     ID_VIEW_AUTO_ARRANGE, ID_VIEW_BY_NAME,
                                        ID_VIEW_BY_DESCRIPTION};

bool IsListDisplayCommand(int command) {
  return std::find(std::begin(kListDisplayCommands), std::end(kListDisplayCommands), command) !=
         std::end(kListDisplayCommands);
}

// The icon asks the frame for its menu each time it is opened, so the items are enabled
// as the commands are at that moment; the toolkit deletes the menu after use.
class TrayIcon : public wxTaskBarIcon {
 public:
  explicit TrayIcon(CMainFrame* frame) : m_frame(frame) {}

 protected:
  wxMenu* CreatePopupMenu() override { return m_frame->CreateTrayMenu(); }

 private:
  CMainFrame* m_frame;
};

}  // namespace

// The autoresponders' view: the list view answers for its commands.
class CMainFrame::ListView : public CMainFrameView {
 public:
  explicit ListView(CMailListView* list) : m_list(list) {}
  bool IsCommandEnabled(int command) override { return m_list->IsCommandEnabled(command); }
  void OnCommand(int command) override { m_list->OnCommand(command); }

 private:
  CMailListView* m_list;
};

// The events view offers New only and does nothing with the others.
class CMainFrame::EventsView : public CMainFrameView {
 public:
  bool IsCommandEnabled(int command) override { return command == ID_NEW_ITEM; }
  void OnCommand(int /*command*/) override {}
};

void CMainFrame::Sink::Post(const Platform::StatusPost& post) noexcept {
  bool wake = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_posts.push_back(post);
    wake = !m_wakePending;
    m_wakePending = true;
  }
  // Only queues an event for the GUI thread; the worker never waits for the window.
  if (wake) m_owner->CallAfter([owner = m_owner] { owner->TakeStatusPosts(); });
}

std::vector<Platform::StatusPost> CMainFrame::Sink::TakeAll() {
  std::lock_guard<std::mutex> guard(m_lock);
  m_wakePending = false;
  std::vector<Platform::StatusPost> taken;
  taken.swap(m_posts);
  return taken;
}

CMainFrame::CMainFrame()
    : wxFrame(nullptr, wxID_ANY, ToWxString(LoadResourceString(AFX_IDS_APP_TITLE)), wxDefaultPosition,
              wxSize(ReadIntSettingByKey(kLayoutWidth), ReadIntSettingByKey(kLayoutHeight))),
      m_readyTimer(this) {
  SetIcon(wxArtProvider::GetIcon(wxART_GO_HOME, wxART_FRAME_ICON));
  auto* outer = new wxSplitterWindow(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxSP_LIVE_UPDATE | wxSP_3DSASH);
  m_navigation = new wxListBox(outer, wxID_ANY);
  for (const char* item : {"Autoresponders", "Events", "Help Contents", "User's Guide"}) m_navigation->Append(item);

  auto* right = new wxPanel(outer);
  m_title = new COutlookTitleCtrl;
  m_title->Create(right, wxID_ANY);
  m_listView = new CMailListView(right);
  m_logView = new CLogView(right, IDC_VIEW_LOG);
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(m_title, 0, wxEXPAND);
  column->Add(m_listView, 1, wxEXPAND);
  column->Add(m_logView, 1, wxEXPAND);
  right->SetSizer(column);
  outer->SetMinimumPaneSize(FromDIP(60));
  outer->SplitVertically(m_navigation, right, FromDIP(130));

  m_listCommands = std::make_unique<ListView>(m_listView);
  m_eventsCommands = std::make_unique<EventsView>();
  m_listView->SetEventHandler(this);

  CreateStatusBar(2);
  SetStatusText(ToWxString(m_display.Summary()), kSummaryPane);
  ShowState();

  BuildCommands();
  ReloadAutoresponders();
  SwitchView(kViewEvents);
  SwitchView(kViewAutoresponders);

  m_navigation->Bind(wxEVT_LISTBOX, [this](wxCommandEvent& event) {
    const int item = event.GetSelection();
    if (item == kViewAutoresponders || item == kViewEvents) {
      SwitchView(item);
    } else {
      RunCommand(item == 2 ? ID_HELP_CONTENTS : ID_USERS_GUIDE);
      m_navigation->SetSelection(m_activeView);
    }
  });
  // The timer tells its owner, the frame.
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (m_display.ShowReady()) SetStatusText(ToWxString(m_display.Summary()), kSummaryPane);
  }, m_readyTimer.GetId());
  Bind(wxEVT_CLOSE_WINDOW, &CMainFrame::OnClose, this);
  Bind(wxEVT_ICONIZE, &CMainFrame::OnIconize, this);
  // The frame's keys (Alt+N and the others) reach it through the focused view: a frame
  // that becomes active with the focus nowhere inside it (after a dialog that opened
  // before anything had the focus) gives it to the current view.
  // It happens at once, so keys already on their way find the view.
  Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    event.Skip();
    wxWindow* focus = FindFocus();
    if (event.GetActive() && (focus == nullptr || wxGetTopLevelParent(focus) != this))
      (m_activeView == kViewEvents ? static_cast<wxWindow*>(m_logView) : m_listView)->SetFocus();
  });

  // Hiding into the notification area only where the desktop shows one: elsewhere a
  // hidden window could not be brought back.
  if (wxTaskBarIcon::IsAvailable()) {
    m_tray = new TrayIcon(this);
    m_tray->SetIcon(wxArtProvider::GetIcon(wxART_GO_HOME, wxART_OTHER, wxSize(16, 16)),
                    ToWxString(LoadResourceString(AFX_IDS_APP_TITLE)) + " ");
    m_tray->Bind(wxEVT_TASKBAR_LEFT_DCLICK, [this](wxTaskBarIconEvent&) { RunCommand(ID_TRAY_OPEN); });
  }

  // Asks at once when the setting is on, and then every hour.
  m_liveUpdate = CreateLiveUpdateMonitor(this);
}

CMainFrame::~CMainFrame() {
  m_liveUpdate.reset();  // its thread ends before the window goes
  m_listView->SetEventHandler(nullptr);
  // No post may reach the sink of a window that is gone.
  Platform::RegisterStatusSink(nullptr);
  if (m_tray != nullptr) {
    m_tray->RemoveIcon();
    delete m_tray;
  }
}

void CMainFrame::BuildCommands() {
  // Each button's status text is what the summary pane shows while the pointer rests on
  // it; the frame gives the pane its own text back when the pointer leaves (and keeps a
  // text written meanwhile, such as the summary of a pass that ended).
  struct Tool {
    int command;
    const char* label;
    wxArtID art;
    const char* status;
  };
  const Tool tools[] = {
      {ID_NEW_ITEM, "&New...", wxART_NEW, "New"},
      {ID_DELETE_ITEM, "&Delete", wxART_DELETE, "Delete the selection"},
      {ID_EDIT_ITEM, "&Edit...", wxART_EDIT, "Edit the selection"},
      {0, nullptr, {}, nullptr},
      {ID_SERVER_START, "&Start", wxART_GO_FORWARD, "Start the server"},
      {ID_SERVER_STOP, "S&top", wxART_CROSS_MARK, "Stop the server"},
      {ID_SEND_RECEIVE, "Send/&Recv", wxART_REDO, "Receive, process and send messages now"},
      {0, nullptr, {}, nullptr},
      {ID_LOG_WINDOW, "Details...", wxART_REPORT_VIEW, "Open the event log in a separate window."},
      {0, nullptr, {}, nullptr},
      {ID_OPTIONS, "&Options...", wxART_EXECUTABLE_FILE, "Edit advanced properties"},
      {ID_DATA_ARCHIVE, "Bac&kup", wxART_FILE_SAVE, "Back up or restore the program's data"},
      {0, nullptr, {}, nullptr},
      {ID_HELP, "&Help", wxART_HELP, "Show Help topic describing this window"},
  };
  // Buttons with pictures and tips: GTK gives every labelled button the width of the
  // widest label, and ten of those do not fit the window's default width.
  wxToolBar* bar = CreateToolBar(wxTB_HORIZONTAL | wxTB_FLAT);
  for (const Tool& tool : tools) {
    if (tool.command == 0) {
      bar->AddSeparator();
      continue;
    }
    const int id = StandardWindowId(tool.command);
    const wxString label = wxString::FromUTF8(tool.label);
    bar->AddTool(id, label, wxArtProvider::GetBitmap(tool.art, wxART_TOOLBAR, wxSize(16, 16)), wxNullBitmap,
                 wxITEM_NORMAL, wxStripMenuCodes(label), wxString::FromUTF8(tool.status));
  }
  bar->Realize();

  const int commands[] = {ID_NEW_ITEM,  ID_DELETE_ITEM,  ID_EDIT_ITEM,   ID_SYNC_TRACKING, ID_COMPOSE,
                          ID_SERVER_START, ID_SERVER_STOP, ID_SEND_RECEIVE, ID_OPTIONS,    ID_APP_ABOUT,
                          ID_APP_EXIT,  ID_HELP,         ID_HELP_CONTENTS, ID_USERS_GUIDE, ID_LOG_WINDOW,
                          ID_DATA_ARCHIVE, ID_TRAY_OPEN,  ID_CYCLE_VIEWS};
  for (int command : commands) {
    const int id = StandardWindowId(command);
    Bind(wxEVT_MENU, [this, command](wxCommandEvent&) { RunCommand(command); }, id);
    Bind(wxEVT_UPDATE_UI, [this, command](wxUpdateUIEvent& event) { event.Enable(IsCommandEnabled(command)); }, id);
  }
  // The autoresponder list's menu sends its items up here (as menu item ids); they are
  // enabled and marked as the menu opens.
  for (int command : {ID_NEW_ITEM, ID_DELETE_ITEM, ID_EDIT_ITEM}) {
    Bind(wxEVT_MENU, [this, command](wxCommandEvent&) { RunCommand(command); }, MenuItemId(command));
    Bind(wxEVT_UPDATE_UI, [this, command](wxUpdateUIEvent& event) { event.Enable(IsCommandEnabled(command)); },
         MenuItemId(command));
  }
  for (int command : kListDisplayCommands) {
    Bind(wxEVT_MENU, [this, command](wxCommandEvent&) { RunCommand(command); }, MenuItemId(command));
    Bind(wxEVT_UPDATE_UI, [this, command](wxUpdateUIEvent& event) {
      event.Enable(IsCommandEnabled(command));
      event.Check(IsCommandChecked(command));
    }, MenuItemId(command));
  }

  struct Key {
    int flags;
    int key;
    int command;
  };
  const Key keys[] = {{wxACCEL_ALT, 'A', ID_APP_ABOUT},    {wxACCEL_ALT, 'U', ID_COMPOSE},
                      {wxACCEL_ALT, 'D', ID_DELETE_ITEM},  {wxACCEL_ALT, 'E', ID_EDIT_ITEM},
                      {wxACCEL_ALT, 'H', ID_HELP},         {wxACCEL_NORMAL, WXK_F1, ID_HELP},
                      {wxACCEL_ALT, 'N', ID_NEW_ITEM},     {wxACCEL_ALT, 'O', ID_OPTIONS},
                      {wxACCEL_ALT, 'R', ID_SEND_RECEIVE}, {wxACCEL_ALT, 'S', ID_SERVER_START},
                      {wxACCEL_ALT, 'T', ID_SERVER_STOP},  {wxACCEL_ALT, 'V', ID_CYCLE_VIEWS},
                      {wxACCEL_ALT, 'K', ID_DATA_ARCHIVE}};
  std::vector<wxAcceleratorEntry> entries;
  for (const Key& key : keys) entries.emplace_back(key.flags, key.key, StandardWindowId(key.command));
  SetAcceleratorTable(wxAcceleratorTable(static_cast<int>(entries.size()), entries.data()));
}

CMainFrameView* CMainFrame::ActiveView() {
  return m_activeView == kViewEvents ? static_cast<CMainFrameView*>(m_eventsCommands.get()) : m_listCommands.get();
}

bool CMainFrame::HaveAutoresponders() { return m_listView->GetItemCount() > 0; }

void CMainFrame::SetCommandAction(int command, std::function<void()> action) { m_actions[command] = std::move(action); }

bool CMainFrame::IsCommandEnabled(int command) {
  if (IsListDisplayCommand(command)) return m_listView->IsCommandEnabled(command);
  const bool supplied = m_actions.count(command) != 0 && m_actions[command];
  switch (command) {
    case ID_NEW_ITEM: return supplied && ActiveView()->IsCommandEnabled(command);
    case ID_DELETE_ITEM:
    case ID_EDIT_ITEM:
    case ID_SYNC_TRACKING: return ActiveView()->IsCommandEnabled(command);
    case ID_COMPOSE: return supplied && HaveAutoresponders();
    case ID_SERVER_START: return m_display.CanStart();
    case ID_SERVER_STOP: return m_display.CanStop();
    case ID_SEND_RECEIVE: return m_display.CanSendReceive(HaveAutoresponders());
    // Not while a modal window of the program is open (it disables the frame).
    case ID_OPTIONS:
    case ID_APP_ABOUT: return supplied && IsEnabled();
    case ID_APP_EXIT: return IsEnabled();
    case ID_TRAY_OPEN:
    case ID_CYCLE_VIEWS: return true;
    default: return supplied;
  }
}

bool CMainFrame::IsCommandChecked(int command) {
  return IsListDisplayCommand(command) && m_listView->IsCommandChecked(command);
}

void CMainFrame::RunCommand(int command) {
  if (!IsCommandEnabled(command)) return;
  if (IsListDisplayCommand(command)) {
    m_listView->OnCommand(command);
    return;
  }
  switch (command) {
    case ID_DELETE_ITEM:
    case ID_EDIT_ITEM:
    case ID_SYNC_TRACKING: ActiveView()->OnCommand(command); return;
    case ID_SERVER_START: ResumeProcessing(); return;
    case ID_SERVER_STOP: StopProcessingAndWait(true); return;
    case ID_SEND_RECEIVE: RequestProcessingNow(0); return;
    case ID_APP_EXIT: Close(false); return;
    case ID_TRAY_OPEN:
      Show();
      Iconize(false);
      Raise();
      return;
    case ID_CYCLE_VIEWS: m_listView->SetViewType(NextViewType(m_listView->GetViewType())); return;
    default:
      if (m_actions[command]) m_actions[command]();
  }
}

wxMenu* CMainFrame::CreateTrayMenu() {
  auto* menu = new wxMenu;
  const std::pair<int, const char*> items[] = {
      {ID_TRAY_OPEN, "Open"}, {ID_OPTIONS, "Options..."}, {ID_APP_ABOUT, "&About..."}, {ID_APP_EXIT, "Exit"}};
  // Menu items take numbers below the command numbers: each item is numbered by its place.
  for (size_t place = 0; place < std::size(items); ++place) {
    const auto& [command, label] = items[place];
    if (command == ID_APP_EXIT) menu->AppendSeparator();
    menu->Append(wxID_HIGHEST + 1 + static_cast<int>(place), wxString::FromUTF8(label))
        ->Enable(IsCommandEnabled(command));
  }
  menu->Bind(wxEVT_MENU, [this, items](wxCommandEvent& event) {
    const int place = event.GetId() - wxID_HIGHEST - 1;
    if (place >= 0 && place < static_cast<int>(std::size(items))) RunCommand(items[place].first);
  });
  return menu;
}

void CMainFrame::OnItemActivate() { ActiveView()->OnCommand(ID_EDIT_ITEM); }

bool CMainFrame::OnKeyDown(int keyCode) {
  switch (keyCode) {
    case WXK_BACK:
    case WXK_DELETE:
    case WXK_NUMPAD_DELETE: ActiveView()->OnCommand(ID_DELETE_ITEM); return true;
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER: ActiveView()->OnCommand(ID_EDIT_ITEM); return true;
    case WXK_MENU:
    case WXK_WINDOWS_MENU: m_listView->ShowContextMenu(wxDefaultPosition); return true;
    default: return false;
  }
}

void CMainFrame::SwitchView(int index) {
  if (index != kViewAutoresponders && index != kViewEvents) return;
  m_activeView = index;
  m_listView->Show(index == kViewAutoresponders);
  m_logView->Show(index == kViewEvents);
  m_title->SetTitle(m_navigation->GetString(static_cast<unsigned>(index)));
  m_navigation->SetSelection(index);
  m_title->GetParent()->Layout();
  ActiveView()->UpdateToolBar();
  UpdateWindowUI(wxUPDATE_UI_RECURSE);
}

void CMainFrame::ReloadAutoresponders() {
  m_listView->Populate();
}

void CMainFrame::AddLogLine(int level, const std::string& message) { m_logView->AddLine(level, message); }

void CMainFrame::TakeStatusPosts() {
  for (const Platform::StatusPost& post : m_sink.TakeAll()) OnServerStatus(post.code, post.value);
}

void CMainFrame::OnServerStatus(int code, intptr_t value) {
  const CServerStatusDisplay::Change change = m_display.Apply(code, value);
  if (change.codeChanged) {
    ActiveView()->UpdateToolBar();
    UpdateWindowUI(wxUPDATE_UI_RECURSE);
  }
  if (change.stateChanged) ShowState();
  if (change.summaryChanged) SetStatusText(ToWxString(m_display.Summary()), kSummaryPane);
  if (change.passEnded) m_readyTimer.StartOnce(kSummaryMilliseconds);
}

void CMainFrame::ShowState() {
  // The state pane is as wide as its text: while it is blank, the summary of a finished
  // pass has the whole bar. The bar draws its size grip over the end of the last pane
  // (a square as high as the bar), so the pane is made that much wider too.
  wxStatusBar* bar = GetStatusBar();
  const wxString state = ToWxString(m_display.State());
  const int grip = bar->HasFlag(wxSTB_SIZEGRIP) ? bar->GetClientSize().y : 0;
  const int widths[] = {-1, bar->GetTextExtent(state).x + FromDIP(24) + grip};
  bar->SetStatusWidths(2, widths);
  SetStatusText(state, kStatePane);
}

void CMainFrame::OnClose(wxCloseEvent& event) {
  if (event.CanVeto()) {
    const int editors = m_editorCount ? m_editorCount() : 0;
    const uint32_t question = editors > 0 ? IDS_CLOSE_QUESTION_EDITORS : IDS_CLOSE_QUESTION;
    // The frame's question, yet above every window of the program: a message editor or
    // the event viewer may lie over the frame, and the question blocks them all.
    if (AppMessageBoxId(this, question, Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_TOPMOST) !=
        Platform::IDYES) {
      event.Veto();
      return;
    }
  }
  RequestWorkerExit();
  SaveLayout();
  Destroy();
}

void CMainFrame::OnIconize(wxIconizeEvent& event) {
  event.Skip();
  if (event.IsIconized() && m_tray != nullptr && ReadIntSettingByKey(kMinimizeToTray) != 0) Hide();
}

void CMainFrame::SaveLayout() {
  if (m_layoutSaved || ReadIntSettingByKey(kSaveLayout) == 0) return;
  m_layoutSaved = true;
  int state = kShowNormal;
  if (IsIconized() || !IsShown()) {
    // A window closed while minimised starts hidden only where the tray can show it again.
    state = m_tray != nullptr ? kShowHidden : kShowNormal;
  } else if (IsMaximized()) {
    state = kShowMaximized;
  }
  WriteIntSettingByKey(state, kLayoutState);
  // The last normal place also of a window closed maximised or minimised.
  const wxRect normal = m_placement.Current();
  if (normal.IsEmpty()) return;  // never placed: the stored place stands
  WriteIntSettingByKey(normal.x, kLayoutLeft);
  WriteIntSettingByKey(normal.y, kLayoutTop);
  WriteIntSettingByKey(normal.width, kLayoutWidth);
  WriteIntSettingByKey(normal.height, kLayoutHeight);
}

void CMainFrame::PlaceAndShow(std::chrono::milliseconds mapLimit) {
  const int left = ReadIntSettingByKey(kLayoutLeft);
  const int top = ReadIntSettingByKey(kLayoutTop);
  wxRect place(wxPoint(left, top), wxSize(ReadIntSettingByKey(kLayoutWidth), ReadIntSettingByKey(kLayoutHeight)));
  // Centred from the stored size: the toolkit's own idea of the size may still be the
  // tiny one the window has for a moment when it is mapped.
  if (left == kMissingPosition || top == kMissingPosition) place = place.CentreIn(wxDisplay(this).GetGeometry());
  SetSize(place.GetSize());
  const int state = ReadIntSettingByKey(kLayoutState);
  if (state == kShowHidden && m_tray != nullptr) {
    Move(place.GetPosition());
    m_placement.Placed(place, false);
    return;
  }
  // The window manager places a new window where it likes and takes a position only from
  // a window it has mapped. So the window shows normally first, then goes to its place
  // (the corner of its frame, as GetPosition reports it, so no run moves it by the frame's
  // title), and only then takes the stored state.
  Show();
  (void)WaitUntilOnScreen(*this, mapLimit);
  // Not asked before the map: the toolkit moves only to a place other than the last one
  // it was given.
  SetSize(place.x, place.y, place.width, place.height, wxSIZE_ALLOW_MINUS_ONE);
  const bool minimized = state == kShowMinimized || state == 2 || state == 7;
  const bool otherState = state == kShowMaximized || minimized;
  m_placement.Placed(place, otherState);
  // The window manager remembers the size a window had when it was maximised as the one
  // to restore it to: the move and size go first (the toolkit mapped the window tiny).
  if (otherState) (void)WaitUntilPlaced(*this, place, mapLimit);
  if (state == kShowMaximized) Maximize();
  if (minimized) Iconize();
}
