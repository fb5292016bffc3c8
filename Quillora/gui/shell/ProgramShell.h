// CProgramShell: the program's start-up and shut-down (ProgramLifetime) with the real
// windows, for whichever application object runs the event loop: the splash screen
// (General/ShowSplash; the picture "Images/Splash256.bmp", or "Images/Splash16.bmp" on a
// screen of 256 colours or fewer, beside the program; none when the file is missing)
// until the main window exists or a question is asked (nothing covers a question), the
// main window, the repair after an unclean run, the first start, the raise that a second
// start asks for, new event-log lines into the events view, and termination signals and
// the end of the desktop session as an orderly close. What a run hands to the next: the
// address history of the address boxes (read before the main window is made, written
// after the shut-down) and the event viewer (made again at the end of the start-up when
// the last run left it open).
//
// A start-up that fails shows 62198 with the reason and answers false; a start that only
// brought the running instance to the front answers false without a box. A termination
// signal that comes while the start-up runs answers its questions with Cancel (the box of
// a failed start too): the first start's set-up then counts as not done, and a program
// that got up closes in order at once. One that comes later ends every dialog that runs
// as its Cancel would (a new autoresponder's sheet undoes the new autoresponder) before
// the main window closes.
#pragma once

#include <memory>
#include <string>

#include <wx/weakref.h>
#include <wx/window.h>

#include "Platform/StringTable.h"
#include "Quillora/gui/shell/ProgramLifetime.h"

class CMainFrame;
class CRunningDialogs;
class wxTimer;

inline constexpr uint32_t IDS_RAISED_BY_OTHER_START = 62229;
inline constexpr Platform::StringTableEntry kProgramShellStrings[] = {
    {IDS_RAISED_BY_OTHER_START, "IDS_RAISED_BY_OTHER_START",
     "Another start of the program brought this window to the front."},
};
inline const Platform::StringTableRegistration kProgramShellStringsRegistered{kProgramShellStrings};

class CProgramShell {
 public:
  CProgramShell();
  ~CProgramShell();
  CProgramShell(const CProgramShell&) = delete;
  CProgramShell& operator=(const CProgramShell&) = delete;

  // Runs the start-up; false when the program is to end now.
  bool Start();
  // Runs the shut-down once, after a Start that answered true.
  void Stop();

  bool IsStarted() const { return m_started; }
  // 0 when the program may end quietly (also after raising the running instance), 1 after
  // a failed start.
  int GetExitCode() const { return m_exitCode; }
  CMainFrame* GetMainFrame() const;

 private:
  void ShowSplash();
  void CloseSplash();
  void TakeLogLines();
  bool RaiseFromOtherStart();
  void CloseForShutdown();
  void CloseWhenNoDialogRuns();

  ProgramParts m_parts;
  CMainFrame* m_frame = nullptr;
  // The splash screen while the program starts. Weak: the toolkit's splash closes itself
  // at the user's first click or key.
  wxWeakRef<wxWindow> m_splash;
  std::unique_ptr<CRunningDialogs> m_dialogs;  // from the start-up to the shut-down
  std::unique_ptr<wxTimer> m_closeRetry;
  bool m_started = false;
  bool m_stopped = false;
  bool m_closeRequested = false;
  int m_exitCode = 0;
};

// The box of a start-up that failed: 62198 with the reason (at most 1024 characters),
// owned by no window.
void ReportStartFailure(const std::string& reason);
