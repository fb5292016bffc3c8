// The process-wide wait dialog, its scopes and its message pump.
//
// Long operations show a line in the one wait dialog through a CWaitScope; scopes nest,
// each adding its line, and the dialog goes when the outermost scope hides. The nesting,
// the level of each scope, the progress range and which level moves the bar are kept
// here, whatever draws them: the windowed program installs a view (IWaitDialogView) that
// mirrors every change, and headless nothing is drawn but the rules still hold.
//
// Progress modes (fixed by the outermost scope): 1 every level moves the bar and sets its
// range; 2 only the outermost level (0) does; 4 every level sets the range and only the
// innermost level moves it.
//
// IsWaitCancelled runs the pump (installed by the GUI: on the GUI thread it dispatches
// pending events and idle work; elsewhere it does nothing) and answers
// whether a quit arrived or the shown dialog's stop request is set. Callers run it once per
// record only to keep the window responsive.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum WaitProgressMode {
  WAIT_PROGRESS_EVERY_LEVEL = 1,
  WAIT_PROGRESS_OUTERMOST = 2,
  WAIT_PROGRESS_INNERMOST = 4,
};

// The drawn dialog. Called under the dialog's lock on the thread that shows or hides.
class IWaitDialogView {
 public:
  virtual ~IWaitDialogView() = default;
  // Disables parent (null: the main window's last active pop-up), creates the dialog,
  // centres and shows it.
  virtual void Create(void* parent) = 0;
  virtual void AddLine(const std::string& text) = 0;
  // Range 0..range, position 0; a range of 0 is an endless animation.
  virtual void SetProgressRange(int range) = 0;
  virtual void StepProgress(int n) = 0;
  // Marks the last line as done.
  virtual void TickLastLine() = 0;
  // Marks the last line as failed: the step did not do its work.
  virtual void FailLastLine() = 0;
  // Re-enables the parent and destroys the dialog.
  virtual void Destroy() = 0;
};

// Installs the view (not owned); null goes back to headless. Only while no dialog is shown.
void SetWaitDialogView(IWaitDialogView* view);

// The pump; answers true when a quit message arrived. It is called on whatever thread
// asks, and must dispatch only when that is the GUI thread. Empty: the headless pump,
// which dispatches nothing.
void SetWaitPump(std::function<bool()> pump);

// The dialog's own operations, as the scopes use them.
// Adds a line at the next level (creating the dialog at level 0) and returns that level.
int ShowWaitDialog(const std::string& text, void* parent, int range, int mode);
// The same with the string-table text of stringId.
int ShowWaitDialogResource(uint32_t stringId, void* parent, int range, int mode);
// Ticks the last line and lowers the nesting; destroys the dialog at 0.
void HideWaitDialog();
// The same for a step that failed: its line is marked failed, never ticked.
void FailWaitDialog();
// Runs the pump; true when a quit message arrived.
bool PumpWaitMessages();

bool IsWaitCancelled();

// The dialog's stop request (no control sets it: its stop button stays disabled).
void SetWaitStopRequest(bool requested);

struct WaitDialogState {
  int nesting = 0;    // 0: no dialog shown
  int mode = 0;       // the progress mode fixed by the outermost scope
  int range = 0;
  int position = 0;
  std::vector<std::string> lines;
  std::vector<bool> done;    // per line: ticked by a hide
  std::vector<bool> failed;  // per line: ended as failed (then not done)
  bool stopRequested = false;
};
WaitDialogState GetWaitDialogState();

class CWaitScope {
 public:
  CWaitScope() = default;
  CWaitScope(const CWaitScope&) = delete;
  CWaitScope& operator=(const CWaitScope&) = delete;
  ~CWaitScope();

  // Adds text as a new line of the dialog. With onlyIfNoneShown, answers false and does
  // nothing when a dialog is already shown. A scope that is shown already is hidden first.
  bool Show(const std::string& text, void* parent = nullptr, int range = 0,
            int mode = WAIT_PROGRESS_EVERY_LEVEL, bool onlyIfNoneShown = false);
  // Show with the string-table text of stringId.
  bool ShowResource(uint32_t stringId, void* parent = nullptr, int range = 0,
                    int mode = WAIT_PROGRESS_EVERY_LEVEL, bool onlyIfNoneShown = false);
  // Moves the bar by n when this scope's level owns it in the dialog's mode.
  void StepProgress(int n);
  void Hide();
  // Hides the scope's line marked as failed.
  void Fail();

  bool IsShown() const { return m_shown; }
  int GetLevel() const { return m_level; }  // -1 when not shown

 private:
  bool m_shown = false;
  int m_level = -1;
};
