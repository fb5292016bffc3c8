// Help requests: every Help button and F1 end in one function, which the help window
// fills in when it exists.
//
// A window's help identifier is kDialogHelpIdBase plus its template number. Windows route
// their Help button (wxID_HELP) and F1 with RouteHelpRequests; both call RequestHelp with
// the identifier the window gives at that moment (a property sheet gives its active
// page's). Until a handler is installed a request does nothing.
#pragma once

#include <cstdint>
#include <functional>

class wxWindow;

inline constexpr uint32_t kDialogHelpIdBase = 0x20000;

constexpr uint32_t DialogHelpId(uint32_t templateNumber) { return kDialogHelpIdBase + templateNumber; }

using HelpRequestHandler = std::function<void(uint32_t helpId)>;
// An empty function uninstalls the handler.
void SetHelpRequestHandler(HelpRequestHandler handler);
void RequestHelp(uint32_t helpId);

// Binds F1 anywhere inside window and its wxID_HELP button to RequestHelp(helpId()).
void RouteHelpRequests(wxWindow* window, std::function<uint32_t()> helpId);
