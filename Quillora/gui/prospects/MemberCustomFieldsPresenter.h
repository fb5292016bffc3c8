// CMemberCustomFieldsPresenter: one prospect's 64 custom values and the autoresponder's 64
// field names, edited together by the custom-field dialogs, which are views over it.
//
// Nothing is written before Save: the dialogs work on the copies held here. One field at
// a time is open for editing (BeginEdit); its new name shows in the list at once, and
// CommitEdit takes value and name only when the name differs, letter case aside, from
// every other field's name (an empty name counts like any other). Operations answer
// false, with the last-error text set, when they cannot be done.
#pragma once

#include <string>
#include <vector>

class CMember;
class CMemberCustomFields;

class IMemberCustomFieldsView {
 public:
  virtual ~IMemberCustomFieldsView() = default;
  virtual bool SetFieldNames(const std::vector<std::string>& names) = 0;
  virtual bool SetFieldName(int index, const std::string& name) = 0;
};

class IMemberCustomFieldView {
 public:
  virtual ~IMemberCustomFieldView() = default;
  virtual bool ShowField(const std::string& name, const std::string& value) = 0;
};

// Whether no field but the one at index has the name, letter case aside.
bool IsCustomFieldNameUnique(const std::vector<std::string>& names, int index, const std::string& name);

class CMemberCustomFieldsPresenter {
 public:
  bool Load(CMember& prospect, CMemberCustomFields& names);
  bool AttachListView(IMemberCustomFieldsView* view);
  bool Detach();

  bool BeginEdit(int index);
  bool AttachFieldView(IMemberCustomFieldView* view);
  bool SetEditedValue(const std::string& text);
  bool SetEditedName(const std::string& text);
  bool CommitEdit();
  bool CancelEdit();

  bool Save();

  const std::vector<std::string>& GetValues() const { return m_values; }
  const std::vector<std::string>& GetNames() const { return m_names; }
  bool IsEditing() const { return m_editing; }

 private:
  CMember* m_prospect = nullptr;
  CMemberCustomFields* m_namesTable = nullptr;
  IMemberCustomFieldsView* m_listView = nullptr;
  std::vector<std::string> m_values;
  std::vector<std::string> m_names;
  bool m_editing = false;
  std::string m_editedValue;
  std::string m_editedName;
  int m_editedIndex = -1;
};
