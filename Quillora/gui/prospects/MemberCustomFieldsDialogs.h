// The two views over CMemberCustomFieldsPresenter: the list of the 64 fields
// (CMemberCustomFieldsDialog; OK saves values and names, Cancel writes nothing) and one
// field's name and value (CMemberCustomFieldDialog; OK keeps the dialog open with the
// reason when the name is taken). The value box shows line ends as CR LF; the name box
// holds no more bytes than a name's column.
#pragma once

#include <wx/dialog.h>

#include "Quillora/gui/prospects/MemberCustomFieldsPresenter.h"

class wxButton;
class wxListCtrl;
class wxTextCtrl;

inline constexpr int IDD_MEMBER_CUSTOM_FIELDS = 304;
inline constexpr int IDD_MEMBER_CUSTOM_FIELD = 305;
inline constexpr int IDC_CUSTOM_FIELDS_LIST = 1164;
inline constexpr int IDC_CUSTOM_FIELDS_EDIT = 1023;
inline constexpr int IDC_CUSTOM_FIELD_NAME = 1036;
inline constexpr int IDC_CUSTOM_FIELD_VALUE = 1008;

class CMemberCustomFieldsDialog : public wxDialog, public IMemberCustomFieldsView {
 public:
  CMemberCustomFieldsDialog(CMemberCustomFieldsPresenter& presenter, wxWindow* parent);

  bool SetFieldNames(const std::vector<std::string>& names) override;
  bool SetFieldName(int index, const std::string& name) override;

  void Edit();
  void Ok();
  void Cancel();

  wxListCtrl* GetList() const { return m_list; }
  wxButton* GetEditButton() const { return m_edit; }

 private:
  CMemberCustomFieldsPresenter& m_presenter;
  wxListCtrl* m_list;
  wxButton* m_edit;
};

class CMemberCustomFieldDialog : public wxDialog, public IMemberCustomFieldView {
 public:
  CMemberCustomFieldDialog(CMemberCustomFieldsPresenter& presenter, wxWindow* parent);

  bool ShowField(const std::string& name, const std::string& value) override;
  // False (after showing why) while the dialog must stay.
  bool Ok();
  bool Cancel();

  wxTextCtrl* GetNameEdit() const { return m_name; }
  wxTextCtrl* GetValueEdit() const { return m_value; }

 private:
  CMemberCustomFieldsPresenter& m_presenter;
  wxTextCtrl* m_name;
  wxTextCtrl* m_value;
};
