// CInsertDataFieldDialog: picks one field of a data-field catalogue and gives back its
// placeholder ("$(To-First-Name)") for the caller to insert. The list shows the
// catalogue's names in its own order; Insert (or a double click) is possible only while a
// field is selected, and the text below the list describes the last field selected.
#pragma once

#include <string>

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/listbox.h>
#include <wx/stattext.h>

#include "Quillora/messaging/DataFieldCatalogues.h"

inline constexpr int IDD_INSERT_DATA_FIELD = 328;
inline constexpr int IDC_DATA_FIELD_DESCRIPTION = 1037;
inline constexpr int IDC_DATA_FIELD_LIST = 1164;

class CInsertDataFieldDialog : public wxDialog {
 public:
  // The dialog keeps the catalogue alive while it lives.
  CInsertDataFieldDialog(DataFieldsPtr catalogue, wxWindow* parent);

  // After OK: the chosen field's placeholder.
  const std::string& GetPlaceholder() const { return m_placeholder; }

  wxListBox* GetFieldList() const { return m_fields; }
  wxStaticText* GetDescription() const { return m_description; }
  wxButton* GetInsertButton() const { return m_insert; }

 private:
  void OnSelectionChanged(wxCommandEvent& event);
  void OnInsert(wxCommandEvent& event);
  void ShowDescription(const wxString& text);

  DataFieldsPtr m_catalogue;
  wxListBox* m_fields;
  wxStaticText* m_description;
  wxButton* m_insert;
  int m_descriptionWidth;
  std::string m_placeholder;
};
