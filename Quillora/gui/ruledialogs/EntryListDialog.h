// CEntryListDialog: what the word and address dialogs share. An edit box and "&Add" put
// entries at the end of a list; "&Delete" (or Backspace and Delete in the list) removes
// the selected ones, asking first when there are several; Enter adds while the box holds
// text and otherwise closes as OK; "&Add" is the default button while the box holds more
// than blanks, the dialog's OK otherwise. OK (command 1165) ends the dialog with wxID_OK
// only when the derived dialog's Commit accepts the entries; an exception from Commit is
// shown by the program's error box and the dialog stays open.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>

class CListCtrlEx;
class wxBoxSizer;
class wxButton;
class wxTextCtrl;

inline constexpr int IDC_ENTRY_ADD = 1033;
inline constexpr int IDC_ENTRY_DELETE = 1032;
inline constexpr int IDC_ENTRY_LIST = 1044;
inline constexpr int IDC_ENTRY_OK = 1165;
inline constexpr int IDC_ENTRY_USE_REGEX = 1021;

// Where the focus mark goes after the rows at deleted (any order, no repeats) were taken
// out of a list of countBefore rows: the row that followed the last one deleted, or when
// that is past the end the row before the first one deleted, never below 0; -1 when no
// row is left.
long FocusAfterDeleting(std::vector<long> deleted, long countBefore);

class CEntryListDialog : public wxDialog {
 public:
  wxTextCtrl* GetEdit() const { return m_edit; }
  CListCtrlEx* GetList() const { return m_list; }
  wxButton* GetAddButton() const { return m_add; }
  wxButton* GetDeleteButton() const { return m_delete; }
  wxButton* GetOkButton() const { return m_ok; }

  // The entries in the order shown.
  std::vector<std::string> GetEntries() const;

  void Add();
  void DeleteSelected();
  // The OK command: Commit, then the end of the dialog.
  void Ok();

 protected:
  // editId: the box's id; maxLength: the most characters an entry may have; trimOnAdd:
  // blanks around the typed text are dropped by Add.
  CEntryListDialog(wxWindow* parent, const wxString& title, int templateNumber, const wxString& prompt,
                   const wxString& listLabel, int editId, int maxLength, bool trimOnAdd);

  // Called once by the derived constructor after it added its own controls to the
  // options sizer: fills the list and finishes the layout.
  void Finish(const std::vector<std::string>& entries);
  wxBoxSizer* GetOptionsSizer() const { return m_options; }

  // Checks and stores the entries (throws to refuse them).
  virtual void Commit() = 0;

 private:
  void UpdateDefaultButton();
  void UpdateDeleteButton();

  bool m_trimOnAdd;
  wxTextCtrl* m_edit;
  wxButton* m_add;
  CListCtrlEx* m_list;
  wxButton* m_delete;
  wxButton* m_ok;
  wxBoxSizer* m_options;
};
