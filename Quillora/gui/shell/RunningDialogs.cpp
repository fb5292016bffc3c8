// The program's modal dialogs: the splash goes first, a termination signal answers them.
#include "Quillora/gui/shell/RunningDialogs.h"

#include <wx/dialog.h>

#include "Quillora/gui/base/DialogClose.h"

CRunningDialogs::CRunningDialogs(std::function<void()> beforeDialog)
    : m_beforeDialog(std::move(beforeDialog)) {
  Register();
}

CRunningDialogs::~CRunningDialogs() { Unregister(); }

void CRunningDialogs::CancelAll() {
  m_cancelled = true;
  CancelInnermost();
}

bool CRunningDialogs::AnyOpen() {
  std::erase_if(m_open, [](const wxWeakRef<wxDialog>& open) { return !open; });
  return !m_open.empty();
}

void CRunningDialogs::CancelInnermost() {
  while (!m_open.empty() && !m_open.back()) m_open.pop_back();
  if (!m_open.empty()) CancelRunningDialog(*m_open.back());
}

int CRunningDialogs::Enter(wxDialog* dialog) {
  if (m_beforeDialog) m_beforeDialog();
  if (m_cancelled) return wxID_CANCEL;
  m_open.emplace_back(dialog);
  return wxID_NONE;
}

void CRunningDialogs::Exit(wxDialog* dialog) {
  std::erase_if(m_open, [dialog](const wxWeakRef<wxDialog>& open) { return !open || open.get() == dialog; });
  // This dialog's loop has returned: the one below goes now, as a button of its own
  // would end it. (Ending an outer loop while an inner one still ran would leave the
  // inner one running, so CancelAll ends only the innermost.)
  if (m_cancelled) CancelInnermost();
}
