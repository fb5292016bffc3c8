// CBroadcastEditors: the owner of the stand-alone editor windows in which broadcasts are
// written (opened by New and by Compose), and what finishing one means.
//
// Send hands the message over (BroadcastSending) and only then closes the window: when
// queueing fails, the window stays open with the message and the error goes on to the
// program's error box. Test sends test copies and keeps the window open. The windows are
// kept in the order they were opened; closing one destroys it. GUI thread only.
#pragma once

#include <vector>

#include <wx/weakref.h>

#include "Quillora/gui/editor/MessageEditorWindow.h"

class CMailingLists;

class CBroadcastEditors : public CMessageEditorWindow::Host {
 public:
  explicit CBroadcastEditors(CMailingLists* lists = nullptr);
  virtual ~CBroadcastEditors();

  // A new window with an empty message, shown and raised; no parent, like the program's
  // other stand-alone windows.
  CMessageEditorWindow* Open();
  void DestroyAll();
  int GetCount() const;
  CMessageEditorWindow* GetEditor(int index) const;

  void Send(CMimeMessageComposer& message, CMessageEditorWindow* window) override;
  void Close(CMessageEditorWindow* window) override;
  DataFieldsPtr GetDataFieldsEnumerator() override;
  void SendTest(CMimeMessageComposer& message, CMessageEditorWindow* window) override;
  bool CanSendTest() override { return true; }

 private:
  void Forget();

  CMailingLists* m_lists;
  std::vector<wxWeakRef<CMessageEditorWindow>> m_windows;
};

// The program's one owner of broadcast windows (GUI thread only).
CBroadcastEditors& BroadcastEditors();
