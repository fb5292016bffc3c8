// The OK, Cancel and Help row.
#include "Quillora/gui/base/DialogButtons.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>

// Builds the button row behind a stretching spacer, which takes the spare width and pushes the
// buttons right. The caller must add the returned sizer to the dialog's layout.
wxSizer* MakeDialogButtons(wxDialog* dialog, DialogHelp help, wxWindowID okId) {
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->AddStretchSpacer();
  auto* ok = new wxButton(dialog, okId, "OK");
  ok->SetDefault();
  row->Add(ok);
  row->Add(new wxButton(dialog, wxID_CANCEL, "Cancel"), 0, wxLEFT, dialog->FromDIP(6));
  if (help == DialogHelp::kWith) row->Add(new wxButton(dialog, wxID_HELP, "Help"), 0, wxLEFT, dialog->FromDIP(6));
  return row;
}
