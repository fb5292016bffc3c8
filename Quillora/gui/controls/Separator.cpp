// Caption-and-line control.
#include "Quillora/gui/controls/Separator.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/settings.h>

namespace {

// The outline of rect, one pixel wide: shadow on the top and left sides, highlight on
// the bottom and right. Filled one-pixel strips, not lines, so every back end puts the
// pixels exactly where they belong.
void DrawEtchedRectangle(wxDC& dc, const wxRect& rect) {
  const wxColour shadow = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW);
  const wxColour highlight = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNHIGHLIGHT);
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.SetBrush(wxBrush(shadow));
  dc.DrawRectangle(rect.x, rect.y, rect.width - 1, 1);
  dc.DrawRectangle(rect.x, rect.y, 1, rect.height - 1);
  dc.SetBrush(wxBrush(highlight));
  dc.DrawRectangle(rect.x, rect.GetBottom(), rect.width, 1);
  dc.DrawRectangle(rect.GetRight(), rect.y, 1, rect.height);
  dc.SetPen(wxNullPen);
  dc.SetBrush(wxNullBrush);
}

}  // namespace

CSeparator::CSeparator(wxWindow* parent, wxWindowID id, const wxString& text, const wxPoint& pos,
                       const wxSize& size, long style)
    : wxControl(parent, id, pos, size, style | wxBORDER_NONE) {
  SetLabel(text);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &CSeparator::OnPaint, this);
  SetInitialSize(size);
}

bool CSeparator::Enable(bool enable) {
  const bool changed = wxControl::Enable(enable);
  Refresh(true);
  return changed;
}

wxString CSeparator::GetDrawnCaption() const {
  const wxSize size = GetSize();
  if (size.x < size.y) return wxString();
  wxString text = HasFlag(kSeparatorNoPrefix) ? GetLabel() : wxControl::RemoveMnemonics(GetLabel());
  if (HasFlag(wxALIGN_CENTRE_HORIZONTAL)) return "  " + text + "  ";
  if (HasFlag(wxALIGN_RIGHT)) return "  " + text;
  return text + "  ";
}

void CSeparator::Draw(wxDC& dc, const wxSize& size) const {
  const int w = size.x;
  const int h = size.y;
  dc.SetBackground(wxBrush(GetBackgroundColour()));
  dc.Clear();
  if (w < h) {
    DrawEtchedRectangle(dc, wxRect(w / 2, 0, 2, h));
    return;
  }
  wxString caption = GetDrawnCaption();
  dc.SetFont(GetFont());
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  dc.SetTextForeground(IsEnabled() ? GetForegroundColour()
                                   : wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT));
  const bool blank = GetLabel().empty();
  wxRect captionRect;
  if (!blank) {
    const wxSize extent = dc.GetTextExtent(caption);
    int x = 0;
    if (HasFlag(wxALIGN_CENTRE_HORIZONTAL)) {
      x = (w - extent.x) / 2;
    } else if (HasFlag(wxALIGN_RIGHT)) {
      x = w - extent.x;
    }
    captionRect = wxRect(x, 0, extent.x, std::min(extent.y, h));
    dc.DrawText(caption, x, 0);
  }
  // The line runs over the full width except where the caption is, through the middle;
  // a control 2 pixels high shows both its rows rather than losing the lower one.
  const wxRect line(0, std::min(h / 2, std::max(h - 2, 0)), w, 2);
  if (captionRect.IsEmpty()) {
    DrawEtchedRectangle(dc, line);
    return;
  }
  dc.SetClippingRegion(wxRect(0, 0, captionRect.GetLeft(), h));
  DrawEtchedRectangle(dc, line);
  dc.DestroyClippingRegion();
  dc.SetClippingRegion(wxRect(captionRect.GetRight() + 1, 0, w - captionRect.GetRight() - 1, h));
  DrawEtchedRectangle(dc, line);
  dc.DestroyClippingRegion();
  dc.SetFont(wxNullFont);
}

wxSize CSeparator::DoGetBestClientSize() const {
  wxClientDC dc(const_cast<CSeparator*>(this));
  dc.SetFont(GetFont());
  const wxString caption = GetLabel().empty() ? wxString("  ") : GetDrawnCaption();
  const wxSize extent = dc.GetTextExtent(caption);
  return wxSize(extent.x + FromDIP(20), std::max(extent.y, 2));
}

void CSeparator::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc, GetClientSize());
}
