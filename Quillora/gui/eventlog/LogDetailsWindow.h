// CLogDetailsWindow: the "Event Viewer", a window beside the main window that follows the
// event log as it is written, and loads, empties or copies the whole log file.
//
// While shown it collects every line handed to AddLine (from any thread) and shows them
// at most 200 ms later, newest in view unless the user has scrolled up to older ones
// (CListTail); each show or hide starts it empty again. Show All ends on the newest line. The list
// is virtual: its texts come from the lines held in memory when they are drawn, so a log
// of many thousands of lines is shown at once. Lines cannot be selected. The window keeps
// its place in the settings ("Log Details Window": Left, Top, Width, Height) when it is
// destroyed and opens there when all four are stored. Closing it (close box or Esc)
// tells its host, which destroys it.
#pragma once

#include <mutex>

#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/timer.h>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/LogReader.h"
#include "Quillora/gui/controls/ListTail.h"

inline constexpr uint32_t IDS_LOADING_EVENT_LOG = 62052;
inline constexpr uint32_t IDP_LOG_OPEN_FAILED = 62215;
inline constexpr Platform::StringTableEntry kLogDetailsWindowStrings[] = {
    {IDS_LOADING_EVENT_LOG, "IDS_LOADING_EVENT_LOG", "Loading the events log"},
    {IDP_LOG_OPEN_FAILED, "IDP_LOG_OPEN_FAILED", "Failed to open the log."},
};
inline const Platform::StringTableRegistration kLogDetailsWindowStringsRegistered{kLogDetailsWindowStrings};

inline constexpr int IDD_LOG_DETAILS = 125;
inline constexpr int IDC_LOG_LIST = 1278;
inline constexpr int ID_LOG_SHOW_ALL = 32876;
inline constexpr int ID_LOG_CLEAR = 32877;
inline constexpr int ID_LOG_SAVE_AS = 32878;

// The list's icon for a log level: 0 information, 1 warning, 2 error or fatal; -1 (none)
// for the debug levels.
int LogLevelIcon(int level);

class CLogDetailsWindow : public wxFrame {
 public:
  class Host {
   public:
    virtual void OnLogDetailsWindowClosed(CLogDetailsWindow* window) = 0;

   protected:
    ~Host() = default;
  };

  // Made hidden; a null host means the window destroys itself when closed.
  CLogDetailsWindow(Host* host, wxWindow* parent);
  ~CLogDetailsWindow() override;

  // One formatted log line, from any thread.
  void AddLine(const std::string& line);

  void ShowAll();
  void Clear();
  void SaveAs();

  wxListCtrl* GetList() const { return m_list; }
  // The entry a row shows: its time text, message and level; false outside the lines.
  bool GetEntry(long row, std::string& time, std::string& message, int& level) const;

 private:
  class List;

  void OnTimer(wxTimerEvent& event);
  void OnShow(wxShowEvent& event);
  void SetColumnWidths();
  void StorePlace();

  Host* m_host;
  wxListCtrl* m_list;
  wxTimer m_timer;
  mutable std::mutex m_linesLock;  // guards m_reader
  CLogReader m_reader;
  CListTail m_tail;
};
