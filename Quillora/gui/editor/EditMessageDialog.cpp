// The modal message editor over a caller's message.
#include "Quillora/gui/editor/EditMessageDialog.h"

// Runs the message editor on a composer made from the caller's message and acts as the editor's
// host itself. Send and Close end the window with OK or Cancel, and only Send writes to the
// target, which the dialog merely points at and which must therefore outlive it.
CEditMessageDialog::CEditMessageDialog(CMessage* target, wxWindow* parent)
    : CMessageEditorWindow(1, this, CMimeMessageComposer(*target, CMimeMessageComposer::RecipientPredefined("")),
                           parent),
      m_target(target),
      m_catalogue(CreateCommonDataFields()) {}

CEditMessageDialog::CEditMessageDialog(CMessage* target, const std::string& toText, int mode, wxWindow* parent)
    : CMessageEditorWindow(mode, this,
                           CMimeMessageComposer(*target, CMimeMessageComposer::RecipientEmailAddressList(toText)),
                           parent),
      m_target(target),
      m_catalogue(CreateCommonDataFields()) {}

void CEditMessageDialog::Send(CMimeMessageComposer& message, CMessageEditorWindow*) {
  // Parsed before the window ends, so a caller that sees wxID_OK finds the new message in place.
  m_target->Parse(message.GetMessage().ToString());
  EndWindow(wxID_OK);
}

void CEditMessageDialog::Close(CMessageEditorWindow*) { EndWindow(wxID_CANCEL); }

void CEditMessageDialog::OnEscape() {
  if (HasChanges()) {
    Close();
  } else {
    EndWindow(wxID_CANCEL);
  }
}
