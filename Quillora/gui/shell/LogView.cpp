// The event-log pane.
#include "Quillora/gui/shell/LogView.h"

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/sizer.h>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/gui/base/WxText.h"

// The initialisers run in the order the members are declared, so m_list must stay declared before
// m_tail, which is built from it.
CLogView::CLogView(wxWindow* parent, wxWindowID id)
    : wxPanel(parent, id),
      m_list(new wxListCtrl(this, IDC_LOG_LIST, wxDefaultPosition, wxDefaultSize,
                            wxLC_REPORT | wxLC_NO_HEADER | wxLC_SINGLE_SEL | wxBORDER_NONE)),
      m_timer(this),
      m_tail(m_list) {
  m_list->InsertColumn(0, wxString());
  auto* images = new wxImageList(16, 16, true, 3);
  // The order here must match kImageInfo, kImageWarning and kImageError (0, 1, 2), which
  // ImageOfLevel returns as indexes.
  for (const char* art : {wxART_INFORMATION, wxART_WARNING, wxART_ERROR}) {
    images->Add(wxArtProvider::GetBitmap(art, wxART_LIST, wxSize(16, 16)));
  }
  // Assigning hands the image list to the control, which deletes it.
  m_list->AssignImageList(images, wxIMAGE_LIST_SMALL);
  // A line is never left selected.
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    m_list->SetItemState(event.GetIndex(), 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  });
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(m_list, 1, wxEXPAND);
  SetSizer(sizer);
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) { TakeQueuedLines(); });
  // Shown again (the events view chosen), the view has its size only after the layout.
  Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
    event.Skip();
    if (event.IsShown() && m_tail.WasFollowing()) CallAfter([this] { m_tail.ShowNewest(); });
  });
  m_timer.Start(kTakeMilliseconds);
}

int CLogView::ImageOfLevel(int level) {
  switch (level) {
    case LOG_WARNING: return kImageWarning;
    case LOG_ERROR:
    case LOG_FATAL: return kImageError;
    case LOG_INFO: return kImageInfo;
    // Any other level, debug included, gets no icon.
    default: return -1;
  }
}

void CLogView::AddLine(int level, const std::string& message) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_queue.push_back(Entry{level, message});
}

void CLogView::TakeQueuedLines() {
  std::vector<Entry> batch;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The swap empties the queue in one short step, so threads in AddLine do not wait while the
    // list is filled.
    batch.swap(m_queue);
  }
  if (batch.empty()) return;
  // Decided before the lines go in: the user's place is where the view is now.
  const bool follow = m_tail.IsFollowing();
  m_list->Freeze();
  for (const Entry& entry : batch) InsertEntry(entry);
  m_list->Thaw();
  // Fits the only column to its longest line after each batch; there is no header to drag it
  // wider.
  m_list->SetColumnWidth(0, wxLIST_AUTOSIZE);
  if (follow) m_tail.ShowNewest();
}

void CLogView::InsertEntry(const Entry& entry) {
  const int limit = ReadIntSettingByKey(kLogViewLines);
  const long item = m_list->InsertItem(m_list->GetItemCount(), ToWxString(entry.message), ImageOfLevel(entry.level));
  if (item < 0) return;  // not inserted: the line is dropped
  if (m_list->GetItemCount() > limit && m_list->GetItemCount() > 0) m_list->DeleteItem(0);
}
