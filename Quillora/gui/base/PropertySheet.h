// CPropertyPage and CPropertySheet: tabbed pages in one dialog, or the same pages as a
// wizard.
//
// A page is a panel that the sheet creates inside its book (CreateControls builds its
// controls then, so the sheet can size itself to its largest page). The page's life in
// the sheet:
// - OnInitPage: once, when the page is first shown; from then on WasShown() is true.
// - OnSetActive: each time it becomes the active page.
// - OnKillActive: when it is left (another tab, Next, Back) or the sheet ends with OK or
//   Finish; answers false to keep the user on it (it shows its own message).
// - OnApply: when the sheet ends with OK, after every shown page agreed to be left: the
//   check that belongs to OK alone (a page that may be left as it is but not saved so);
//   answers false to keep the sheet open (it shows its own message).
// - OnOK: saves; OnCancel: the sheet was cancelled.
// Only pages that were shown validate and save: a page the user never opened keeps what
// is stored. OK asks every shown page's OnKillActive (the active page first), then every
// shown page's OnApply in order; at the first refusal it activates that page and stays
// open. When all agree it saves every shown page and ends with wxID_OK: every page saves,
// or none does. There is no Apply button: OK applies. Cancel (its button, Esc or the close
// box) tells each shown page and ends with wxID_CANCEL.
//
// In wizard mode (SetWizardMode before the first AddPage) the book has no tabs and the
// buttons are Back, Next, Finish and Cancel; a wizard made without a caption of its own
// shows the active page's title in its title bar. Next and Back validate the page and ask it
// for the page to go to (OnWizardNext / OnWizardBack: -1 stays, kDefaultPage goes to the
// neighbour, any other number goes to that page); Finish validates the page, asks
// OnWizardFinish, saves every shown page and ends with ID_WIZFINISH. Pages enable these
// buttons with SetWizardButtons, usually from OnSetActive; the defaults at each
// activation are Back except on the first page and Next except on the last, Finish on
// the last.
//
// Mnemonics (Alt+letter) of the pages' labels and buttons work inside the sheet, and the
// Help button and F1 ask for the active page's help identifier. With tabs, Ctrl+Page Down
// and Ctrl+Page Up go to the next and the previous page from any control of the sheet.
#pragma once

#include <cstdint>
#include <vector>

#include <wx/bookctrl.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/panel.h>

class CPropertySheet;

class CPropertyPage : public wxPanel {
 public:
  static constexpr int kDefaultPage = -2;

  explicit CPropertyPage(const wxString& title, uint32_t helpId = 0);

  const wxString& GetTitle() const { return m_title; }
  uint32_t GetHelpId() const { return m_helpId; }
  bool WasShown() const { return m_shown; }
  CPropertySheet* GetSheet() const { return m_sheet; }

  virtual void OnInitPage() {}
  // False: the page refuses to become active and the page shown before stays.
  virtual bool OnSetActive() { return true; }
  virtual bool OnKillActive() { return true; }
  virtual bool OnApply() { return true; }
  virtual void OnOK() {}
  virtual void OnCancel() {}
  virtual int OnWizardNext() { return kDefaultPage; }
  virtual int OnWizardBack() { return kDefaultPage; }
  virtual bool OnWizardFinish() { return true; }

 protected:
  // Builds the page's controls (with a sizer); called once, when the sheet creates the page.
  virtual void CreateControls() = 0;

 private:
  friend class CPropertySheet;
  void Attach(CPropertySheet* sheet, wxWindow* book);
  bool Activate();

  wxString m_title;
  uint32_t m_helpId;
  bool m_shown = false;
  CPropertySheet* m_sheet = nullptr;
};

// Wizard button flags for SetWizardButtons.
inline constexpr int PSWIZB_BACK = 1;
inline constexpr int PSWIZB_NEXT = 2;
inline constexpr int PSWIZB_FINISH = 4;
inline constexpr int PSWIZB_DISABLEDFINISH = 8;

class CPropertySheet : public wxDialog {
 public:
  // The window is made at once; pages are added before ShowModal (or Build).
  CPropertySheet(const wxString& caption, wxWindow* parent, size_t selectPage = 0);

  void SetWizardMode();
  bool IsWizardMode() const { return m_wizard; }

  // The page (made with new) becomes a child window of the sheet's book and is destroyed
  // with the sheet. A page that RemovePage took out comes back as it was.
  void AddPage(CPropertyPage* page);
  // Takes a page other than the active one out of the sheet without destroying it: it is
  // hidden, stays a window of the sheet (destroyed with it) and can be added again.
  // False when the page is not in the sheet or is the active page.
  bool RemovePage(CPropertyPage* page);
  // Whether the page is in the sheet now.
  bool HasPage(const CPropertyPage* page) const;

  // Lays out buttons and pages and activates the first page; ShowModal builds by itself.
  void Build();
  int ShowModal() override;

  size_t GetPageCount() const { return m_pages.size(); }
  CPropertyPage* GetPage(size_t index) const { return m_pages[index]; }
  int GetActiveIndex() const;
  CPropertyPage* GetActivePage() const;
  // Activates a page as the user would: the active page validates first; false when it
  // or the new page refuses, or the index is out of range.
  bool SetActivePage(size_t index);

  void SetWizardButtons(int flags);

  // What OK, Cancel, Next, Back and Finish do; false when the sheet stays as it is.
  bool PressOK();
  void PressCancel();
  bool PressNext();
  bool PressBack();
  bool PressFinish();

  // The page area: the book's client size.
  wxSize GetPageAreaSize() const;
  wxBookCtrlBase* GetBook() const { return m_book; }

 protected:
  // After Build has laid out the sheet and activated the first page.
  virtual void OnBuilt() {}
  // When OK is pressed, before any page is asked; the pages' checks and saves follow.
  virtual void OnOKPressed() {}
  // When every page agreed to OK, just before the first page saves; and when a save threw,
  // before the exception goes on (the sheet then stays open).
  virtual void OnSaving() {}
  virtual void OnSavingFailed() {}
  // Makes index the active page without asking the page that was active; false, with the
  // page before still shown, when the page refuses.
  bool ShowPage(size_t index);

 private:
  void EnsureBook();
  bool LeaveActivePage();
  bool ValidateShownPages();
  void SaveShownPages();
  void EndSheet(int code);
  bool GoTo(int target, int neighbour);

  bool m_wizard = false;
  bool m_built = false;
  bool m_titleFromPage;  // no caption of its own: a wizard shows its page's title
  size_t m_startPage;
  wxBookCtrlBase* m_book = nullptr;
  std::vector<CPropertyPage*> m_pages;
  wxButton* m_back = nullptr;
  wxButton* m_next = nullptr;
  wxButton* m_finish = nullptr;
};
