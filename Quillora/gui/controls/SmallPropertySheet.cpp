// Property sheet fitted to its active page.
#include "Quillora/gui/controls/SmallPropertySheet.h"

#include <wx/sizer.h>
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
  // The book would keep the room of its largest page: it is given the new size itself,
  // and the sheet is fitted around it again. The sizer keeps the buttons at the sheet's
  // right edge, so they move with it.
  GetBook()->SetMinSize(GetBook()->GetSize() - m_fitDelta);
  GetSizer()->Fit(this);
  Layout();
}
