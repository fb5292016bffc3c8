// CNewItemDialog: the New dialog. The kinds of item as large icons with their names, the
// selected kind's description below, and "New..." (disabled while nothing is selected),
// Cancel and Help. "New..." and a double click create one item of the selected kind while
// the dialog is still open and then end it with OK; a creation that fails keeps the
// dialog open (its error is shown by the program's event handling).
#pragma once

#include <wx/dialog.h>

#include "Quillora/gui/newitem/NewItem.h"

class wxListCtrl;
class wxListEvent;
class wxTextCtrl;

inline constexpr int IDD_NEW_ITEM = 332;
inline constexpr int IDC_NEW_ITEM_LIST = 1272;
inline constexpr int IDC_NEW_ITEM_DESCRIPTION = 1037;

class CNewItemDialog : public wxDialog, private CNewItemEditor::IView {
 public:
  CNewItemDialog(CNewItemEditor& editor, wxWindow* parent);
  ~CNewItemDialog() override;

  wxListCtrl* GetList() const { return m_list; }
  wxTextCtrl* GetDescription() const { return m_description; }
  // "New..." as its click would: creates, then ends with OK.
  void CreateAndEnd();

 private:
  void SetItems(const CNewItemList& items, int defaultIndex) override;
  void SetDescription(const std::string& text) override;
  void EnableOK(bool enable) override;
  void OnSelectionChanged(wxListEvent& event);

  CNewItemEditor& m_editor;
  wxListCtrl* m_list = nullptr;
  wxTextCtrl* m_description = nullptr;
};
