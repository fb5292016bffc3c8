// The main window's commands that open windows of other folders.
#include "Quillora/gui/shell/MainWindowCommands.h"

#include <utility>

#include <wx/weakref.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/about/AboutDlg.h"
#include "Quillora/gui/autoresponder/MailListView.h"
#include "Quillora/gui/base/BesideModalDialog.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/eventlog/LogDetailsWindow.h"
#include "Quillora/gui/help/HelpWindow.h"
#include "Quillora/gui/newitem/BroadcastEditors.h"
#include "Quillora/gui/newitem/NewItemDialog.h"
#include "Quillora/gui/newitem/NewItemKinds.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/tools/DataArchiveDialog.h"

namespace {

constexpr uint32_t kMainWindowTemplate = 128;
constexpr CSettingKey kViewerLoadAtStartup{"Log Details Window", "LoadAtStartup", "", 0};
constexpr CSettingKey kViewerShowAtStartup{"Log Details Window", "ShowAtStartup", "", 0};

// The event viewer's owner: it goes when the user closes it and is made again on demand.
class ViewerHost : public CLogDetailsWindow::Host {
 public:
  virtual ~ViewerHost() = default;
  void OnLogDetailsWindowClosed(CLogDetailsWindow* window) override {
    shown = false;
    window->Destroy();
  }
  wxWeakRef<CLogDetailsWindow> viewer;
  bool shown = false;  // the window takes lines only while shown
  // The start-up read the viewer's state: the end of the run writes it for the next.
  bool keepsState = false;
};

ViewerHost& Viewer() {
  static ViewerHost host;  // GUI thread only
  return host;
}

void SetViewerShown(bool show) {
  ViewerHost& host = Viewer();
  if (!host.viewer || host.viewer->IsBeingDeleted()) host.viewer = new CLogDetailsWindow(&host, nullptr);
  host.shown = false;
  // Also from the options' "View Log...": it works beside the sheet that waits.
  if (show)
    ShowBesideModalDialog(*host.viewer);
  else
    host.viewer->Hide();
  host.shown = show;
}

bool ViewerExists() {
  ViewerHost& host = Viewer();
  return host.viewer && !host.viewer->IsBeingDeleted();
}

// What the next start finds: whether the viewer was there, and shown, when the main
// window went.
void RememberViewerState() {
  ViewerHost& host = Viewer();
  if (!host.keepsState) return;
  WriteIntSettingByKey(ViewerExists() ? 1 : 0, kViewerLoadAtStartup);
  WriteIntSettingByKey(ViewerExists() && host.viewer->IsShown() ? 1 : 0, kViewerShowAtStartup);
}

void ToggleViewer() {
  ViewerHost& host = Viewer();
  SetViewerShown(!host.viewer || host.viewer->IsBeingDeleted() || !host.viewer->IsShown());
}

OptionsRunner& Options() {
  static OptionsRunner runner;  // GUI thread only
  return runner;
}

// New: the kinds of the current view first (the first of them preselected), then those of
// the other views in their order (the events view offers none), then the broadcast. A
// kind that belongs to a view brings that view forward once it was created.
//
// The broadcast's editor is a window of its own beside the main window: it opens only
// once the chooser has ended, since a window opened from inside the chooser's modal loop
// would stay blocked by the chooser, which it hides.
void RunNewCommand(CMainFrame& frame) {
  CNewItemEditor editor;
  const bool listActive = frame.GetActiveViewIndex() == CMainFrame::kViewAutoresponders;
  for (CNewItemPtr& kind : GetAutoresponderKinds(frame.GetListView())) editor.AddItem(std::move(kind));
  editor.SetDefault(listActive ? 0 : -1);
  bool openBroadcast = false;
  editor.AddItem(MakeBroadcastKind([&openBroadcast] { openBroadcast = true; }));
  {
    CNewItemDialog dialog(editor, &frame);
    if (dialog.ShowModal() != wxID_OK) return;
  }
  if (openBroadcast) BroadcastEditors().Open();
  if (editor.GetSelected()->GetOwnerView() == frame.GetListView()) frame.SwitchView(CMainFrame::kViewAutoresponders);
}

}  // namespace

void ConnectMainWindowCommands(CMainFrame& frame) {
  InstallHelpWindow();
  frame.SetCommandAction(ID_HELP_CONTENTS, [] { ShowHelpPage("Index.htm"); });
  frame.SetCommandAction(ID_USERS_GUIDE, [] { ShowHelpPage("guide.htm"); });
  frame.SetCommandAction(ID_HELP, [] { RequestHelp(DialogHelpId(kMainWindowTemplate)); });
  frame.SetCommandAction(ID_APP_ABOUT, [&frame] { RunAboutDialog(&frame); });
  frame.SetCommandAction(ID_DATA_ARCHIVE,
                         [&frame] { ShowDataArchiveDialog(&frame, [&frame] { frame.ReloadAutoresponders(); }); });
  frame.SetCommandAction(ID_LOG_WINDOW, [] { ToggleViewer(); });
  frame.SetCommandAction(ID_NEW_ITEM, [&frame] { RunNewCommand(frame); });
  frame.SetCommandAction(ID_COMPOSE, [] { BroadcastEditors().Open(); });
  frame.SetEditorCounter([] { return BroadcastEditors().GetCount(); });
  if (Options()) frame.SetCommandAction(ID_OPTIONS, [&frame] { Options()(&frame); });
  // Windows of their own would keep the program running after its main window went.
  frame.Bind(wxEVT_DESTROY, [&frame](wxWindowDestroyEvent& event) {
    event.Skip();
    if (event.GetEventObject() != &frame) return;
    RememberViewerState();
    CloseToolWindows();
  });
}

void RestoreEventViewer() {
  Viewer().keepsState = true;
  if (ReadIntSettingByKey(kViewerLoadAtStartup) != 0) SetViewerShown(ReadIntSettingByKey(kViewerShowAtStartup) != 0);
}

void SetOptionsRunner(OptionsRunner runner) { Options() = std::move(runner); }

void ShowEventViewer() {
  ViewerHost& host = Viewer();
  // A viewer already shown stays as it is, with what it has collected.
  if (host.shown && host.viewer && !host.viewer->IsBeingDeleted()) {
    ShowBesideModalDialog(*host.viewer);
    return;
  }
  SetViewerShown(true);
}

void ForwardLogLineToViewer(const std::string& line) {
  ViewerHost& host = Viewer();
  if (host.shown && host.viewer) host.viewer->AddLine(line);
}

void CloseToolWindows() {
  ViewerHost& host = Viewer();
  host.shown = false;
  if (host.viewer) host.viewer->Destroy();
  DestroyHelpWindow();
  BroadcastEditors().DestroyAll();
}
