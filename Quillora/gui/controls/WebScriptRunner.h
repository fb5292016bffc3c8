// CWebScriptRunner: every script call to a web view goes through one runner, one at a
// time.
//
// wxWebView::RunScript waits for its result in a nested event loop with one shared result
// slot, so a script call started from a timer or idle handler while another waits would
// hand both callers wrong results. The runner keeps a busy flag: a call made while a script
// runs is queued and runs after it, in order, and its callback receives its own result.
// The callbacks run on the GUI thread, outside any script call; a callback may queue more
// scripts. The web view must have finished loading (wxEVT_WEBVIEW_LOADED) before scripts
// read its document.
#pragma once

#include <deque>
#include <functional>

#include <wx/string.h>

class wxWebView;

class CWebScriptRunner {
 public:
  using Callback = std::function<void(bool ok, const wxString& result)>;

  explicit CWebScriptRunner(wxWebView* view) : m_view(view) {}
  CWebScriptRunner(const CWebScriptRunner&) = delete;
  CWebScriptRunner& operator=(const CWebScriptRunner&) = delete;

  // Runs the script now when no script runs, else after the ones before it; done (may be
  // empty) gets the success and the script's result as text.
  void Run(const wxString& script, Callback done = {});

  // Runs the script at once and answers its result; false without running it when a script
  // runs already (the caller is inside another call's wait) or when the script failed.
  bool RunNow(const wxString& script, wxString* result = nullptr);

  bool IsBusy() const { return m_busy; }
  size_t GetQueuedCount() const { return m_queue.size(); }

 private:
  struct Call {
    wxString script;
    Callback done;
  };
  void Drain();

  wxWebView* m_view;
  bool m_busy = false;
  std::deque<Call> m_queue;
};
