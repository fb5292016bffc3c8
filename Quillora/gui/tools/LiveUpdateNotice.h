// The update check as the main window runs it: the hourly step and the notice it shows.
//
// CLiveUpdateMonitor belongs to the main window. At creation and then every hour, when
// [Execution] LiveUpdate is on, the step stops the checker, shows its reply when the last
// run had news, and starts it again (so a request goes out at once); when the setting is
// off the step only stops the checker, and no request goes out. The notice is the reply as
// plain text (markup and '&' shown as they are) in a small window at the main window's
// lower right corner; a click on it closes it, and a newer notice takes its place.
#pragma once

#include <memory>
#include <string>

#include <wx/popupwin.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/liveupdate/LiveUpdateChecker.h"

inline constexpr CSettingKey kLiveUpdate{"Execution", "LiveUpdate", "", 0};

class wxStaticText;

class CLiveUpdateNotice : public wxPopupWindow {
 public:
  CLiveUpdateNotice(wxWindow* mainWindow, const std::string& text);
  wxStaticText* GetText() const { return m_text; }

 private:
  wxStaticText* m_text;
};

class CLiveUpdateMonitor : public wxEvtHandler {
 public:
  static constexpr int kPeriodMilliseconds = 60 * 60 * 1000;

  // Starts the hourly timer and runs the first step at once.
  CLiveUpdateMonitor(wxWindow* mainWindow, std::string serviceAddress, int buildNumber);
  ~CLiveUpdateMonitor() override;

  // One step of the timer.
  void Step();

  CLiveUpdateChecker& GetChecker() { return m_checker; }
  // The notice shown now; null when none is.
  CLiveUpdateNotice* GetNotice() const { return m_notice.get(); }
  bool IsTimerRunning() const { return m_timer.IsRunning(); }

 private:
  wxWindow* m_mainWindow;
  CLiveUpdateChecker m_checker;
  wxTimer m_timer;
  wxWeakRef<CLiveUpdateNotice> m_notice;
};

// The monitor of the program's main window: the service address (this build's unless
// another was set) and this build's number.
std::unique_ptr<CLiveUpdateMonitor> CreateLiveUpdateMonitor(wxWindow* mainWindow);
// Another service address for the monitors made from now on ("" for this build's): a
// test's server on loopback.
void SetLiveUpdateServiceAddress(std::string address);
