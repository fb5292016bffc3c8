// Title strip above the active view.
#include "Quillora/gui/controls/TitleStrip.h"

#include <algorithm>

#include <wx/dcclient.h>
#include <wx/fontenum.h>

// Paints one line of stored text on a filled strip. The font is picked once, at construction, and
// both painting and the best-size measurement use it, so the two agree. SetTitle only stores the
// text and asks for a repaint; the paint handler passes the client size to Draw.
const wxColour COutlookTitleCtrl::kBackground(172, 168, 153);

namespace {

wxFont MakeTitleFont() {
  wxFont font(wxFontInfo(12).Bold().AntiAliased());
  // The first face that is installed wins; with neither, the font keeps the toolkit's default
  // face.
  for (const char* face : {"Lucida Console", "MS Sans Serif"}) {
    if (wxFontEnumerator::IsValidFacename(face)) {
      font.SetFaceName(face);
      break;
    }
  }
  return font;
}

}  // namespace

COutlookTitleCtrl::COutlookTitleCtrl() : m_font(MakeTitleFont()) {}

bool COutlookTitleCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!wxWindow::Create(parent, id, pos, size, wxBORDER_NONE | wxFULL_REPAINT_ON_RESIZE)) return false;
  // The toolkit no longer erases the background, so Draw must fill the whole area itself.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  Bind(wxEVT_PAINT, &COutlookTitleCtrl::OnPaint, this);
  return true;
}

void COutlookTitleCtrl::SetTitle(const wxString& text) {
  m_text = text;
  // A title may be set before Create; the first paint then shows it.
  if (GetHandle() != nullptr) Refresh(true);
}

void COutlookTitleCtrl::Draw(wxDC& dc, const wxSize& size) const {
  dc.SetBackground(wxBrush(kBackground));
  dc.Clear();
  if (m_text.empty()) return;
  const wxFont oldFont = dc.GetFont();
  dc.SetFont(m_font);
  dc.SetTextForeground(*wxWHITE);
  dc.SetTextBackground(kBackground);
  dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
  // Drawn whole, unclipped: the strip itself ends the text at its edge.
  const wxSize extent = dc.GetTextExtent(m_text);
  dc.DrawText(m_text, kTextLeft, (size.y - extent.y) / 2);
  dc.SetFont(oldFont.IsOk() ? oldFont : wxNullFont);
}

wxSize COutlookTitleCtrl::DoGetBestClientSize() const {
  wxClientDC dc(const_cast<COutlookTitleCtrl*>(this));
  dc.SetFont(m_font);
  const wxSize extent = dc.GetTextExtent(m_text.empty() ? wxString("M") : m_text);
  // An empty title is measured as "M" to get a real line height. Text 20 high gives 24, text 15
  // high gives 22.
  return wxSize(extent.x + 2 * kTextLeft, std::max(22, extent.y + 4));
}

void COutlookTitleCtrl::OnPaint(wxPaintEvent&) {
  wxPaintDC dc(this);
  Draw(dc, GetClientSize());
}
