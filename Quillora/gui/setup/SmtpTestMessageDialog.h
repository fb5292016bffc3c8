// The plain editor of the SMTP test's message: sender, recipient, subject and plain-text
// body. It stands in until the program's message editor is connected
// (SetTestMessageEditor); OK writes the four into the message.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>

#include "Quillora/Shared/Mime/MimeMessage.h"

class CSmtpTestMessageDialog : public wxDialog {
 public:
  CSmtpTestMessageDialog(wxWindow* parent, const CMimeMessage& message);

  // The edited fields into the message.
  void TakeInto(CMimeMessage& message) const;

  wxTextCtrl* GetFromEdit() const { return m_from; }
  wxTextCtrl* GetToEdit() const { return m_to; }
  wxTextCtrl* GetSubjectEdit() const { return m_subject; }
  wxTextCtrl* GetBodyEdit() const { return m_body; }

 private:
  wxTextCtrl* m_from;
  wxTextCtrl* m_to;
  wxTextCtrl* m_subject;
  wxTextCtrl* m_body;
};

// Runs the dialog modally on the message; true after OK.
bool EditSmtpTestMessage(wxWindow* parent, CMimeMessage& message);
