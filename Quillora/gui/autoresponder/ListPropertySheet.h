// CListPropertySheet: the modal sheet in which one autoresponder is made, edited or
// cloned. Its pages come from one table by the autoresponder's kind (ListSheetPages), in
// tab order, which is also the order in which they save. A page without a factory in the
// table is left out until it is built.
//
// Every page that takes part is made when the sheet opens (behind a frozen window), so it
// is checked and saved even if the user never opens its tab; the Prospects page of a
// simple autoresponder is the exception and takes part only once its tab was opened. On
// OK the silent checks run first and the first page that fails is brought forward; then
// each page checks with its messages in tab order (only OK runs these checks: a tab can
// be left whatever it holds). Only when every page agreed are the pages saved, in tab
// order, and when the silent checks passed and anything changed, "Applying changes" is
// shown from then until the sheet goes away; a refused OK leaves the sheet as usable as
// before. Alt+letter selects the tab whose caption marks that letter.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/autoresponder/ListPage.h"

inline constexpr uint32_t IDS_LIST_PROPERTIES = 61600;
inline constexpr uint32_t IDS_APPLYING_CHANGES = 62110;
inline constexpr Platform::StringTableEntry kListSheetStrings[] = {
    {IDS_LIST_PROPERTIES, "IDS_LIST_PROPERTIES", "Autoresponder Properties"},
    {IDS_APPLYING_CHANGES, "IDS_APPLYING_CHANGES", "Applying changes"},
};
inline const Platform::StringTableRegistration kListSheetStringsRegistered{kListSheetStrings};

enum class ListPageKind { kGeneral, kMailServers, kResponse, kProspects, kFollowUps, kOptIn, kOptOut, kAdvanced };

class CListPropertySheet;
class IPendingProspectChanges;

// One page of the sheet as made: the window, and its silent check.
struct ListSheetPage {
  CPropertyPage* page;
  std::function<bool()> isValid;
};

struct ListPageEntry {
  ListPageKind kind;
  // Makes the page over the autoresponder's row with its first modified flag, telling
  // the sheet its changes; empty while the page is not built.
  std::function<ListSheetPage(const CMailingList& list, bool modified, CListPropertySheet& sheet)> make;
};

// The pages of one kind of autoresponder, in tab order.
const std::vector<ListPageEntry>& ListSheetPages(bool simple);

class CListPropertySheet : public CPropertySheet {
 public:
  // isNew: a new or cloned autoresponder (every page but the follow-ups starts modified).
  CListPropertySheet(const CMailingList& list, wxWindow* parent, size_t firstPage, bool isNew);
  ~CListPropertySheet() override;

  bool IsSimple() const { return m_simple; }
  bool IsModified() const { return m_modified; }
  void MergeModified(bool pageModified) { m_modified = m_modified || pageModified; }

  // The silent checks of every page that takes part, in the kind's check order.
  bool AreAllPagesValid();
  // Brings the first page that fails its silent check forward.
  void ShowFirstInvalidPage();

  CPropertyPage* FindPage(ListPageKind kind) const;
  // The prospects page when the sheet has one that can report unapplied edits; null else.
  IPendingProspectChanges* GetPendingProspectChanges() const;
  bool IsApplyingShown() const { return m_applying.IsShown(); }

 protected:
  void OnBuilt() override;
  void OnOKPressed() override;
  void OnSaving() override;
  void OnSavingFailed() override;

 private:
  // The silent checks in check order: each kind checks its pages in its own order.
  std::vector<std::pair<CPropertyPage*, std::function<bool()>>> ChecksInOrder() const;

  bool m_simple;
  bool m_modified;
  std::vector<ListPageKind> m_kinds;               // of the added pages, in tab order
  std::vector<std::function<bool()>> m_checks;     // their silent checks, in tab order
  CWaitScope m_applying;
};
