// The link properties box.
#include "Quillora/gui/clicktracking/LinkEditorDialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Mime/DataFieldPlaceholders.h"
#include "Quillora/gui/base/DialogButtons.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/trackingservice/LinkAddress.h"

namespace {
constexpr const char* kFieldSampleText = "$(LINK: sampleid)";
}

CLinkEditorDialog::CLinkEditorDialog(wxWindow* parent, LinkTracker::CLinkEditor& editor)
    : wxDialog(parent, wxID_ANY, "Link Properties"), m_editor(editor) {
  const int boxWidth = ConvertDialogToPixels(wxSize(190, 0)).x;
  auto* grid = new wxFlexGridSizer(2, FromDIP(6), FromDIP(8));
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "&Name:"), 0, wxALIGN_CENTER_VERTICAL);
  m_name = new wxTextCtrl(this, IDC_LINK_NAME);
  m_name->SetMinSize(wxSize(boxWidth, -1));
  grid->Add(m_name, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "&URL:"), 0, wxALIGN_CENTER_VERTICAL);
  auto* urlLine = new wxBoxSizer(wxHORIZONTAL);
  urlLine->Add(new wxStaticText(this, wxID_ANY, "http://"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, FromDIP(2));
  m_url = new wxTextCtrl(this, IDC_LINK_URL);
  urlLine->Add(m_url, 1, wxALIGN_CENTER_VERTICAL);
  grid->Add(urlLine, 1, wxEXPAND);

  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(grid, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  sizer->Add(new wxStaticText(this, wxID_ANY, "Here's how you can use this link in your messages:"), 0,
             wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  // Read-only text rather than a label: the user can select and copy the field.
  m_sample = new wxTextCtrl(this, IDC_LINK_FIELD_SAMPLE, kFieldSampleText, wxDefaultPosition, wxDefaultSize,
                            wxTE_READONLY);
  sizer->Add(m_sample, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(10));
  sizer->Add(MakeDialogButtons(this), 0, wxEXPAND | wxALL, FromDIP(10));
  SetSizerAndFit(sizer);
  CentreOnParent();

  // The editor needs its view only to fill the boxes: it is let go at once, so neither
  // one points at the other once either is gone.
  m_editor.SetView(this);
  m_editor.UpdateView();
  m_editor.SetView(nullptr);
  // Only the user's typing reaches this handler; the filling above uses ChangeValue.
  m_name->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { ShowFieldOf(m_name->GetValue()); });
  Bind(wxEVT_BUTTON, &CLinkEditorDialog::OnOK, this, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_LINK_PROPERTIES); });
  m_name->SetFocus();
}

void CLinkEditorDialog::SetClicks(int32_t) {}
void CLinkEditorDialog::SetImpressions(int32_t) {}

void CLinkEditorDialog::SetName(const std::string& name) {
  m_name->ChangeValue(ToWxString(name));
  // A new link keeps the sample until a name is typed.
  if (!name.empty()) ShowFieldOf(m_name->GetValue());
}

void CLinkEditorDialog::SetUrl(const std::string& url) { m_url->ChangeValue(ToWxString(FieldFromAddress(url))); }

void CLinkEditorDialog::ShowFieldOf(const wxString& name) {
  m_sample->ChangeValue(ToWxString(MakeDataFieldPlaceholder("LINK: " + ToUtf8(name))));
}

void CLinkEditorDialog::OnOK(wxCommandEvent&) {
  try {
    m_editor.SetName(ToUtf8(m_name->GetValue()));
  } catch (...) {
    // The program shows the editor's message; the user corrects the name in place.
    m_name->SetFocus();
    m_name->SelectAll();
    throw;
  }
  // Cannot fail: the address always holds at least the scheme.
  m_editor.SetUrl(AddressFromField(ToUtf8(m_url->GetValue())));
  CloseDialogWith(*this, wxID_OK);
}
