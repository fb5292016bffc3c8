// CGuiApp: the windowed program's application object, below the program's own.
//
// OnInit sends the toolkit's log to standard error (its default GUI target would turn a
// warning into a modal box), makes every AppMessageBox a real dialog and keeps each
// running modal window above the program's other windows (CModalStacking). An exception
// that leaves an event handler (a command, a button, a timer) does not end the program:
// it is shown in the program's error box and the event loop goes on. A CException shows
// its own report (its message, or "The command failed." when it has none); anything else
// shows the internal-error text.
//
// A quit request (ExitMainLoop) that arrives while a long operation pumps messages is
// also kept as a flag, which the operation's pump takes once (TakeQuitRequest), so the
// loop that polls it stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include <wx/app.h>

#include "Platform/StringTable.h"

inline constexpr uint32_t AFX_IDP_COMMAND_FAILURE = 61704;
inline constexpr Platform::StringTableEntry kGuiAppStrings[] = {
    {AFX_IDP_COMMAND_FAILURE, "AFX_IDP_COMMAND_FAILURE", "The command failed."},
};
inline const Platform::StringTableRegistration kGuiAppStringsRegistered{kGuiAppStrings};

class CModalStacking;

class CGuiApp : public wxApp {
 public:
  bool OnInit() override;
  int OnExit() override;

  // Every event handler, bound or in a table, runs through here.
  void CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const override;

  void ExitMainLoop() override;

  // True once after each quit request; the request itself still ends the main loop.
  bool TakeQuitRequest() { return m_quitRequested.exchange(false); }

 private:
  std::atomic<bool> m_quitRequested{false};
  std::shared_ptr<CModalStacking> m_modalStacking;
};

// The application object when it is a CGuiApp; null otherwise.
CGuiApp* GetGuiApp();

// The window a new box or wait dialog belongs to: the innermost modal dialog that runs,
// else the active top-level window of the program, else the main window when it is
// shown; null when there is none.
wxWindow* GetLastActivePopup();

// Shows the error box for the exception being handled (call it inside a catch block).
void ReportCurrentException();
