// CListCtrlEx: the list control of most views and dialogs. While it has no items it
// shows a hint, centred and word-wrapped, 10 pixels below its column header (or below its
// top edge when it has none); unless told otherwise the hint reads
// "There are no items in this view.". Besides that it provides DeselectAll and SelectItem.
#pragma once

#include <wx/dc.h>
#include <wx/listctrl.h>

class CListCtrlEx : public wxListCtrl {
 public:
  static constexpr int kEmptyTextTop = 10;

  // emptyText "" paints the default text.
  explicit CListCtrlEx(const wxString& emptyText = wxString());
  CListCtrlEx(wxWindow* parent, wxWindowID id, long style = wxLC_REPORT, const wxString& emptyText = wxString());
  bool Create(wxWindow* parent, wxWindowID id, const wxPoint& pos = wxDefaultPosition,
              const wxSize& size = wxDefaultSize, long style = wxLC_REPORT);

  static wxString DefaultEmptyText();
  // The text painted while the list is empty.
  wxString GetEmptyText() const;

  // Every selected item loses the selected state.
  void DeselectAll();
  // Scrolls the item fully into view and selects it (other selections stay).
  void SelectItem(long item);

  // Where the hint goes, in the coordinates of the window that shows the items.
  wxRect GetEmptyTextRect() const;
  // Paints the hint into dc (in the coordinates above).
  void DrawEmptyText(wxDC& dc) const;
  // The window that shows the items (below the header).
  wxWindow* GetItemsWindow() const;

 private:
  void OnItemsPaint(wxPaintEvent& event);

  wxString m_emptyText;
};
