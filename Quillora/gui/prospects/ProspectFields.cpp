// The prospect dialog's fields of a row; see ProspectFields.h.
#include "Quillora/gui/prospects/ProspectFields.h"

#include <algorithm>

#include "Quillora/Shared/Utility/MailboxSyntax.h"
#include "Quillora/Shared/Utility/TextCut.h"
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
  // The row stores the opposite of the field, and ReadProspectFields negates it again, so the two
  // must change together.
  row.SetInactive(!fields.active);
}

// Looks in two places: FindDuplicates works from the address the row holds now, so the new address
// must be written to the row before this call, while Find searches the prospect table for the
// given text. If Find gives records 4 and 9 and only 4 is excluded, 9 makes the address taken;
// with both excluded it is free.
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

// Emptiness is tested first so that blank input gets its own answer instead of counting as an
// invalid address. Length is measured after trimming, so surrounding spaces never make an address
// too long.
ProspectStoreResult CheckProspectEmail(const std::string& email) {
  const std::string trimmed = TrimText(email);
  if (trimmed.empty()) return ProspectStoreResult::kEmptyEmail;
  // Checked before anything is written: SetEmail would refuse it and leave the old
  // address in place, and the prospect would keep an address the user never confirmed.
  if (trimmed.size() > static_cast<size_t>(CMember::GetMaxEmailLength())) return ProspectStoreResult::kEmailTooLong;
  if (!IsMailboxAddress(trimmed)) return ProspectStoreResult::kEmailNotValid;
  return ProspectStoreResult::kStored;
}

ProspectStoreResult StoreProspectFields(CMember& row, CMembers& prospects, const std::vector<int>& excluded,
                                        ProspectFields fields) {
  if (const ProspectStoreResult checked = CheckProspectEmail(fields.email); checked != ProspectStoreResult::kStored)
    return checked;
  // CheckProspectEmail trims only a copy of its own, so the address is trimmed again here for the
  // row and the duplicate search. The fields came by value, which leaves the caller's text as
  // typed.
  fields.email = TrimText(fields.email);
  // Must be read before the write below, since it is the only record of what the row held.
  const ProspectFields before = ReadProspectFields(row);
  WriteProspectFields(row, fields);
  if (IsTakenElsewhere(row, prospects, excluded, fields.email)) {
    // The old fields go back through the same setters, so the old address passes through SetEmail
    // as well.
    WriteProspectFields(row, before);
    return ProspectStoreResult::kDuplicate;
  }
  return ProspectStoreResult::kStored;
}

// Compares each part's byte length with what its column would keep. With a limit of 30, a name of
// 29 plain letters followed by "ö" has 31 bytes; cutting at 30 would split the "ö", so 29 bytes
// are kept and the part is reported. A part that fits gives no entry, so an empty result means
// there is nothing to ask.
std::vector<ShortenedNamePart> FindShortenedNameParts(const ProspectFields& fields) {
  const struct {
    const char* part;
    const std::string& name;
    int most;
  } parts[] = {
      {"first name", fields.first, CMember::GetMaxFirstNameLength()},
      {"middle name", fields.middle, CMember::GetMaxMiddleNameLength()},
      {"last name", fields.last, CMember::GetMaxLastNameLength()},
  };
  std::vector<ShortenedNamePart> shortened;
  for (const auto& part : parts) {
    const std::string_view kept = CutToWholeCharacters(part.name, static_cast<size_t>(part.most));
    if (kept.size() < part.name.size()) shortened.push_back({part.part, std::string(kept)});
  }
  return shortened;
}

std::string ShortenedNameQuestion(const std::vector<ShortenedNamePart>& parts) {
  // One limit, the first name's, is quoted for all three parts, which is right only while the
  // three columns have the same width.
  std::string text = "The name is too long to be stored whole: a first, middle or last name holds at most " +
                     std::to_string(CMember::GetMaxFirstNameLength()) +
                     " bytes (a letter such as \"\xC3\xB6\" takes two). It would be stored shortened:\n";
  for (const ShortenedNamePart& part : parts) text += "\n" + part.part + ": \"" + part.kept + "\"";
  text += "\n\nStore the shortened name?";
  return text;
}
