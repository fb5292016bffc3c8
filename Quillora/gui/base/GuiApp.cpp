// Application object: log target, message dialogs, exceptions of event handlers.
#include "Quillora/gui/base/GuiApp.h"

#include <exception>

#include <wx/dialog.h>
#include <wx/log.h>
#include <wx/toplevel.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/ModalStacking.h"

bool CGuiApp::OnInit() {
  delete wxLog::SetActiveTarget(new wxLogStderr);
  InstallMessageDialogs();
  m_modalStacking = std::make_shared<CModalStacking>();
  return wxApp::OnInit();
}

int CGuiApp::OnExit() {
  UninstallMessageDialogs();
  m_modalStacking.reset();
  return wxApp::OnExit();
}

void CGuiApp::CallEventHandler(wxEvtHandler* handler, wxEventFunctor& functor, wxEvent& event) const {
  try {
    wxApp::CallEventHandler(handler, functor, event);
  } catch (...) {
    try {
      ReportCurrentException();
    } catch (...) {
      // Even the box failed (no memory left): the event is dropped, the loop goes on.
    }
  }
}

void CGuiApp::ExitMainLoop() {
  m_quitRequested = true;
  wxApp::ExitMainLoop();
}

wxWindow* GetLastActivePopup() {
  // While a modal dialog runs it is the one window the user works in: what opens now
  // belongs to the innermost of them (the last made), whichever window the window manager
  // made active a moment ago (none, or the main window, right after a file chooser).
  wxWindow* modal = nullptr;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = wxDynamicCast(window, wxDialog);
    if (dialog != nullptr && dialog->IsModal() && dialog->IsShown() && !dialog->IsBeingDeleted()) modal = dialog;
  }
  if (modal != nullptr) return modal;
  if (wxWindow* active = wxGetActiveWindow()) {
    if (wxWindow* top = wxGetTopLevelParent(active); top != nullptr && top->IsShown()) return top;
  }
  wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
  return main != nullptr && main->IsShown() ? main : nullptr;
}

CGuiApp* GetGuiApp() { return dynamic_cast<CGuiApp*>(wxTheApp); }

void ReportCurrentException() {
  try {
    throw;
  } catch (const CException& e) {
    e.ReportError(Platform::MB_OK | Platform::MB_ICONEXCLAMATION, AFX_IDP_COMMAND_FAILURE);
  } catch (...) {
    // Not ours: a fault of the program, reported as such rather than ending it.
    AppMessageBox(InternalErrorTextHere(), Platform::MB_OK | Platform::MB_ICONERROR);
  }
}
