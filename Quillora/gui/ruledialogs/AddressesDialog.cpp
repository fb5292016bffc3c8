// The address-list dialog.
#include "Quillora/gui/ruledialogs/AddressesDialog.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>

#include "Quillora/Shared/Utility/RegexFunctions.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/gui/controls/Separator.h"

namespace {

// The width of the address tables' text column.
constexpr int kMaxAddressLength = 128;

// Gives 0 when the owner or the accessor is null, so a dialog bound to a plain list starts with
// the box unticked and the flag at 0.
int Read(CRule* owner, RuleIntGetter getter) { return owner != nullptr && getter != nullptr ? (owner->*getter)() : 0; }

}  // namespace

// The order follows Binding's members, setters first and then getters. The accessors within each
// group share a type, so a swapped pair would compile and act on the wrong flag.
CAddressesDialog::Binding CAddressesDialog::SenderCondition() {
  return {&CRule::SetFromUseRegex, &CRule::SetFromActiveProspect, &CRule::SetFromInactiveProspect,
          &CRule::GetFromUseRegex, &CRule::GetFromActiveProspect, &CRule::GetFromInactiveProspect};
}

CAddressesDialog::Binding CAddressesDialog::ToCondition() {
  return {&CRule::SetToUseRegex, &CRule::SetToActiveProspect, &CRule::SetToInactiveProspect,
          &CRule::GetToUseRegex, &CRule::GetToActiveProspect, &CRule::GetToInactiveProspect};
}

// The list is kept by reference and written by Commit, so it and the owner must outlive the
// dialog.
CAddressesDialog::CAddressesDialog(CRule* owner, CStringArray& addresses, const Binding& binding, wxWindow* parent)
    : CEntryListDialog(parent, "Addresses", IDD_ADDRESSES, "&Type one email address at a time and click \"Add\".",
                       "&Addresses:", IDC_ADDRESSES_EDIT, kMaxAddressLength, true),
      m_owner(owner),
      m_addresses(addresses),
      m_binding(binding) {
  m_regex = new wxCheckBox(this, IDC_ENTRY_USE_REGEX, "&Use regular expressions");
  GetOptionsSizer()->Add(m_regex, 0, wxBOTTOM, FromDIP(4));
  GetOptionsSizer()->Add(new CSeparator(this, IDC_ADDRESSES_SEPARATOR, wxString(), wxDefaultPosition,
                                        wxSize(-1, FromDIP(8))),
                         0, wxEXPAND);
  // Both accessors are needed: without the getter the box could not show the present state, and
  // without the setter a change would be lost.
  const bool offersRegex = m_owner != nullptr && m_binding.setUseRegex != nullptr && m_binding.getUseRegex != nullptr;
  m_regex->Show(offersRegex);
  m_regex->SetValue(Read(m_owner, m_binding.getUseRegex) != 0);
  // No control changes this value; it is held so that Commit can write back what was read.
  m_activeProspects = Read(m_owner, m_binding.getActiveProspects);
  Finish(addresses);
}

void CAddressesDialog::Commit() {
  std::vector<std::string> entries = GetEntries();
  for (std::string& entry : entries) entry = TrimText(entry);
  // A hidden box does not count, so plain lists skip the pattern check. The check runs on the
  // trimmed entries and before the assignment below, so if it throws, the list and the rule's
  // flags stay as they were.
  if (m_regex->IsShown() && m_regex->GetValue())
    for (const std::string& entry : entries) CheckRegexSyntax(entry);
  m_addresses.assign(entries.begin(), entries.end());
  if (m_owner != nullptr && m_binding.setUseRegex != nullptr) (m_owner->*m_binding.setUseRegex)(m_regex->GetValue() ? 1 : 0);
  if (m_owner != nullptr && m_binding.setActiveProspects != nullptr)
    (m_owner->*m_binding.setActiveProspects)(m_activeProspects);
}
