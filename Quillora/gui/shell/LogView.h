// CLogView: the main window's "Events" view, the message of each new event-log line with
// its level's icon, newest at the bottom.
//
// AddLine may be called on any thread: it only queues the line under a lock. The GUI
// thread takes the queue every 200 ms and inserts the whole batch with drawing frozen, so
// a burst of lines costs one redraw. The list keeps at most [Layout] LogViewLines lines
// (500 by default), read for every inserted line: each insertion beyond the limit drops
// the oldest line, so a lowered limit trims one old line per new one. Lines are never
// selected. Lines queued before the window exists wait for it.
//
// The view follows the newest line: new lines scroll it to the bottom, unless the user has
// scrolled up from there to read older ones (then it stays put until the user scrolls
// back down). While the view is hidden it keeps following (or not) as it was left, and it
// shows the newest line when it comes back.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/gui/controls/ListTail.h"

inline constexpr CSettingKey kLogViewLines{"Layout", "LogViewLines", "", 500};
inline constexpr int IDC_LOG_LIST = 1170;

class CLogView : public wxPanel {
 public:
  static constexpr int kTakeMilliseconds = 200;
  // Image list indexes; debug lines have none.
  enum { kImageInfo = 0, kImageWarning = 1, kImageError = 2 };

  CLogView(wxWindow* parent, wxWindowID id);

  void AddLine(int level, const std::string& message);

  wxListCtrl* GetList() const { return m_list; }
  // The image a level shows (-1 for none).
  static int ImageOfLevel(int level);
  // Takes the queue now (the timer's work).
  void TakeQueuedLines();

 private:
  struct Entry {
    int level;
    std::string message;
  };
  void InsertEntry(const Entry& entry);

  wxListCtrl* m_list;
  wxTimer m_timer;
  std::mutex m_lock;
  std::vector<Entry> m_queue;
  CListTail m_tail;
};
