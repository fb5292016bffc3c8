// The broadcast editor windows and their owner.
#include "Quillora/gui/newitem/BroadcastEditors.h"

#include <algorithm>

#include <wx/utils.h>

#include "Platform/MessageBox.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/newitem/BroadcastSending.h"
#include "Quillora/gui/setup/TestRecipient.h"
#include "Quillora/store/MailingLists.h"

CBroadcastEditors::CBroadcastEditors(CMailingLists* lists) : m_lists(lists) {}

CBroadcastEditors::~CBroadcastEditors() { DestroyAll(); }

CMessageEditorWindow* CBroadcastEditors::Open() {
  wxBusyCursor busy;
  auto* window = new CMessageEditorWindow(0, this, nullptr);
  m_windows.emplace_back(window);
  window->Show();
  window->Raise();
  return window;
}

void CBroadcastEditors::Forget() {
  m_windows.erase(std::remove_if(m_windows.begin(), m_windows.end(),
                                 [](const wxWeakRef<CMessageEditorWindow>& window) {
                                   return !window || window->IsBeingDeleted();
                                 }),
                  m_windows.end());
}

void CBroadcastEditors::DestroyAll() {
  Forget();
  for (auto& window : m_windows) window->Destroy();
  m_windows.clear();
}

int CBroadcastEditors::GetCount() const {
  return static_cast<int>(std::count_if(m_windows.begin(), m_windows.end(), [](const auto& window) {
    return window && !window->IsBeingDeleted();
  }));
}

CMessageEditorWindow* CBroadcastEditors::GetEditor(int index) const {
  int live = 0;
  for (const auto& window : m_windows) {
    if (!window || window->IsBeingDeleted()) continue;
    if (live++ == index) return window.get();
  }
  return nullptr;
}

void CBroadcastEditors::Send(CMimeMessageComposer& message, CMessageEditorWindow* window) {
  CMailingLists& lists = m_lists != nullptr ? *m_lists : GetMailingLists();
  // A broadcast that would reach nobody goes only when the user says so; else the window
  // stays with its message.
  const std::vector<std::string> unreached = AutorespondersReachingNobody(message, lists);
  if (!unreached.empty() &&
      AppMessageBox(window, NobodyReachedQuestion(unreached),
                    Platform::MB_YESNO | Platform::MB_ICONQUESTION | Platform::MB_DEFBUTTON2) != Platform::IDYES)
    return;
  // A failure leaves here before the window closes: the message stays where the user can
  // send it again or save it.
  SendBroadcast(message, lists);
  Close(window);
}

void CBroadcastEditors::Close(CMessageEditorWindow* window) {
  // Destroying is deferred to idle time, so a window may close from its own command.
  window->Destroy();
  Forget();
}

DataFieldsPtr CBroadcastEditors::GetDataFieldsEnumerator() { return CreateCommonDataFields(); }

void CBroadcastEditors::SendTest(CMimeMessageComposer& message, CMessageEditorWindow* window) {
  CTestRecipient tests;
  SendBroadcastTests(message, m_lists != nullptr ? *m_lists : GetMailingLists(), tests, window);
}

CBroadcastEditors& BroadcastEditors() {
  static CBroadcastEditors editors;  // GUI thread only
  return editors;
}
