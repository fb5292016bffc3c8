// CWaitDlg: the window of the process-wide wait dialog, and its installation as the view
// and pump of Quillora/Shared/Utility/WaitDialog.h (which keeps the nesting, levels and
// progress rules).
//
// The window shows the newest line over a progress bar, a Stop button that is never
// enabled, a Details button, and below a separator the list of actions: one line per
// level, indented by its level, with a running or done mark. With the list hidden the
// window is 100 pixels high, with it 310 (or what its controls need, when more); its
// width and top-left corner stay. Whether the list is shown is the setting
// General/ShowWaitDetails (default 1), read when the window opens and written when it
// closes. A progress range of 0 shows an endless animation. Closing the outermost level
// fills the bar, enables again the windows it disabled and destroys the window. While it
// is shown every other top-level window of the program is disabled.
//
// The parent a scope passes (void* in the headless layer) is a wxWindow*; without one the
// dialog belongs to the program's active top-level window, else its main window.
//
// InstallWaitDialog makes every CWaitScope of the program show this window and makes
// IsWaitCancelled pump the GUI thread's events: on the GUI thread it dispatches every
// pending event and the idle work and answers true once after a quit request
// (CGuiApp::ExitMainLoop); on any other thread it does nothing and answers false.
#pragma once

#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/Settings.h"

inline constexpr uint32_t IDS_WAIT_DETAILS_SHOW = 62900;
inline constexpr uint32_t IDS_WAIT_DETAILS_HIDE = 62901;
inline constexpr Platform::StringTableEntry kWaitDlgStrings[] = {
    {IDS_WAIT_DETAILS_SHOW, "IDS_WAIT_DETAILS_SHOW", "&Details >>"},
    {IDS_WAIT_DETAILS_HIDE, "IDS_WAIT_DETAILS_HIDE", "<< &Details"},
};
inline const Platform::StringTableRegistration kWaitDlgStringsRegistered{kWaitDlgStrings};

inline constexpr CSettingKey kShowWaitDetails{"General", "ShowWaitDetails", "", 1};

class CSeparator;
class wxButton;

class CWaitDlg : public wxDialog {
 public:
  static constexpr int kHeightWithDetails = 310;
  static constexpr int kHeightWithoutDetails = 100;
  enum { kImageRunning = 0, kImageDone = 1, kImageFailed = 2 };

  explicit CWaitDlg(wxWindow* parent);

  // A new last line at the given level, marked running, scrolled into view and shown in
  // the label above the bar.
  void AddMessage(const wxString& text, int level);
  // The last line still marked running becomes done.
  void MarkLastMessageDone();
  // The last line still marked running becomes failed: its step did not do its work.
  void MarkLastMessageFailed();
  // 0: endless animation; otherwise 0..range at position 0.
  void SetProgressRange(int range);
  void StepProgress(int n);
  void FillProgress();
  void ShowDetails(bool show);
  bool IsDetailsShown() const { return m_detailsShown; }

  wxStaticText* GetProgressText() const { return m_progressText; }
  wxGauge* GetGauge() const { return m_gauge; }
  wxListCtrl* GetActions() const { return m_actions; }
  wxButton* GetStopButton() const { return m_stop; }
  wxButton* GetDetailsButton() const { return m_details; }
  bool IsPulsing() const { return m_pulse.IsRunning(); }

 private:
  void MarkLastRunningMessage(int image);
  void FitColumn();

  wxStaticText* m_progressText;
  wxGauge* m_gauge;
  CSeparator* m_separator;
  wxStaticText* m_actionsLabel;
  wxListCtrl* m_actions;
  wxButton* m_stop;
  wxButton* m_details;
  wxTimer m_pulse;
  bool m_detailsShown = false;
};

// The window of the shown wait dialog; null when none is shown.
CWaitDlg* GetWaitDlg();

// Installs the window as the wait dialog's view and the GUI thread's pump; Uninstall goes
// back to headless (only while no dialog is shown).
void InstallWaitDialog();
void UninstallWaitDialog();
