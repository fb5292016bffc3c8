// CListPage: what every page of an autoresponder's property sheet shares: its own cursor
// on the autoresponder's row, its modified flag, and a silent check the sheet asks before
// anything is saved.
//
// A page's OnApply is its check with messages, which the sheet asks only when OK is
// pressed (a tab may be left whatever it holds); IsValid answers the same question
// without a word, and the two agree on every value. A page that reports its changes merges
// its flag into the sheet's (MergeModified) whenever its controls and members are
// exchanged.
#pragma once

#include "Quillora/gui/base/PropertySheet.h"
#include "Quillora/store/MailingList.h"

class CListPropertySheet;

class CListPage : public CPropertyPage {
 public:
  CListPage(const wxString& title, uint32_t helpId, const CMailingList& list, bool modified)
      : CPropertyPage(title, helpId), m_list(list), m_modified(modified) {}

  // The silent check; a page whose window was never made is valid.
  virtual bool IsValid() { return true; }

  bool IsModified() const { return m_modified; }
  void SetModified() { m_modified = true; }
  // Stores the page's pending changes at once, for another page that needs them in the
  // tables before it can go on (the prospects before a test mailing, the follow-ups
  // before the prospects are shown). Nothing by default.
  virtual void StoreNow() {}

 protected:
  CListPropertySheet* GetListSheet() const;
  // Tells the sheet about this page's flag.
  void ReportModified();

  CMailingList m_list;
  bool m_modified;
};
