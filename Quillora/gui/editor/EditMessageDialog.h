// CEditMessageDialog: the message editor as a modal dialog over a stored message of the
// caller (a reply, a follow-up, a confirmation, a test message). The editor works on a
// copy; only finishing replaces the caller's message, by the edited message's text parsed
// into it. Cancel, Esc or the close box leave the caller's message as it was: Esc ends the
// editor at once when nothing was changed, and otherwise asks first, as the close box does.
// The dialog is its own owner: it offers no Test and sends nothing.
#pragma once

#include <string>

#include "Quillora/gui/editor/MessageEditorWindow.h"
#include "Quillora/messaging/Message.h"

// The owner part comes first: it must exist before the window part is built with it.
class CEditMessageDialog : public CMessageEditorWindow::Host, public CMessageEditorWindow {
 public:
  // A message whose recipient the program fills in when it sends it (To "%"): the To box
  // is empty and disabled; finishing reads "Save && Close".
  CEditMessageDialog(CMessage* target, wxWindow* parent);
  // A message to the typed addresses of toText, in the caller's mode.
  CEditMessageDialog(CMessage* target, const std::string& toText, int mode, wxWindow* parent);

  // The data fields offered (the common ones unless replaced before the dialog runs).
  void SetDataFieldsEnumerator(DataFieldsPtr catalogue) { m_catalogue = std::move(catalogue); }

  void Send(CMimeMessageComposer& message, CMessageEditorWindow* window) override;
  void Close(CMessageEditorWindow* window) override;
  // The window's own Close (the close box's) stays reachable beside the owner's.
  using CMessageEditorWindow::Close;
  DataFieldsPtr GetDataFieldsEnumerator() override { return m_catalogue; }
  void SendTest(CMimeMessageComposer&, CMessageEditorWindow*) override {}
  bool CanSendTest() override { return false; }

 protected:
  // Esc: Cancel at once when nothing was changed, else the close box's question first.
  void OnEscape() override;

 private:
  CMessage* m_target;
  DataFieldsPtr m_catalogue;
};
