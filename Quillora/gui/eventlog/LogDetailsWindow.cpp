// The event viewer: a virtual list over the lines held in memory, a 200 ms timer that
// brings in the lines other threads added, and the three log-file commands.
#include "Quillora/gui/eventlog/LogDetailsWindow.h"

#include <filesystem>

#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/toolbar.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/base/FileChooser.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WindowPlace.h"
#include "Quillora/gui/base/WxText.h"

namespace {

constexpr const char* kPlaceSection = "Log Details Window";
constexpr int kLogToolBarId = 126;
constexpr int kRefreshMilliseconds = 200;
constexpr uint32_t kLargeLogBytes = 32768;
constexpr int kBlankIcon = 3;

constexpr int kIconWidth = 16;
// Room the list leaves around a cell's icon and text.
constexpr int kTimeColumnMargin = 24;

// The widest time text of a log line in the window's font. Lines carry the C library's
// time form, "Www Mmm dd hh:mm:ss yyyy": each name and digit at its widest.
int TimeTextWidth(const wxWindow& window) {
  const auto widest = [&window](std::initializer_list<const char*> texts) {
    wxString wide;
    for (const char* text : texts)
      if (window.GetTextExtent(text).x > window.GetTextExtent(wide).x) wide = text;
    return wide;
  };
  const wxString day = widest({"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"});
  const wxString month = widest({"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"});
  const wxString digit = widest({"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"});
  wxString numbers = "00 00:00:00 0000";
  numbers.Replace("0", digit);
  return window.GetTextExtent(day + " " + month + " " + numbers).x;
}

// While the whole log is read, the window stays responsive.
class PumpWhileReading : public CLogReader::IEventHandler {
 public:
  void OnLineRead() override { IsWaitCancelled(); }
};

}  // namespace

int LogLevelIcon(int level) {
  switch (level) {
    case LOG_WARNING: return 1;
    case LOG_ERROR:
    case LOG_FATAL: return 2;
    case LOG_INFO: return 0;
    default: return -1;
  }
}

// The list asks the window for each row's texts and icon when it draws the row.
class CLogDetailsWindow::List : public wxListCtrl {
 public:
  List(CLogDetailsWindow* owner)
      : wxListCtrl(owner, IDC_LOG_LIST, wxDefaultPosition, wxDefaultSize,
                   wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxLC_SINGLE_SEL),
        m_owner(owner) {}

 private:
  wxString OnGetItemText(long item, long column) const override {
    std::string time, message;
    int level = LOG_INFO;
    if (!m_owner->GetEntry(item, time, message, level)) return wxString();
    return ToWxString(column == 0 ? time : message);
  }
  int OnGetItemColumnImage(long item, long column) const override {
    if (column != 0) return -1;
    std::string time, message;
    int level = LOG_INFO;
    const int icon = m_owner->GetEntry(item, time, message, level) ? LogLevelIcon(level) : -1;
    // A row without an icon gets the blank one, so its time lines up with the others.
    return icon >= 0 ? icon : kBlankIcon;
  }

  CLogDetailsWindow* m_owner;
};

CLogDetailsWindow::CLogDetailsWindow(Host* host, wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Event Viewer", wxDefaultPosition, wxDefaultSize,
              wxDEFAULT_FRAME_STYLE | wxFRAME_NO_TASKBAR),
      m_host(host),
      m_timer(this),
      m_tail(nullptr) {
  wxToolBar* tools = CreateToolBar(wxTB_FLAT | wxTB_HORIZONTAL | wxTB_TEXT | wxTB_HORZ_LAYOUT, kLogToolBarId);
  const wxSize iconSize(16, 16);
  tools->SetToolBitmapSize(iconSize);
  tools->AddTool(ID_LOG_SHOW_ALL, "Show All", wxArtProvider::GetBitmap(wxART_LIST_VIEW, wxART_TOOLBAR, iconSize),
                 "Show All");
  tools->AddTool(ID_LOG_CLEAR, "Clear", wxArtProvider::GetBitmap(wxART_DELETE, wxART_TOOLBAR, iconSize), "Clear");
  tools->AddSeparator();
  tools->AddTool(ID_LOG_SAVE_AS, "Save As...", wxArtProvider::GetBitmap(wxART_FILE_SAVE_AS, wxART_TOOLBAR, iconSize),
                 "Save As...");
  tools->Realize();

  m_list = new List(this);
  m_tail = CListTail(m_list);
  auto* icons = new wxImageList(16, 16, true, 3);
  for (const wxArtID art : {wxART_INFORMATION, wxART_WARNING, wxART_ERROR})
    icons->Add(wxArtProvider::GetBitmap(art, wxART_OTHER, iconSize));
  wxImage blank(iconSize);
  blank.SetAlpha();
  std::fill_n(blank.GetAlpha(), iconSize.GetWidth() * iconSize.GetHeight(), 0);
  icons->Add(wxBitmap(blank));
  m_list->AssignImageList(icons, wxIMAGE_LIST_SMALL);
  m_list->AppendColumn(wxString());
  m_list->AppendColumn(wxString());

  SetClientSize(ConvertDialogToPixels(wxSize(380, 200)));
  if (const std::optional<wxRect> place = ReadWindowPlace(kPlaceSection)) SetSize(*place);
  SetColumnWidths();

  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { ShowAll(); }, ID_LOG_SHOW_ALL);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { Clear(); }, ID_LOG_CLEAR);
  Bind(wxEVT_TOOL, [this](wxCommandEvent&) { SaveAs(); }, ID_LOG_SAVE_AS);
  Bind(wxEVT_TIMER, &CLogDetailsWindow::OnTimer, this);
  Bind(wxEVT_SHOW, &CLogDetailsWindow::OnShow, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
    event.Skip();
    SetColumnWidths();
  });
  // No line is ever selected: a selection is taken back as soon as it is made.
  m_list->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
    m_list->SetItemState(event.GetIndex(), 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
  });
  // The row under the mouse shows its whole message as a tip.
  m_list->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
    event.Skip();
    int flags = 0;
    const long row = m_list->HitTest(event.GetPosition(), flags);
    std::string time, message;
    int level = LOG_INFO;
    const wxString tip = row >= 0 && GetEntry(row, time, message, level) ? ToWxString(message) : wxString();
    if (m_list->GetToolTipText() != tip) m_list->SetToolTip(tip);
  });
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE && event.GetModifiers() == wxMOD_NONE)
      Close();
    else
      event.Skip();
  });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) {
    Hide();
    if (m_host != nullptr)
      m_host->OnLogDetailsWindowClosed(this);
    else
      Destroy();
  });
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_LOG_DETAILS); });
  m_timer.Start(kRefreshMilliseconds);
}

CLogDetailsWindow::~CLogDetailsWindow() {
  m_timer.Stop();
  StorePlace();
}

void CLogDetailsWindow::StorePlace() { WriteWindowPlace(kPlaceSection, GetRect()); }

void CLogDetailsWindow::AddLine(const std::string& line) {
  std::lock_guard<std::mutex> guard(m_linesLock);
  m_reader.AddLine(line);
}

bool CLogDetailsWindow::GetEntry(long row, std::string& time, std::string& message, int& level) const {
  std::lock_guard<std::mutex> guard(m_linesLock);
  return row >= 0 && m_reader.GetEntry(static_cast<size_t>(row), time, message, level);
}

void CLogDetailsWindow::SetColumnWidths() {
  if (m_list == nullptr) return;
  // The time column as wide as the widest time the log can hold in the list's font, with
  // its icon and the list's margins; the messages take the rest.
  const int timeWidth = TimeTextWidth(*m_list) + kIconWidth + m_list->FromDIP(kTimeColumnMargin);
  m_list->SetColumnWidth(0, timeWidth);
  m_list->SetColumnWidth(1, std::max(50, m_list->GetClientSize().GetWidth() - timeWidth - m_list->FromDIP(30)));
}

void CLogDetailsWindow::OnTimer(wxTimerEvent&) {
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(m_linesLock);
    count = m_reader.GetCount();
  }
  if (static_cast<size_t>(m_list->GetItemCount()) == count) return;
  const bool follow = m_tail.IsFollowing();
  m_list->SetItemCount(static_cast<long>(count));
  if (follow) m_tail.ShowNewest();
  m_list->Refresh();
}

void CLogDetailsWindow::OnShow(wxShowEvent& event) {
  event.Skip();
  {
    std::lock_guard<std::mutex> guard(m_linesLock);
    m_reader.Clear();
  }
  m_list->SetItemCount(0);
  SetColumnWidths();
}

void CLogDetailsWindow::ShowAll() {
  wxBusyCursor busy;
  wxWindowUpdateLocker frozen(m_list);
  m_list->SetItemCount(0);
  CWaitScope wait;
  if (GetEventLogSize() > kLargeLogBytes) wait.ShowResource(IDS_LOADING_EVENT_LOG, this);

  // The file is read into a reader of its own, outside the window's lock: the read keeps
  // the window's events flowing, and a thread that writes a log line meanwhile (holding
  // the log's mutex) must not wait on a lock held across that. Lines added to the window
  // during the read are in the file already and are replaced by what was read.
  CLogReader loaded;
  PumpWhileReading pump;
  const bool read = loaded.Read(GetEventLogPath(), false, &pump);
  if (!read) {
    // A log that is not there yet is made empty; one that cannot even be made is reported.
    FILE* created = std::fopen(GetEventLogPath().c_str(), "a");
    if (created != nullptr)
      std::fclose(created);
    else
      AppMessageBoxId(this, IDP_LOG_OPEN_FAILED, Platform::MB_OK);
  }
  size_t count = 0;
  {
    std::lock_guard<std::mutex> guard(m_linesLock);
    m_reader = std::move(loaded);
    count = m_reader.GetCount();
  }
  m_list->SetItemCount(static_cast<long>(count));
  SetColumnWidths();
  m_tail.ShowNewest();
  wait.Hide();
}

void CLogDetailsWindow::Clear() {
  // The viewer's own question, above it (also when a dialog of the program waits below).
  if (AppMessageBox(this, "Are you sure you want to delete contents of the event log?",
                    Platform::MB_YESNO | Platform::MB_ICONQUESTION) != Platform::IDYES)
    return;
  TrimEventLog(0);
  ShowAll();
}

void CLogDetailsWindow::SaveAs() {
  CFileChooser dialog(this, "Save As", wxString(), "Text File (*.text)|*.txt|All Files (*.*)|*.*",
                      wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
  if (dialog.ShowModal() != wxID_OK) return;
  std::string path = dialog.GetChosenPath();
  if (std::filesystem::path(path).filename().string().find('.') == std::string::npos) path += ".txt";
  SaveEventLogAs(path);
}
