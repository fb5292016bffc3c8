// The start-up's questions: the splash goes first, a termination signal answers them.
#include "Quillora/gui/shell/StartupQuestions.h"

#include <wx/dialog.h>

#include "Quillora/gui/base/DialogClose.h"

CStartupQuestions::CStartupQuestions(std::function<void()> beforeQuestion)
    : m_beforeQuestion(std::move(beforeQuestion)) {
  Register();
}

CStartupQuestions::~CStartupQuestions() { Unregister(); }

void CStartupQuestions::CancelAll() {
  m_cancelled = true;
  CancelInnermost();
}

void CStartupQuestions::CancelInnermost() {
  while (!m_open.empty() && !m_open.back()) m_open.pop_back();
  if (!m_open.empty()) CancelRunningDialog(*m_open.back());
}

int CStartupQuestions::Enter(wxDialog* dialog) {
  if (m_beforeQuestion) m_beforeQuestion();
  if (m_cancelled) return wxID_CANCEL;
  m_open.emplace_back(dialog);
  return wxID_NONE;
}

void CStartupQuestions::Exit(wxDialog* dialog) {
  std::erase_if(m_open, [dialog](const wxWeakRef<wxDialog>& open) { return !open || open.get() == dialog; });
  // This question's loop has returned: the one below goes now, as a button of its own
  // would end it. (Ending an outer loop while an inner one still ran would leave the
  // inner one running, so CancelAll ends only the innermost.)
  if (m_cancelled) CancelInnermost();
}
