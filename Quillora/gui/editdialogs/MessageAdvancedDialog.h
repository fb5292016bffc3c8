// CMessageAdvancedDialog: the editor's "Message Properties" box over its composer. It
// shows the envelope sender override, the importance and the subject-signature switch as
// the message holds them (MessageProperties.h) and writes all three back when the user
// presses OK, before the dialog ends; Cancel, Esc and the close box change nothing.
#pragma once

#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "Quillora/gui/editdialogs/MessageProperties.h"

class CMimeMessageComposer;

inline constexpr int IDD_MESSAGE_PROPERTIES = 310;
inline constexpr int IDC_PROPERTIES_SIGNATURE = 1011;
inline constexpr int IDC_PROPERTIES_RETURN_PATH = 1014;
inline constexpr int IDC_PROPERTIES_LOW = 1028;
inline constexpr int IDC_PROPERTIES_NORMAL = 1029;
inline constexpr int IDC_PROPERTIES_HIGH = 1087;

class CMessageAdvancedDialog : public wxDialog {
 public:
  // The composer outlives the dialog.
  CMessageAdvancedDialog(CMimeMessageComposer& composer, wxWindow* parent);

  // What the controls showed when OK was pressed (before that: what the message held).
  const CMessageProperties& GetProperties() const { return m_properties; }

  wxTextCtrl* GetReturnPathBox() const { return m_returnPath; }
  wxRadioButton* GetImportanceButton(int importance) const { return m_importance[importance]; }
  wxCheckBox* GetSignatureBox() const { return m_signature; }

 private:
  void OnOK(wxCommandEvent& event);

  CMimeMessageComposer& m_composer;
  CMessageProperties m_properties;
  wxTextCtrl* m_returnPath;
  wxRadioButton* m_importance[3];
  wxCheckBox* m_signature;
};
