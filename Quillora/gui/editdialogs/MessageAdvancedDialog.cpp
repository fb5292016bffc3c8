// The message properties box.
#include "Quillora/gui/editdialogs/MessageAdvancedDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/DialogClose.h"
#include "Quillora/gui/base/WxText.h"

// Edits a copy of the message's properties and writes it back in one go. The copy is read while
// the members are initialised, and the controls then start from it. OnOK gathers the controls into
// the same copy, passes it to WriteMessageProperties and closes; until then the composer is only
// read.
CMessageAdvancedDialog::CMessageAdvancedDialog(CMimeMessageComposer& composer, wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Message Properties"),
      m_composer(composer),
      m_properties(ReadMessageProperties(composer)) {
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(this, wxID_ANY, "&Return-Path:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  m_returnPath = new wxTextCtrl(this, IDC_PROPERTIES_RETURN_PATH, ToWxString(m_properties.returnPath));
  m_returnPath->SetMinSize(wxSize(FromDIP(260), -1));
  sizer->Add(m_returnPath, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 10);

  sizer->Add(new wxStaticText(this, wxID_ANY, "Importance:"), 0, wxLEFT | wxRIGHT | wxTOP, 10);
  // wxRB_GROUP starts a new group and the next two buttons join it, so they must be created in
  // this order, directly after one another. The array index is the importance value itself, 0 to
  // 2.
  m_importance[kImportanceLow] = new wxRadioButton(this, IDC_PROPERTIES_LOW, "&Low", wxDefaultPosition,
                                                   wxDefaultSize, wxRB_GROUP);
  m_importance[kImportanceNormal] = new wxRadioButton(this, IDC_PROPERTIES_NORMAL, "&Normal");
  m_importance[kImportanceHigh] = new wxRadioButton(this, IDC_PROPERTIES_HIGH, "&High");
  for (wxRadioButton* button : m_importance) sizer->Add(button, 0, wxLEFT | wxRIGHT | wxTOP, 10);
  // The index is in range because ImportanceFromPriority returns only the three enum values; a
  // stored priority of 5 selects index 0, Low.
  m_importance[m_properties.importance]->SetValue(true);

  m_signature = new wxCheckBox(this, IDC_PROPERTIES_SIGNATURE, "&Add unique signature to subject");
  m_signature->SetValue(m_properties.addSignature);
  sizer->Add(m_signature, 0, wxALL, 10);

  sizer->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(sizer);
  CentreOnParent();

  Bind(wxEVT_BUTTON, &CMessageAdvancedDialog::OnOK, this, wxID_OK);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_MESSAGE_PROPERTIES); });
}

void CMessageAdvancedDialog::OnOK(wxCommandEvent&) {
  m_properties.returnPath = ToUtf8(m_returnPath->GetValue());
  // At most one button of the group is set, so the loop stores a single index; were none set, the
  // importance read at the start would stay.
  for (int importance = kImportanceLow; importance <= kImportanceHigh; ++importance)
    if (m_importance[importance]->GetValue()) m_properties.importance = importance;
  m_properties.addSignature = m_signature->GetValue();
  // Written before closing, so the message is up to date when ShowModal returns.
  WriteMessageProperties(m_composer, m_properties);
  CloseDialogWith(*this, wxID_OK);
}
