// The prospect dialog's fields of a row; see ProspectFields.h.
#include "Quillora/gui/prospects/ProspectFields.h"

#include <algorithm>

#include "Quillora/Shared/Utility/MailboxSyntax.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/Members.h"

namespace {

// The address goes through SetEmail, which keeps the row's index entry in its place.
void WriteProspectFields(CMember& row, const ProspectFields& fields) {
  row.SetEmail(fields.email);
  row.SetFirstName(fields.first);
  row.SetMiddleName(fields.middle);
  row.SetLastName(fields.last);
  row.SetNotes(fields.notes);
  row.SetInactive(!fields.active);
}

bool IsTakenElsewhere(CMember& row, CMembers& prospects, const std::vector<int>& excluded, const std::string& email) {
  std::vector<int> others;
  row.FindDuplicates(others);
  if (!others.empty()) return true;
  std::vector<int> stored;
  prospects.Find(email, stored, false);
  return std::any_of(stored.begin(), stored.end(), [&](int record) {
    return std::find(excluded.begin(), excluded.end(), record) == excluded.end();
  });
}

}  // namespace

ProspectFields ReadProspectFields(CMember& row) {
  return {row.GetEmail(), row.GetFirstName(), row.GetMiddleName(), row.GetLastName(), row.GetNotes(),
          !row.IsInactive()};
}

ProspectStoreResult StoreProspectFields(CMember& row, CMembers& prospects, const std::vector<int>& excluded,
                                        ProspectFields fields) {
  fields.email = TrimText(fields.email);
  if (fields.email.empty()) return ProspectStoreResult::kEmptyEmail;
  // Checked before anything is written: SetEmail would refuse it and leave the old
  // address in place, and the prospect would keep an address the user never confirmed.
  if (fields.email.size() > static_cast<size_t>(CMember::GetMaxEmailLength()))
    return ProspectStoreResult::kEmailTooLong;
  if (!IsMailboxAddress(fields.email)) return ProspectStoreResult::kEmailNotValid;
  const ProspectFields before = ReadProspectFields(row);
  WriteProspectFields(row, fields);
  if (IsTakenElsewhere(row, prospects, excluded, fields.email)) {
    WriteProspectFields(row, before);
    return ProspectStoreResult::kDuplicate;
  }
  return ProspectStoreResult::kStored;
}
