// CStartupQuestions: the questions of a program that is still starting (the repair
// question, the set-up wizard and its boxes, the box of a failed start), watched while
// the object lives.
//
// Just before any dialog shows, beforeQuestion runs: the shell closes its splash screen
// there, so that no question is ever covered by it. CancelAll (a termination signal
// came) ends the question that waits for an answer as its Cancel would, then each one
// below it in turn once the one above has returned, and answers every later question
// with Cancel without showing it, so a start-up never waits for a user who is gone.
// GUI thread only.
#pragma once

#include <functional>
#include <vector>

#include <wx/modalhook.h>
#include <wx/weakref.h>

class CStartupQuestions : public wxModalDialogHook {
 public:
  explicit CStartupQuestions(std::function<void()> beforeQuestion);
  ~CStartupQuestions() override;
  CStartupQuestions(const CStartupQuestions&) = delete;
  CStartupQuestions& operator=(const CStartupQuestions&) = delete;

  void CancelAll();
  bool IsCancelled() const { return m_cancelled; }

 protected:
  int Enter(wxDialog* dialog) override;
  void Exit(wxDialog* dialog) override;

 private:
  void CancelInnermost();

  std::function<void()> m_beforeQuestion;
  // Innermost last. Weak: a dialog that another hook answered without showing it never
  // reports its end here, but its reference empties when the dialog goes.
  std::vector<wxWeakRef<wxDialog>> m_open;
  bool m_cancelled = false;
};
