// The repair question; see AskRepairDialog.h.
#include "Quillora/gui/setup/AskRepairDialog.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/setup/SetupStrings.h"

// Asks whether the data files should be repaired and turns the answer into a start-up decision.
// DecideRepairAtStartUp reads the stored setting first and builds the dialog only when that is 0.
// The checkbox and the deciding function share nothing but that setting: a click writes it, and
// the function reads it back once the dialog has ended.
CAskRepairDialog::CAskRepairDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, ToWxString(LoadResourceString(AFX_IDS_APP_TITLE))) {
  const int gap = FromDIP(8);
  auto* question = new wxBoxSizer(wxHORIZONTAL);
  question->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)), 0,
                wxRIGHT, gap);
  auto* text = new wxStaticText(this, wxID_ANY, wxString(kRepairQuestion));
  text->Wrap(FromDIP(360));
  question->Add(text, 1);
  m_always = new wxCheckBox(this, IDC_REPAIR_ALWAYS, "&Always test and repair the data files without asking");
  m_always->SetValue(ReadIntSettingByKey(kRepairAlwaysKey) != 0);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  auto* yes = new wxButton(this, wxID_YES);
  yes->SetDefault();
  buttons->Add(yes);
  buttons->Add(new wxButton(this, wxID_NO), 0, wxLEFT, gap);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(question, 0, wxEXPAND | wxALL, gap);
  top->Add(m_always, 0, wxLEFT | wxRIGHT, gap);
  top->Add(buttons, 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  // Escape and the window's close button now act as a click on No.
  SetEscapeId(wxID_NO);
  CentreOnParent();
  // Stored at every click: the choice counts even when the question is then answered No.
  m_always->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { WriteIntSettingByKey(m_always->GetValue() ? 1 : 0, kRepairAlwaysKey); });
  // wxDialog closes by itself only for its affirmative and escape buttons, and wxID_YES is neither
  // here, so without this handler Yes would do nothing.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_YES); }, wxID_YES);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_NO); }, wxID_NO);
}

int CAskRepairDialog::ShowModal() { return wxDialog::ShowModal() == wxID_YES ? IDC_YES : IDC_NO; }

bool DecideRepairAtStartUp(wxWindow* parent) {
  if (ReadIntSettingByKey(kRepairAlwaysKey) != 0) return true;
  CAskRepairDialog dialog(parent);
  const bool yes = dialog.ShowModal() == IDC_YES;
  // The setting is read again because the box may have been ticked meanwhile: ticked and then
  // answered No gives yes == false, yet the result is true.
  return yes || ReadIntSettingByKey(kRepairAlwaysKey) != 0;
}
