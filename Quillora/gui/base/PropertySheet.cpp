// Property sheet and wizard base: page activation, validation and saving rules.
#include "Quillora/gui/base/PropertySheet.h"

#include <algorithm>

#include <wx/notebook.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>

#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/WindowIds.h"

CPropertyPage::CPropertyPage(const wxString& title, uint32_t helpId) : m_title(title), m_helpId(helpId) {}

void CPropertyPage::Attach(CPropertySheet* sheet, wxWindow* book) {
  m_sheet = sheet;
  Create(book, wxID_ANY);
  CreateControls();
}

bool CPropertyPage::Activate() {
  if (!m_shown) {
    m_shown = true;
    OnInitPage();
  }
  return OnSetActive();
}

CPropertySheet::CPropertySheet(const wxString& caption, wxWindow* parent, size_t selectPage)
    : wxDialog(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE),
      m_titleFromPage(caption.empty()),
      m_startPage(selectPage) {}

void CPropertySheet::SetWizardMode() {
  wxASSERT_MSG(m_book == nullptr, "wizard mode is chosen before the first page");
  m_wizard = true;
}

void CPropertySheet::EnsureBook() {
  if (m_book != nullptr) return;
  if (m_wizard) {
    m_book = new wxSimplebook(this, wxID_ANY);
  } else {
    m_book = new wxNotebook(this, wxID_ANY);
    m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGING, [this](wxBookCtrlEvent& event) {
      if (event.GetEventObject() != m_book) return event.Skip();
      if (LeaveActivePage()) return;
      event.Veto();
      // GTK may have switched the page already in spite of the veto: put it back once the
      // switch is over, without asking any page again.
      const int stay = event.GetOldSelection();
      CallAfter([this, stay] {
        if (stay >= 0 && GetActiveIndex() != stay) m_book->ChangeSelection(static_cast<size_t>(stay));
      });
    });
    m_book->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
      if (event.GetEventObject() != m_book) return event.Skip();
      const int index = event.GetSelection();
      if (index < 0 || static_cast<size_t>(index) >= m_pages.size() || m_pages[index]->Activate()) return;
      // The page refused to become active: the one before stays, without being asked again.
      const int stay = event.GetOldSelection();
      CallAfter([this, stay] {
        if (stay >= 0 && static_cast<size_t>(stay) < m_pages.size()) m_book->ChangeSelection(static_cast<size_t>(stay));
      });
    });
  }
}

void CPropertySheet::AddPage(CPropertyPage* page) {
  EnsureBook();
  if (HasPage(page)) return;
  if (page->GetSheet() != this) page->Attach(this, m_book);
  m_pages.push_back(page);
  m_book->AddPage(page, page->GetTitle(), false);
}

bool CPropertySheet::RemovePage(CPropertyPage* page) {
  const auto it = std::find(m_pages.begin(), m_pages.end(), page);
  if (it == m_pages.end() || page == GetActivePage()) return false;
  const size_t index = static_cast<size_t>(it - m_pages.begin());
  m_pages.erase(it);
  // The book lets go of the window without destroying it; it stays the book's child.
  m_book->RemovePage(index);
  page->Hide();
  return true;
}

bool CPropertySheet::HasPage(const CPropertyPage* page) const {
  return std::find(m_pages.begin(), m_pages.end(), page) != m_pages.end();
}

void CPropertySheet::Build() {
  if (m_built) return;
  m_built = true;
  EnsureBook();

  bool anyHelp = false;
  for (const CPropertyPage* page : m_pages) anyHelp = anyHelp || page->GetHelpId() != 0;

  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  buttons->AddStretchSpacer();
  const auto addButton = [&](int id, const wxString& label = wxString()) {
    auto* button = new wxButton(this, id, label);
    buttons->Add(button, 0, wxLEFT, FromDIP(6));
    return button;
  };
  if (m_wizard) {
    m_back = addButton(wxID_BACKWARD, _("< &Back"));
    m_next = addButton(wxID_FORWARD, _("&Next >"));
    m_finish = addButton(ID_WIZFINISH, _("Finish"));
    addButton(wxID_CANCEL);
    m_back->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressBack(); });
    m_next->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressNext(); });
    m_finish->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressFinish(); });
  } else {
    addButton(wxID_OK)->SetDefault();
    addButton(wxID_CANCEL);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressOK(); }, wxID_OK);
  }
  if (anyHelp) addButton(wxID_HELP);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { PressCancel(); }, wxID_CANCEL);
  // The close box and Esc end the sheet as Cancel does.
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { PressCancel(); });
  RouteHelpRequests(this, [this] {
    const CPropertyPage* page = GetActivePage();
    return page != nullptr ? page->GetHelpId() : 0u;
  });

  if (!m_wizard) {
    // Ctrl+Page Down and Ctrl+Page Up go to the next and the previous page (round at the
    // ends) wherever the focus is: a list on a page would otherwise keep them for itself.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
      const int key = event.GetKeyCode();
      if (event.GetModifiers() != wxMOD_CONTROL || (key != WXK_PAGEDOWN && key != WXK_PAGEUP) ||
          m_book->GetPageCount() < 2)
        return event.Skip();
      m_book->AdvanceSelection(key == WXK_PAGEDOWN);
    });
    // GTK's tabs scroll rather than ask for room: make the book wide enough to show every
    // tab's title whole (the text plus the tab's own padding).
    int tabsWidth = 0;
    for (const CPropertyPage* page : m_pages) tabsWidth += m_book->GetTextExtent(page->GetTitle()).x + FromDIP(48);
    m_book->SetMinSize(wxSize(std::max(tabsWidth, m_book->GetBestSize().x), -1));
  }
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(m_book, 1, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, FromDIP(7));
  top->Add(buttons, 0, wxEXPAND | wxALL, FromDIP(7));
  // Sized, not size-hinted: a fitted sheet may become smaller than its largest page.
  SetSizer(top);
  top->Fit(this);

  if (!m_pages.empty()) ShowPage(m_startPage < m_pages.size() ? m_startPage : 0);
  CentreOnParent();
  OnBuilt();
}

int CPropertySheet::ShowModal() {
  Build();
  return wxDialog::ShowModal();
}

int CPropertySheet::GetActiveIndex() const { return m_book != nullptr ? m_book->GetSelection() : wxNOT_FOUND; }

CPropertyPage* CPropertySheet::GetActivePage() const {
  const int index = GetActiveIndex();
  return index >= 0 && static_cast<size_t>(index) < m_pages.size() ? m_pages[index] : nullptr;
}

wxSize CPropertySheet::GetPageAreaSize() const {
  const CPropertyPage* page = GetActivePage();
  return page != nullptr ? page->GetSize() : wxSize();
}

bool CPropertySheet::ShowPage(size_t index) {
  const int before = GetActiveIndex();
  m_book->ChangeSelection(index);  // no change events: the caller has dealt with the old page
  if (m_wizard) {
    int flags = 0;
    if (index > 0) flags |= PSWIZB_BACK;
    flags |= index + 1 < m_pages.size() ? PSWIZB_NEXT : PSWIZB_FINISH;
    SetWizardButtons(flags);
  }
  if (m_pages[index]->Activate()) {
    if (m_wizard && m_titleFromPage) SetTitle(m_pages[index]->GetTitle());
    return true;
  }
  // A page that refuses to become active leaves the one before in place.
  if (before >= 0 && static_cast<size_t>(before) != index) m_book->ChangeSelection(static_cast<size_t>(before));
  return false;
}

bool CPropertySheet::LeaveActivePage() {
  CPropertyPage* page = GetActivePage();
  return page == nullptr || page->OnKillActive();
}

bool CPropertySheet::SetActivePage(size_t index) {
  if (index >= m_pages.size()) return false;
  if (static_cast<int>(index) == GetActiveIndex()) return true;
  if (!LeaveActivePage()) return false;
  return ShowPage(index);
}

void CPropertySheet::SetWizardButtons(int flags) {
  if (!m_wizard || m_back == nullptr) return;
  m_back->Enable((flags & PSWIZB_BACK) != 0);
  const bool finish = (flags & (PSWIZB_FINISH | PSWIZB_DISABLEDFINISH)) != 0;
  m_next->Show(!finish);
  m_next->Enable((flags & PSWIZB_NEXT) != 0);
  m_finish->Show(finish);
  m_finish->Enable((flags & PSWIZB_FINISH) != 0);
  (finish ? m_finish : m_next)->SetDefault();
  Layout();
}

bool CPropertySheet::ValidateShownPages() {
  // The active page first: it is the one the user looks at.
  if (!LeaveActivePage()) return false;
  const int active = GetActiveIndex();
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (static_cast<int>(i) == active || !m_pages[i]->WasShown()) continue;
    if (!m_pages[i]->OnKillActive()) {
      ShowPage(i);
      return false;
    }
  }
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (!m_pages[i]->WasShown() || m_pages[i]->OnApply()) continue;
    // The page has said why; it comes forward unless it is in front already.
    if (static_cast<int>(i) != GetActiveIndex()) ShowPage(i);
    return false;
  }
  return true;
}

void CPropertySheet::SaveShownPages() {
  for (CPropertyPage* page : m_pages) {
    if (page->WasShown()) page->OnOK();
  }
}

void CPropertySheet::EndSheet(int code) {
  if (IsModal()) {
    EndModal(code);
  } else {
    SetReturnCode(code);
    Hide();
  }
}

bool CPropertySheet::PressOK() {
  OnOKPressed();
  if (!ValidateShownPages()) return false;
  OnSaving();
  try {
    SaveShownPages();
  } catch (...) {
    OnSavingFailed();
    throw;
  }
  EndSheet(wxID_OK);
  return true;
}

void CPropertySheet::PressCancel() {
  for (CPropertyPage* page : m_pages) {
    if (page->WasShown()) page->OnCancel();
  }
  EndSheet(wxID_CANCEL);
}

bool CPropertySheet::GoTo(int target, int neighbour) {
  if (target == -1) return false;
  const int index = target == CPropertyPage::kDefaultPage ? neighbour : target;
  if (index < 0 || static_cast<size_t>(index) >= m_pages.size()) return false;
  ShowPage(static_cast<size_t>(index));
  return true;
}

bool CPropertySheet::PressNext() {
  CPropertyPage* page = GetActivePage();
  if (page == nullptr || !page->OnKillActive()) return false;
  return GoTo(page->OnWizardNext(), GetActiveIndex() + 1);
}

bool CPropertySheet::PressBack() {
  CPropertyPage* page = GetActivePage();
  if (page == nullptr || !page->OnKillActive()) return false;
  return GoTo(page->OnWizardBack(), GetActiveIndex() - 1);
}

bool CPropertySheet::PressFinish() {
  CPropertyPage* page = GetActivePage();
  if (page == nullptr || !page->OnKillActive() || !page->OnWizardFinish()) return false;
  SaveShownPages();
  EndSheet(ID_WIZFINISH);
  return true;
}
