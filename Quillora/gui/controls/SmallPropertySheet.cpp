// Property sheet fitted to its active page.
#include "Quillora/gui/controls/SmallPropertySheet.h"

#include <wx/wupdlock.h>

CSmallPropertySheet::CSmallPropertySheet(const wxString& caption, wxWindow* parent, size_t selectPage)
    : CPropertySheet(caption, parent, selectPage) {}

void CSmallPropertySheet::OnBuilt() {
  CPropertyPage* page = GetActivePage();
  if (page == nullptr) return;
  const wxSize area = GetPageAreaSize();
  const wxSize best = page->GetBestSize();
  m_fitDelta = area - best;
  if (m_fitDelta.x == 0 && m_fitDelta.y == 0) return;
  wxWindowUpdateLocker noRepaint(this);
  // The sizer keeps the book filling the sheet and the buttons at its right edge, so
  // changing the sheet's size changes the page area and moves the buttons alike.
  SetSize(GetSize() - m_fitDelta);
  Layout();
}
