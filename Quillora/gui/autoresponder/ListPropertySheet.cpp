// The autoresponder property sheet: its page table, the making of the pages, the silent
// checks before OK and tab selection by Alt+letter.
#include "Quillora/gui/autoresponder/ListPropertySheet.h"

#include <wx/wupdlock.h>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/gui/autoresponder/ListAddLeadProp.h"
#include "Quillora/gui/autoresponder/ListAdvancedProp.h"
#include "Quillora/gui/autoresponder/ListAutoReplyProp.h"
#include "Quillora/gui/autoresponder/ListFollowUpsProp.h"
#include "Quillora/gui/autoresponder/ListGeneralProp.h"
#include "Quillora/gui/autoresponder/ListLeadRemovalProp.h"
#include "Quillora/gui/autoresponder/ListMembersProp.h"
#include "Quillora/gui/autoresponder/PendingProspectChanges.h"
#include "Quillora/gui/setup/MailServersPage.h"
#include "Quillora/gui/base/WxText.h"

namespace {

template <class Page>
ListPageEntry Entry(ListPageKind kind) {
  return {kind, [](const CMailingList& list, bool modified, CListPropertySheet&) {
            Page* page = new Page(list, modified);
            return ListSheetPage{page, [page] { return page->IsValid(); }};
          }};
}

// The mail-server settings are the program's, not one autoresponder's: the page is the
// set-up's own, in its sheet form, and reports its changes to the sheet.
ListPageEntry MailServersEntry() {
  return {ListPageKind::kMailServers, [](const CMailingList&, bool modified, CListPropertySheet& sheet) {
            auto* page = new CGlobalServersProp(modified, 0, IDD_MAIL_SERVERS_SHEET);
            page->SetModifiedListener([&sheet](bool changed) { sheet.MergeModified(changed); });
            return ListSheetPage{page, [page] { return page->IsValid(); }};
          }};
}

}  // namespace

const std::vector<ListPageEntry>& ListSheetPages(bool simple) {
  static const std::vector<ListPageEntry> simplePages{
      Entry<CListGeneralProp>(ListPageKind::kGeneral), MailServersEntry(),
      Entry<CListAutoReplyProp>(ListPageKind::kResponse),            Entry<CListMembersProp>(ListPageKind::kProspects),
      Entry<CListAdvancedProp>(ListPageKind::kAdvanced),
  };
  static const std::vector<ListPageEntry> sequentialPages{
      Entry<CListGeneralProp>(ListPageKind::kGeneral), MailServersEntry(),
      Entry<CListMembersProp>(ListPageKind::kProspects), Entry<CListFollowUpsProp>(ListPageKind::kFollowUps),
      Entry<CListAddLeadProp>(ListPageKind::kOptIn),     Entry<CListLeadRemovalProp>(ListPageKind::kOptOut),
      Entry<CListAdvancedProp>(ListPageKind::kAdvanced),
  };
  return simple ? simplePages : sequentialPages;
}

CListPropertySheet* CListPage::GetListSheet() const { return dynamic_cast<CListPropertySheet*>(GetSheet()); }

void CListPage::ReportModified() {
  if (CListPropertySheet* sheet = GetListSheet()) sheet->MergeModified(m_modified);
}

CListPropertySheet::CListPropertySheet(const CMailingList& list, wxWindow* parent, size_t firstPage, bool isNew)
    : CPropertySheet(ToWxString(LoadResourceString(IDS_LIST_PROPERTIES)), parent, firstPage),
      m_simple(CMailingList(list).IsSimple()),
      m_modified(isNew) {
  for (const ListPageEntry& entry : ListSheetPages(m_simple)) {
    if (!entry.make) continue;
    // The follow-ups start unchanged even for a new autoresponder: a new one has none.
    ListSheetPage made = entry.make(list, isNew && entry.kind != ListPageKind::kFollowUps, *this);
    AddPage(made.page);
    m_kinds.push_back(entry.kind);
    m_checks.push_back(std::move(made.isValid));
  }
  // Alt+letter picks the tab whose caption marks that letter, wherever the focus is.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (event.GetModifiers() == wxMOD_ALT && key > 32 && key < 127) {
      for (size_t index = 0; index < GetPageCount(); ++index) {
        const wxString mark = wxString("&") + static_cast<wxChar>(key);
        if (GetPage(index)->GetTitle().Left(79).Contains(mark)) {
          SetActivePage(index);
          return;
        }
      }
    }
    event.Skip();
  });
}

CListPropertySheet::~CListPropertySheet() = default;  // m_applying hides the wait dialog

CPropertyPage* CListPropertySheet::FindPage(ListPageKind kind) const {
  for (size_t index = 0; index < m_kinds.size(); ++index)
    if (m_kinds[index] == kind) return GetPage(index);
  return nullptr;
}

IPendingProspectChanges* CListPropertySheet::GetPendingProspectChanges() const {
  return dynamic_cast<IPendingProspectChanges*>(FindPage(ListPageKind::kProspects));
}

void CListPropertySheet::OnBuilt() {
  // Every page but General is made first, General last so it is the one shown; the
  // Prospects page of a simple autoresponder waits for its tab.
  const std::vector<ListPageKind> order =
      m_simple ? std::vector<ListPageKind>{ListPageKind::kAdvanced, ListPageKind::kResponse}
               : std::vector<ListPageKind>{ListPageKind::kAdvanced, ListPageKind::kOptOut, ListPageKind::kFollowUps,
                                           ListPageKind::kOptIn, ListPageKind::kProspects};
  wxWindowUpdateLocker frozen(this);
  std::vector<ListPageKind> all = order;
  all.push_back(ListPageKind::kMailServers);
  all.push_back(ListPageKind::kGeneral);
  for (ListPageKind kind : all) {
    for (size_t index = 0; index < m_kinds.size(); ++index)
      if (m_kinds[index] == kind) ShowPage(index);
  }
}

std::vector<std::pair<CPropertyPage*, std::function<bool()>>> CListPropertySheet::ChecksInOrder() const {
  const std::vector<ListPageKind> order =
      m_simple ? std::vector<ListPageKind>{ListPageKind::kGeneral, ListPageKind::kMailServers, ListPageKind::kResponse,
                                           ListPageKind::kAdvanced}
               : std::vector<ListPageKind>{ListPageKind::kGeneral, ListPageKind::kMailServers, ListPageKind::kFollowUps,
                                           ListPageKind::kOptIn, ListPageKind::kOptOut, ListPageKind::kAdvanced};
  std::vector<std::pair<CPropertyPage*, std::function<bool()>>> checks;
  for (ListPageKind kind : order)
    for (size_t index = 0; index < m_kinds.size(); ++index)
      if (m_kinds[index] == kind) checks.emplace_back(GetPage(index), m_checks[index]);
  return checks;
}

bool CListPropertySheet::AreAllPagesValid() {
  for (const auto& [page, isValid] : ChecksInOrder())
    if (!isValid()) return false;
  return true;
}

void CListPropertySheet::ShowFirstInvalidPage() {
  for (const auto& [page, isValid] : ChecksInOrder()) {
    if (isValid()) continue;
    for (size_t index = 0; index < GetPageCount(); ++index)
      if (GetPage(index) == page) ShowPage(index);
    return;
  }
}

void CListPropertySheet::OnOKPressed() {
  if (!AreAllPagesValid()) ShowFirstInvalidPage();
}

void CListPropertySheet::OnSaving() {
  // Shown only now: the wait window disables every other window, the sheet included, so
  // any page that could still refuse (and leave the sheet open) has already agreed.
  if (m_modified && !m_applying.IsShown() && AreAllPagesValid())
    m_applying.ShowResource(IDS_APPLYING_CHANGES, this, 0, WAIT_PROGRESS_EVERY_LEVEL);
}

void CListPropertySheet::OnSavingFailed() { m_applying.Hide(); }
