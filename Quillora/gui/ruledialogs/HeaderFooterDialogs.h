// The dialogs that edit the text a forwarded message gets at its start (CHeaderDialog) or
// at its end (CFooterDialog): the text and whether it is HTML source. OK replaces the
// message's body and its form; line ends are CR LF in the box and LF in the message.
#pragma once

#include <wx/dialog.h>

#include "Quillora/Shared/Mime/MimeMessage.h"

class wxCheckBox;
class wxTextCtrl;

inline constexpr int IDD_FOOTER = 254;
inline constexpr int IDD_HEADER = 255;
inline constexpr int IDC_ADDED_TEXT = 1014;
inline constexpr int IDC_ADDED_TEXT_HTML = 1012;

class CAddedTextDialog : public wxDialog {
 public:
  wxTextCtrl* GetTextEdit() const { return m_text; }
  wxCheckBox* GetHtmlBox() const { return m_html; }

  bool TransferDataFromWindow() override;

 protected:
  // part: "header" or "footer", as the texts name it.
  CAddedTextDialog(CMimeMessage& message, wxWindow* parent, int templateNumber, const wxString& part);

 private:
  CMimeMessage& m_message;
  wxTextCtrl* m_text;
  wxCheckBox* m_html;
};

class CHeaderDialog : public CAddedTextDialog {
 public:
  CHeaderDialog(CMimeMessage& message, wxWindow* parent);
};

class CFooterDialog : public CAddedTextDialog {
 public:
  CFooterDialog(CMimeMessage& message, wxWindow* parent);
};
