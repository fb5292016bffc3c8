// CKeptFocus: which control has the keyboard focus in each top-level window, noted before
// the windows are disabled for a while and handed back after they are enabled again.
//
// This toolkit clears a window's focus when the window is disabled and leaves it cleared
// when the window is enabled again, inactive windows included: a dialog under the one in
// use would then ignore Return and Escape until the user clicked into it. Restore gives
// every window that lost its control that control back, without activating the window;
// a control that has gone or stays disabled is left alone. GUI thread only.
#pragma once

#include <vector>

#include <wx/weakref.h>
#include <wx/window.h>

class CKeptFocus {
 public:
  CKeptFocus();
  void Restore() const;

 private:
  struct Kept {
    wxWeakRef<wxWindow> control;
    void* widget = nullptr;  // the toolkit's widget of the control that had the focus
  };
  std::vector<Kept> m_kept;
};
