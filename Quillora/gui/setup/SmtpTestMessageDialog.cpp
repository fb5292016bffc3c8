// The plain test-message editor; see SmtpTestMessageDialog.h.
#include "Quillora/gui/setup/SmtpTestMessageDialog.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "Quillora/gui/base/WxText.h"

// Edits the sender, recipient, subject and plain text of a message in a modal dialog. The
// constructor copies the four values into edit controls, so the user works on copies.
// EditSmtpTestMessage calls TakeInto only after OK, which is why cancelling leaves the caller's
// message as it was.
CSmtpTestMessageDialog::CSmtpTestMessageDialog(wxWindow* parent, const CMimeMessage& message)
    : wxDialog(parent, wxID_ANY, "Test Message", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER) {
  const int gap = FromDIP(7);
  auto* grid = new wxFlexGridSizer(2, gap, gap);
  // Column 1 holds the edits and takes the extra width when the dialog is resized; the labels keep
  // theirs.
  grid->AddGrowableCol(1);
  grid->Add(new wxStaticText(this, wxID_ANY, "&From:"), 0, wxALIGN_CENTER_VERTICAL);
  m_from = new wxTextCtrl(this, wxID_ANY, ToWxString(message.GetFrom()));
  grid->Add(m_from, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "&To:"), 0, wxALIGN_CENTER_VERTICAL);
  m_to = new wxTextCtrl(this, wxID_ANY, ToWxString(message.GetTo()), wxDefaultPosition, wxSize(FromDIP(320), -1));
  grid->Add(m_to, 1, wxEXPAND);
  grid->Add(new wxStaticText(this, wxID_ANY, "&Subject:"), 0, wxALIGN_CENTER_VERTICAL);
  m_subject = new wxTextCtrl(this, wxID_ANY, ToWxString(message.GetSubject()));
  grid->Add(m_subject, 1, wxEXPAND);
  m_body = new wxTextCtrl(this, wxID_ANY, ToWxString(message.GetPlainText()), wxDefaultPosition,
                          wxSize(-1, FromDIP(140)), wxTE_MULTILINE);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 0, wxEXPAND | wxALL, gap);
  // Only the body has a proportion in the vertical sizer, so extra height goes to it and not to
  // the single-line fields.
  top->Add(m_body, 1, wxEXPAND | wxLEFT | wxRIGHT, gap);
  top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, gap);
  SetSizerAndFit(top);
  CentreOnParent();
}

// Turns each control's text back into UTF-8, the reverse of ToWxString in the constructor.
void CSmtpTestMessageDialog::TakeInto(CMimeMessage& message) const {
  message.SetFrom(ToUtf8(m_from->GetValue()));
  message.SetTo(ToUtf8(m_to->GetValue()));
  message.SetSubject(ToUtf8(m_subject->GetValue()));
  message.SetBody(ToUtf8(m_body->GetValue()), false);
}

bool EditSmtpTestMessage(wxWindow* parent, CMimeMessage& message) {
  CSmtpTestMessageDialog dialog(parent, message);
  if (dialog.ShowModal() != wxID_OK) return false;
  dialog.TakeInto(message);
  return true;
}
