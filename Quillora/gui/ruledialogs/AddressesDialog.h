// CAddressesDialog: edits the addresses (or patterns for them) of one list. Used for a
// rule's sender or To condition (both regular-expression accessors given) it also offers
// "&Use regular expressions", and entries must then compile as patterns on OK; bound to a
// plain list (forward-to, send-to) it has no such option. Entries are stored trimmed; the
// prospect flags of a condition pass through unchanged.
#pragma once

#include "Quillora/gui/ruledialogs/EntryListDialog.h"
#include "Quillora/gui/ruledialogs/WordsDialog.h"

class wxCheckBox;

inline constexpr int IDD_ADDRESSES = 152;
inline constexpr int IDC_ADDRESSES_EDIT = 1014;
inline constexpr int IDC_ADDRESSES_SEPARATOR = 1143;

class CAddressesDialog : public CEntryListDialog {
 public:
  // Every accessor may be null; owner may be null when none is given.
  struct Binding {
    RuleIntSetter setUseRegex = nullptr, setActiveProspects = nullptr, setInactiveProspects = nullptr;
    RuleIntGetter getUseRegex = nullptr, getActiveProspects = nullptr, getInactiveProspects = nullptr;
  };
  CAddressesDialog(CRule* owner, CStringArray& addresses, const Binding& binding, wxWindow* parent);

  wxCheckBox* GetRegexBox() const { return m_regex; }

  // The bindings of a rule's sender and To conditions.
  static Binding SenderCondition();
  static Binding ToCondition();

 protected:
  void Commit() override;

 private:
  CRule* m_owner;
  CStringArray& m_addresses;
  Binding m_binding;
  wxCheckBox* m_regex;
  int m_activeProspects = 0;
};
