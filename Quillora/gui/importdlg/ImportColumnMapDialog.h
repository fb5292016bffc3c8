// CImportColumnMapDialog (template 306): which prospect field one column of an imported
// file fills. A view of a CColumnMappingBuilder.
//
// Every click on a choice goes to the model at once; only OK applies the model to the
// import builder, so Cancel leaves the column's mapping as it was whatever was clicked.
// The custom-field choice and its list are kept out of the dialog: their row is hidden
// in its sizer and the dialog fitted to the rest, but the view still fills and selects
// them as the model says.
#pragma once

#include <vector>

#include <wx/dialog.h>

#include "Quillora/gui/transfer/ColumnMapping.h"

class wxChoice;
class wxRadioButton;
class wxSizer;

inline constexpr int IDD_IMPORT_COLUMN_MAP = 306;
inline constexpr int IDC_MAP_IGNORE = 1248;
inline constexpr int IDC_MAP_EMAIL = 1028;
inline constexpr int IDC_MAP_FULL_NAME = 1036;
inline constexpr int IDC_MAP_FIRST_NAME = 1037;
inline constexpr int IDC_MAP_LAST_NAME = 1038;
inline constexpr int IDC_MAP_CUSTOM_FIELD = 1087;
inline constexpr int IDC_MAP_CUSTOM_FIELD_LIST = 1246;

class CImportColumnMapDialog : public wxDialog, public ImportAddresses::IColumnMappingView {
 public:
  // The radio group's values, in the order of the buttons.
  enum Choice { kIgnore, kEmail, kFullName, kFirstName, kLastName, kCustomField, kChoiceCount };

  CImportColumnMapDialog(wxWindow* parent, ImportAddresses::CColumnMappingBuilder& model);

  // The value of the ticked button; -1 when none is.
  int GetChoice() const;
  wxRadioButton* GetRadio(int choice) const { return m_radios[static_cast<size_t>(choice)]; }
  wxChoice* GetCustomFieldList() const { return m_customFields; }

  void ShowEmail() override;
  void ShowFullName() override;
  void ShowFirstName() override;
  void ShowLastName() override;
  void ShowIgnore() override;
  void ShowCustomField(int index) override;
  void SetCustomFieldNames(const std::vector<std::string>& names) override;

 private:
  void Select(int choice);
  void OnChoiceClicked(int choice);
  void OnOk();

  ImportAddresses::CColumnMappingBuilder& m_model;
  std::vector<wxRadioButton*> m_radios;
  wxChoice* m_customFields;
};
