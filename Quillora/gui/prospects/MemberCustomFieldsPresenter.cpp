// The custom-field editing model.
#include "Quillora/gui/prospects/MemberCustomFieldsPresenter.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/Members.h"

namespace {

// Holds an editing session on copies: Load copies the values and names, BeginEdit takes one pair
// of them into the m_edited fields, CommitEdit puts that pair back, and Save writes the copies to
// the prospect and the name table. Load must therefore come first, and Save must come before
// Detach, which drops the prospect pointer that Save needs. m_editing marks an open edit, and the
// setters, CommitEdit and CancelEdit refuse to run without it.
bool NotReady() {
  SetLastErrorText(InternalErrorTextHere());
  return false;
}

}  // namespace

bool IsCustomFieldNameUnique(const std::vector<std::string>& names, int index, const std::string& name) {
  // The field's own name is passed over, so keeping it or changing only its letter case is
  // accepted. With names "City" and "Phone" and index 0, "phone" answers false and "CITY" answers
  // true.
  for (size_t other = 0; other < names.size(); ++other)
    if (static_cast<int>(other) != index && Platform::EqualsNoCase(names[other], name)) return false;
  return true;
}

bool CMemberCustomFieldsPresenter::Load(CMember& prospect, CMemberCustomFields& names) {
  m_prospect = &prospect;
  m_namesTable = &names;
  m_values.clear();
  m_names.clear();
  if (prospect.IsDeleted()) {
    SetLastErrorText("The prospect was deleted.");
    return false;
  }
  for (int i = 0; i < CMemberCustomFields::kFieldCount; ++i) m_values.push_back(prospect.GetCustomFieldValue(i));
  for (int i = 0; i < CMemberCustomFields::GetFieldCount(); ++i) m_names.push_back(names.GetFieldName(i));
  return true;
}

bool CMemberCustomFieldsPresenter::AttachListView(IMemberCustomFieldsView* view) {
  if (m_prospect == nullptr) return NotReady();
  m_listView = view;
  return view->SetFieldNames(m_names);
}

bool CMemberCustomFieldsPresenter::Detach() {
  if (m_prospect == nullptr) return NotReady();
  m_prospect = nullptr;
  return true;
}

bool CMemberCustomFieldsPresenter::BeginEdit(int index) {
  // The upper bound also covers a Load that found the prospect deleted: the name list is then
  // empty, so no index passes.
  if (m_prospect == nullptr || index < 0 || static_cast<size_t>(index) >= m_names.size()) return NotReady();
  m_editing = true;
  m_editedIndex = index;
  m_editedValue = m_values[static_cast<size_t>(index)];
  m_editedName = m_names[static_cast<size_t>(index)];
  return true;
}

bool CMemberCustomFieldsPresenter::AttachFieldView(IMemberCustomFieldView* view) {
  return view->ShowField(m_editedName, m_editedValue);
}

bool CMemberCustomFieldsPresenter::SetEditedValue(const std::string& text) {
  if (!m_editing) return NotReady();
  m_editedValue = text;
  return true;
}

bool CMemberCustomFieldsPresenter::SetEditedName(const std::string& text) {
  if (!m_editing) return NotReady();
  m_editedName = text;
  // The list shows the typed name at once, before the edit is committed.
  return m_listView == nullptr || m_listView->SetFieldName(m_editedIndex, text);
}

bool CMemberCustomFieldsPresenter::CommitEdit() {
  if (!m_editing || m_prospect == nullptr) return NotReady();
  // A refusal leaves m_editing set, so the typed text stays in the m_edited fields and can be
  // corrected and committed again.
  if (!IsCustomFieldNameUnique(m_names, m_editedIndex, m_editedName)) {
    SetLastErrorText("Field name must be unique.");
    return false;
  }
  m_values[static_cast<size_t>(m_editedIndex)] = m_editedValue;
  m_names[static_cast<size_t>(m_editedIndex)] = m_editedName;
  m_editing = false;
  return true;
}

bool CMemberCustomFieldsPresenter::CancelEdit() {
  if (!m_editing) return NotReady();
  m_editing = false;
  return true;
}

bool CMemberCustomFieldsPresenter::Save() {
  if (m_prospect == nullptr) return NotReady();
  // Only committed copies are written; the text of an edit still open is not among them.
  for (size_t i = 0; i < m_values.size(); ++i) m_prospect->SetCustomFieldValue(static_cast<int>(i), m_values[i]);
  if (m_namesTable == nullptr) return NotReady();
  for (size_t i = 0; i < m_names.size(); ++i) m_namesTable->SetFieldName(static_cast<int>(i), m_names[i]);
  return true;
}
