// CSmallPropertySheet: a property sheet that resizes to suit whichever page is active at
// the moment it is shown.
//
// The sheet is first laid out for its largest page. When it opens, the active page's best
// size is compared with the page area: the page area, the book and the sheet become that
// much narrower (or wider) and lower (or higher), and the buttons, which keep to the
// right edge, move with it. A page as large as the page area changes nothing. The
// first-run setup wizard is built on it.
#pragma once

#include "Quillora/gui/base/PropertySheet.h"

class CSmallPropertySheet : public CPropertySheet {
 public:
  CSmallPropertySheet(const wxString& caption, wxWindow* parent, size_t selectPage = 0);

  // The difference page area - active page's best size that the sheet was fitted by.
  wxSize GetFitDelta() const { return m_fitDelta; }

 protected:
  void OnBuilt() override;

 private:
  wxSize m_fitDelta;
};
