// CMainFrame: the program's main window. A navigation list on the left, on the right a
// title strip over the current view (autoresponders or events), a tool bar with the
// server and program commands, and a status bar whose two panes show the worker's
// summary and state (ServerStatusDisplay).
//
// Commands: the frame's command table (below) gives every command its enabling rule and
// its action. The view commands (Delete, Edit, Synchronize) and New's enabling go to the
// current view first; the autoresponder list's display commands (its modes, Auto
// Arrange, the two sort orders, and Alt+V, which cycles the modes) go to that list also
// while the events are shown; the server commands follow the worker's last status; the windows
// that later parts of the program supply (New, Compose, Options, About, Backup, Help,
// the log window) are reached through SetCommandAction and stay disabled until theirs is
// set. The notification-area icon (where the desktop has one) offers Open, Options, About
// and Exit in its menu. The accelerators are Alt plus the command's letter, and F1 for Help.
// In the autoresponder list, a double click or Enter edits the item, Delete and Backspace
// delete the selection, and the menu key opens the list's menu.
//
// With [Execution] LiveUpdate on, the frame asks the update service at once and every
// hour, and shows what is new (CLiveUpdateMonitor).
//
// The worker's posts reach the frame through its status sink from any thread; the frame
// takes them on the GUI thread in the order they came. Closing asks first (with a longer
// question when message editors are open); Yes asks the worker to end and closes, No
// leaves everything running. A close that cannot be refused (the end of the session, a
// termination signal) asks nothing. While a wait dialog is shown, every top-level window
// is disabled (the wait dialog's own doing).
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>

#include <wx/frame.h>
#include <wx/listbox.h>
#include <wx/timer.h>

#include "Platform/StatusSink.h"
#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/autoresponder/MailListView.h"
#include "Quillora/gui/shell/NormalPlacement.h"
#include "Quillora/gui/shell/ServerStatusDisplay.h"

class COutlookTitleCtrl;
class CLiveUpdateMonitor;
class CLogView;
class wxListCtrl;
class wxMenu;
class wxTaskBarIcon;

// Command numbers of the main window.
inline constexpr int ID_NEW_ITEM = 32772;
inline constexpr int ID_DELETE_ITEM = 32778;
inline constexpr int ID_EDIT_ITEM = 32787;
inline constexpr int ID_SYNC_TRACKING = 32843;
inline constexpr int ID_COMPOSE = 32806;
inline constexpr int ID_SERVER_START = 32801;
inline constexpr int ID_SERVER_STOP = 32799;
inline constexpr int ID_SEND_RECEIVE = 32811;
inline constexpr int ID_OPTIONS = 32780;
inline constexpr int ID_HELP_CONTENTS = 32809;
inline constexpr int ID_USERS_GUIDE = 32882;
inline constexpr int ID_LOG_WINDOW = 32884;
inline constexpr int ID_DATA_ARCHIVE = 32638;
inline constexpr int ID_TRAY_OPEN = 32835;
inline constexpr int ID_CYCLE_VIEWS = 32779;
inline constexpr int IDC_VIEW_LIST = 108;
inline constexpr int IDC_VIEW_LOG = 107;

inline constexpr uint32_t IDS_CLOSE_QUESTION = 62300;
inline constexpr uint32_t IDS_CLOSE_QUESTION_EDITORS = 62301;
inline constexpr uint32_t IDS_STOP_WAIT = 62302;
inline constexpr Platform::StringTableEntry kMainFrameStrings[] = {
    {IDS_CLOSE_QUESTION, "IDS_CLOSE_QUESTION",
     "Are you sure you want to shut down Quillora?\n\nNote: All mail processing will stop."},
    {IDS_CLOSE_QUESTION_EDITORS, "IDS_CLOSE_QUESTION_EDITORS",
     "Are you sure you want to shut down Quillora?\n\nNote: All mail processing will stop.\n\n"
     "You have open message editor window(s)."},
    {IDS_STOP_WAIT, "IDS_STOP_WAIT", "Waiting till processing stops..."},
};
inline const Platform::StringTableRegistration kMainFrameStringsRegistered{kMainFrameStrings};

inline constexpr CSettingKey kSaveLayout{"General", "SaveLayout", "", 1};
inline constexpr CSettingKey kLayoutLeft{"Layout", "Left", "", -32000};
inline constexpr CSettingKey kLayoutTop{"Layout", "Top", "", -32000};
inline constexpr CSettingKey kLayoutWidth{"Layout", "Width", "", 620};
inline constexpr CSettingKey kLayoutHeight{"Layout", "Height", "", 400};
inline constexpr CSettingKey kLayoutState{"Layout", "State", "", 5};
inline constexpr CSettingKey kMinimizeToTray{"Execution", "MinimizeToTray", "", 1};

// The part of a view that the frame asks about commands.
class CMainFrameView {
 public:
  virtual ~CMainFrameView() = default;
  virtual bool IsCommandEnabled(int command) = 0;
  virtual void OnCommand(int command) = 0;
  // The server's status changed: commands that depend on it may change.
  virtual void UpdateToolBar() {}
};

class CMainFrame : public wxFrame, private CMailListView::IEventHandler {
 public:
  enum { kViewAutoresponders = 0, kViewEvents = 1 };
  static constexpr int kSummaryPane = 0;
  static constexpr int kStatePane = 1;

  CMainFrame();
  ~CMainFrame() override;

  // The receiver of the worker's posts; valid as long as the frame.
  Platform::IStatusSink* GetStatusSink() { return &m_sink; }
  // One post, on the GUI thread (the sink's queue ends here too).
  void OnServerStatus(int code, intptr_t value);

  void AddLogLine(int level, const std::string& message);
  void SwitchView(int index);
  int GetActiveViewIndex() const { return m_activeView; }
  CLogView* GetLogView() const { return m_logView; }
  CMailListView* GetListView() const { return m_listView; }
  const CServerStatusDisplay& GetStatusDisplay() const { return m_display; }

  // The action of a command whose window another part of the program supplies.
  void SetCommandAction(int command, std::function<void()> action);
  // Whether the command may be used now (what the tool bar and accelerators show).
  bool IsCommandEnabled(int command);
  // Whether the command's menu item shows a check mark now.
  bool IsCommandChecked(int command);
  // Runs the command as its button or accelerator would (nothing when disabled).
  void RunCommand(int command);
  // The notification-area icon's menu: Open, Options, About and Exit, each enabled as its
  // command is now; choosing an item runs the command. The caller owns the menu.
  wxMenu* CreateTrayMenu();

  // How many message-editor windows are open (the longer close question).
  void SetEditorCounter(std::function<int()> counter) { m_editorCount = std::move(counter); }
  // Reloads the autoresponders view from the table.
  void ReloadAutoresponders();
  // Places the frame from the Layout settings and shows it by Layout/State: shown
  // normally, waited for until the window manager has it on the screen (at most
  // mapLimit), moved to Left and Top (the frame's outer corner) or centred, then
  // maximised or minimised as stored.
  void PlaceAndShow(std::chrono::milliseconds mapLimit = std::chrono::seconds(10));
  // The hourly update check.
  CLiveUpdateMonitor* GetLiveUpdateMonitor() const { return m_liveUpdate.get(); }

 private:
  class ListView;
  class EventsView;
  class Sink : public Platform::IStatusSink {
   public:
    explicit Sink(CMainFrame* owner) : m_owner(owner) {}
    void Post(const Platform::StatusPost& post) noexcept override;
    std::vector<Platform::StatusPost> TakeAll();

   private:
    CMainFrame* m_owner;
    std::mutex m_lock;
    std::vector<Platform::StatusPost> m_posts;
    bool m_wakePending = false;
  };

  void BuildCommands();
  // The list's double click and keys.
  void OnItemActivate() override;
  bool OnKeyDown(int keyCode) override;
  void TakeStatusPosts();
  void ShowState();
  void OnClose(wxCloseEvent& event);
  void OnIconize(wxIconizeEvent& event);
  void SaveLayout();
  bool HaveAutoresponders();
  CMainFrameView* ActiveView();

  Sink m_sink{this};
  CServerStatusDisplay m_display;
  wxTimer m_readyTimer;
  wxListBox* m_navigation = nullptr;
  COutlookTitleCtrl* m_title = nullptr;
  CMailListView* m_listView = nullptr;
  CLogView* m_logView = nullptr;
  std::unique_ptr<ListView> m_listCommands;
  std::unique_ptr<EventsView> m_eventsCommands;
  int m_activeView = -1;
  std::map<int, std::function<void()>> m_actions;
  std::function<int()> m_editorCount;
  wxTaskBarIcon* m_tray = nullptr;
  bool m_layoutSaved = false;
  // What a maximised or minimised frame returns to, and what Layout stores.
  CNormalPlacement m_placement{*this};
  std::unique_ptr<CLiveUpdateMonitor> m_liveUpdate;
};
