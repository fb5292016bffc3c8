// The row of buttons at the foot of our dialogs: OK (the default button), Cancel and,
// where the dialog has a help page, Help, right-aligned in that order. OK may carry
// another id where the dialog handles it itself; Help is routed by RouteHelpRequests.
#pragma once

#include <wx/defs.h>

class wxDialog;
class wxSizer;

enum class DialogHelp { kWith, kWithout };

wxSizer* MakeDialogButtons(wxDialog* dialog, DialogHelp help = DialogHelp::kWith, wxWindowID okId = wxID_OK);
