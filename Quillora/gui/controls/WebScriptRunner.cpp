// Queued, non-re-entrant script calls to a web view.
#include "Quillora/gui/controls/WebScriptRunner.h"

#include <utility>

#include <wx/webview.h>

void CWebScriptRunner::Run(const wxString& script, Callback done) {
  m_queue.push_back({script, std::move(done)});
  if (!m_busy) Drain();
}

bool CWebScriptRunner::RunNow(const wxString& script, wxString* result) {
  if (m_busy) return false;
  m_busy = true;
  wxString out;
  const bool ok = m_view->RunScript(script, &out);
  m_busy = false;
  if (result != nullptr) *result = out;
  // Calls queued while this one waited run now, each with its own result.
  if (!m_queue.empty()) Drain();
  return ok;
}

void CWebScriptRunner::Drain() {
  while (!m_queue.empty()) {
    Call call = std::move(m_queue.front());
    m_queue.pop_front();
    m_busy = true;
    wxString out;
    const bool ok = m_view->RunScript(call.script, &out);
    m_busy = false;
    // Outside the busy section: the callback may run or queue further scripts.
    if (call.done) call.done(ok, out);
  }
}
