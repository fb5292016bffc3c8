// The link address box.
#include "Quillora/gui/editdialogs/InsertLinkDialog.h"

#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editdialogs/InsertDataFieldDialog.h"

CInsertLinkDialog::CInsertLinkDialog(const std::string& url, DataFieldsPtr catalogue, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Hyperlink"), m_catalogue(std::move(catalogue)), m_url(url) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  auto* line = new wxBoxSizer(wxHORIZONTAL);
  line->Add(new wxStaticText(this, wxID_ANY, "&URL:"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
  m_address = new wxTextCtrl(this, IDC_LINK_ADDRESS, ToWxString(url));
  m_address->SetMinSize(wxSize(ConvertDialogToPixels(wxSize(170, 0)).x, -1));
  line->Add(m_address, 1, wxALIGN_CENTER_VERTICAL);
  // The placeholder mark stands in for an icon; the tip says what it does.
  m_dataField = new wxButton(this, IDC_LINK_DATA_FIELD, "$( )", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
  // The theme's exact fit leaves the brackets touching the frame.
  m_dataField->SetMinSize(wxSize(m_dataField->GetTextExtent("$( )").x + FromDIP(24), -1));
  m_dataField->SetToolTip("Insert a data field");
  line->Add(m_dataField, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 4);
  sizer->Add(line, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);
  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  CentreOnParent();

  m_dataField->Bind(wxEVT_BUTTON, &CInsertLinkDialog::OnDataField, this);
  Bind(wxEVT_BUTTON, &CInsertLinkDialog::OnOK, this, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_HYPERLINK); });
}

void CInsertLinkDialog::OnDataField(wxCommandEvent&) {
  CInsertDataFieldDialog picker(m_catalogue, this);
  if (picker.ShowModal() != wxID_OK) return;
  // Replaces the selection, or goes in at the caret when there is none.
  m_address->WriteText(ToWxString(picker.GetPlaceholder()));
  m_address->SetFocus();
}

void CInsertLinkDialog::OnOK(wxCommandEvent&) {
  m_url = ToUtf8(m_address->GetValue());
  CloseDialogWith(*this, wxID_OK);
}
