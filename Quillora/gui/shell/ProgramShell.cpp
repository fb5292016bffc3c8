// The window's side of the program's start-up and shut-down.
#include "Quillora/gui/shell/ProgramShell.h"

#include "Quillora/gui/shell/MainWindowCommands.h"

#include <chrono>
#include <future>
#include <memory>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/splash.h>
#include <wx/timer.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LogLineHook.h"
#include "Quillora/Shared/Utility/LogReader.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/AddressEdit.h"
#include "Quillora/gui/shell/DatabaseRepair.h"
#include "Quillora/gui/shell/FirstStart.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/RunningDialogs.h"
#include "Quillora/gui/shell/ShellText.h"
#include "Quillora/gui/shell/TerminationSignals.h"
#include "Quillora/gui/shell/WaitDlg.h"

namespace {

constexpr auto kRaiseLimit = std::chrono::seconds(5);
constexpr auto kMapLimit = std::chrono::seconds(10);
constexpr int kCloseRetryMs = 20;
constexpr CSettingKey kShowSplash{"General", "ShowSplash", "", 1};

// The shell whose window receives termination signals; one program, one shell.
CProgramShell* g_signalled = nullptr;

}  // namespace

void ReportStartFailure(const std::string& reason) {
  ShowMessageDialog(nullptr, ResourceWithText(IDS_INIT_FAILED, reason.substr(0, 1024)),
                    Platform::MB_OK | Platform::MB_ICONERROR);
}

CProgramShell::CProgramShell() {
  m_parts.showSplash = [this] { ShowSplash(); };
  // A termination signal while the question is up answers it for the user, who never
  // did: the question is not settled, and the next start asks it again.
  m_parts.repairDatabases = [this] {
    RepairDatabases(nullptr);
    return !m_closeRequested;
  };
  m_parts.createMainWindow = [this]() -> Platform::IStatusSink* {
    CAddressEdit::LoadAddressHistory();  // before any address box can be opened
    m_frame = new CMainFrame;
    ConnectMainWindowCommands(*m_frame);
    CloseSplash();
    wxTheApp->SetTopWindow(m_frame);
    // It waits until the window manager has it: the first start's wizard must open over
    // a window the manager knows, or it keeps neither above the other. A window manager
    // that never maps it only delays the start by the limit.
    m_frame->PlaceAndShow(kMapLimit);
    return m_frame->GetStatusSink();
  };
  m_parts.logLinesQueued = [this] { wxTheApp->CallAfter([this] { TakeLogLines(); }); };
  m_parts.activate = [this] { return RaiseFromOtherStart(); };
  // A set-up that a termination signal broke off is not done: the next start runs it.
  m_parts.firstStart = [this] { return RunFirstStart(GetMainFrame()) && !m_closeRequested; };
}

CProgramShell::~CProgramShell() {
  if (g_signalled == this) g_signalled = nullptr;
}

CMainFrame* CProgramShell::GetMainFrame() const {
  // The frame is gone once it was closed; the top-level list says whether it still is.
  for (wxWindow* window : wxTopLevelWindows) {
    if (window == m_frame && !window->IsBeingDeleted()) return m_frame;
  }
  return nullptr;
}

bool CProgramShell::Start() {
  InstallWaitDialog();
  m_dialogs = std::make_unique<CRunningDialogs>([this] { CloseSplash(); });
  // From here on a termination signal is an orderly close, also one that arrives while
  // the start-up still runs: it is kept and carried out once the program is up.
  g_signalled = this;
  InstallTerminationSignals([] {
    wxTheApp->CallAfter([] {
      if (g_signalled != nullptr) g_signalled->CloseForShutdown();
    });
  });
  try {
    if (StartProgram(m_parts) == StartOutcome::OtherInstanceActivated) {
      m_dialogs.reset();
      m_exitCode = 0;
      return false;
    }
  } catch (...) {
    std::string reason;
    try {
      throw;
    } catch (const CException& e) {
      reason = e.GetErrorMessage();
    } catch (...) {
      reason = InternalErrorText("vek", 323);
    }
    ReportStartFailure(reason);
    m_dialogs.reset();
    m_exitCode = 1;
    if (CMainFrame* frame = GetMainFrame()) frame->Destroy();
    CloseSplash();
    return false;
  }
  RestoreEventViewer();
  m_started = true;
  wxTheApp->Bind(wxEVT_END_SESSION, [this](wxCloseEvent&) { CloseForShutdown(); });
  if (m_closeRequested) wxTheApp->CallAfter([this] { CloseForShutdown(); });
  return true;
}

void CProgramShell::Stop() {
  if (!m_started || m_stopped) return;
  m_stopped = true;
  EndProgram(m_parts);
  CAddressEdit::SaveAddressHistory();  // every address box is gone with its window
  UninstallWaitDialog();
  m_closeRetry.reset();
  m_dialogs.reset();
}

void CProgramShell::ShowSplash() {
  if (ReadIntSettingByKey(kShowSplash) == 0) return;
  // The picture for the screen's colour depth; without its file there is no splash.
  const char* name = wxDisplayDepth() > 8 ? "Images/Splash256.bmp" : "Images/Splash16.bmp";
  const std::string path = JoinPath(GetProgramFolder(), name);
  if (!PathExists(path)) return;
  wxBitmap picture(ToWxString(path), wxBITMAP_TYPE_BMP);
  if (!picture.IsOk()) return;
  auto* splash = new wxSplashScreen(picture, wxSPLASH_CENTRE_ON_SCREEN | wxSPLASH_NO_TIMEOUT, 0, nullptr, wxID_ANY,
                                    wxDefaultPosition, wxDefaultSize, wxBORDER_SIMPLE | wxSTAY_ON_TOP);
  splash->SetTitle(ToWxString(LoadResourceString(AFX_IDS_APP_TITLE)));  // what a window list shows
  splash->Update();
  m_splash = splash;
}

void CProgramShell::CloseSplash() {
  // Gone already when the user clicked it away; being deleted when it closed itself.
  if (m_splash && !m_splash->IsBeingDeleted()) m_splash->Destroy();
  m_splash = nullptr;
}

void CProgramShell::TakeLogLines() {
  CMainFrame* frame = GetMainFrame();
  for (const std::string& line : Shell::TakeQueuedLogLines()) {
    ForwardLogLineToViewer(line);
    std::string time;
    std::string message;
    int level = 0;
    if (frame != nullptr && ParseEventLogLine(line, &time, &level, &message)) frame->AddLogLine(level, message);
  }
}

bool CProgramShell::RaiseFromOtherStart() {
  auto raised = std::make_shared<std::promise<bool>>();
  std::future<bool> answer = raised->get_future();
  wxTheApp->CallAfter([this, raised] {
    CMainFrame* frame = GetMainFrame();
    if (frame != nullptr) {
      frame->Show();
      frame->Iconize(false);
      // The last active window of the program: an open dialog rather than the frame.
      wxWindow* top = GetLastActivePopup();
      (top != nullptr ? top : frame)->Raise();
      WriteEventLogFromResource(LOG_INFO, IDS_RAISED_BY_OTHER_START);
    }
    raised->set_value(frame != nullptr);
  });
  return answer.wait_for(kRaiseLimit) == std::future_status::ready && answer.get();
}

void CProgramShell::CloseForShutdown() {
  // No dialog waits for an answer any more. While the start-up runs, the program closes
  // once it is up.
  m_closeRequested = true;
  if (m_dialogs) m_dialogs->CancelAll();
  if (m_started) CloseWhenNoDialogRuns();
}

void CProgramShell::CloseWhenNoDialogRuns() {
  CMainFrame* frame = GetMainFrame();
  if (frame == nullptr) return;
  // The main window takes every window it owns with it, also a dialog that lives on the
  // stack of a modal loop still running: destroying that one frees what was never
  // allocated. So the frame closes only once every cancelled dialog has returned to the
  // code that opened it (which has run its own Cancel path) and the main loop, not a
  // nested or yielding one, is the loop that runs; until then it looks again shortly.
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  const bool atTop = loop != nullptr && loop == wxTheApp->GetMainLoop() && !loop->IsYielding();
  if (!atTop || (m_dialogs && m_dialogs->AnyOpen())) {
    if (!m_closeRetry) {
      m_closeRetry = std::make_unique<wxTimer>();
      m_closeRetry->Bind(wxEVT_TIMER, [this](wxTimerEvent&) { CloseWhenNoDialogRuns(); });
    }
    m_closeRetry->StartOnce(kCloseRetryMs);
    return;
  }
  frame->Close(true);
}
