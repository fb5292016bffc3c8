// List control with a hint while it is empty.
#include "Quillora/gui/controls/ListCtrlEx.h"

#include <vector>

#include <wx/dcclient.h>
#include <wx/settings.h>
#include <wx/arrstr.h>

namespace {

// The text broken into lines no wider than width, at blanks; a word longer than the
// width stands on a line of its own. Measured with the font the dc draws with.
std::vector<wxString> WrapWords(wxDC& dc, const wxString& text, int width) {
  std::vector<wxString> lines;
  wxString line;
  for (const wxString& word : wxSplit(text, ' ', '\0')) {
    const wxString candidate = line.empty() ? word : line + " " + word;
    if (!line.empty() && dc.GetTextExtent(candidate).x > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = candidate;
    }
  }
  lines.push_back(line);
  return lines;
}

}  // namespace

CListCtrlEx::CListCtrlEx(const wxString& emptyText) : m_emptyText(emptyText) {}

CListCtrlEx::CListCtrlEx(wxWindow* parent, wxWindowID id, long style, const wxString& emptyText)
    : m_emptyText(emptyText) {
  Create(parent, id, wxDefaultPosition, wxDefaultSize, style);
}

bool CListCtrlEx::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style) {
  if (!wxListCtrl::Create(parent, id, pos, size, style)) return false;
  // The items are painted by an inner window below the header; the hint goes there.
  GetItemsWindow()->Bind(wxEVT_PAINT, &CListCtrlEx::OnItemsPaint, this);
  return true;
}

wxString CListCtrlEx::DefaultEmptyText() { return _("There are no items in this view."); }

wxString CListCtrlEx::GetEmptyText() const { return m_emptyText.empty() ? DefaultEmptyText() : m_emptyText; }

void CListCtrlEx::DeselectAll() {
  long item = -1;
  while ((item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1) {
    SetItemState(item, 0, wxLIST_STATE_SELECTED);
  }
}

void CListCtrlEx::SelectItem(long item) {
  EnsureVisible(item);
  SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

wxWindow* CListCtrlEx::GetItemsWindow() const {
  // The generic control (the one GTK uses) keeps its items in m_mainWin, whose class is
  // private to the toolkit but derives from wxWindow alone, so the pointer is the window's.
  return reinterpret_cast<wxWindow*>(m_mainWin);
}

wxRect CListCtrlEx::GetEmptyTextRect() const {
  // The items window starts right below the header, so its top is the header's bottom.
  wxRect rect(wxPoint(0, 0), GetItemsWindow()->GetClientSize());
  rect.y += kEmptyTextTop;
  rect.height -= kEmptyTextTop;
  return rect;
}

void CListCtrlEx::DrawEmptyText(wxDC& dc) const {
  const wxRect rect = GetEmptyTextRect();
  dc.SetBrush(wxBrush(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW)));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(rect);
  dc.SetFont(wxSystemSettings::GetFont(wxSYS_ANSI_VAR_FONT));
  dc.SetTextForeground(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // Word breaks at the rectangle's width; the text is not clipped to the rectangle.
  int y = rect.y;
  for (const wxString& line : WrapWords(dc, GetEmptyText(), rect.width)) {
    const wxSize extent = dc.GetTextExtent(line.empty() ? wxString(" ") : line);
    dc.DrawText(line, rect.x + (rect.width - extent.x) / 2, y);
    y += extent.y;
  }
  dc.SetBrush(wxNullBrush);
  dc.SetPen(wxNullPen);
  dc.SetFont(wxNullFont);
}

void CListCtrlEx::OnItemsPaint(wxPaintEvent& event) {
  // The control's own painting always runs as well (it keeps its state in order there);
  // with no items it draws nothing over the hint.
  event.Skip();
  if (GetItemCount() > 0) return;
  wxPaintDC dc(GetItemsWindow());
  DrawEmptyText(dc);
}
