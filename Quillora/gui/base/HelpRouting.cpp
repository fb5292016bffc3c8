// One handler for every help request of the GUI thread.
#include "Quillora/gui/base/HelpRouting.h"

#include <utility>

#include <wx/event.h>
#include <wx/window.h>

namespace {

HelpRequestHandler& Handler() {
  static HelpRequestHandler handler;  // GUI thread only
  return handler;
}

}  // namespace

void SetHelpRequestHandler(HelpRequestHandler handler) { Handler() = std::move(handler); }

void RequestHelp(uint32_t helpId) {
  // A copy: the handler may install another while it runs.
  const HelpRequestHandler handler = Handler();
  if (handler) handler(helpId);
}

void RouteHelpRequests(wxWindow* window, std::function<uint32_t()> helpId) {
  // The char hook sees the key before the focused control does, wherever the focus is.
  window->Bind(wxEVT_CHAR_HOOK, [helpId](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_F1 && event.GetModifiers() == wxMOD_NONE) {
      RequestHelp(helpId());
    } else {
      event.Skip();
    }
  });
  window->Bind(wxEVT_BUTTON, [helpId](wxCommandEvent&) { RequestHelp(helpId()); }, wxID_HELP);
}
