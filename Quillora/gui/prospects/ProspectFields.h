// The fields of one prospect row that the prospect dialog edits (address, name parts,
// notes, active), and the store step of its OK.
//
// StoreProspectFields writes the fields into the row only when the address, trimmed, is
// not empty, fits its column and is a mailbox mail can go to (IsMailboxAddress, the check
// the engine makes before it writes to anyone); then the row must not share its address
// (letter case aside) with another live row of its own table, nor with a row of the
// autoresponder's prospect table other than the excluded ones (rows the caller has removed
// or is replacing). When it does, the row gets back every field it had, so a refused OK
// leaves no trace in the row. A name part longer than its column is stored cut at a
// character's end; the dialog finds such parts first and asks before it stores them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/StringTable.h"

class CMember;
class CMembers;

inline constexpr uint32_t IDS_EMAIL_ALREADY_EXISTS = 62006;
inline constexpr uint32_t IDS_ENTER_EMAIL_ADDRESS = 62654;
inline constexpr Platform::StringTableEntry kProspectFieldsStrings[] = {
    {IDS_EMAIL_ALREADY_EXISTS, "IDS_EMAIL_ALREADY_EXISTS",
     "This email address already exists in the prospects list for this autoresponder."},
    {IDS_ENTER_EMAIL_ADDRESS, "IDS_ENTER_EMAIL_ADDRESS", "Please enter an email address."},
};
inline const Platform::StringTableRegistration kProspectFieldsStringsRegistered{kProspectFieldsStrings};

inline constexpr const char* kEmailTooLongText = "This email address is too long to be stored.";
// The address shown is the one refused, in the words of the dialog's box.
inline constexpr const char* kEmailNotValidFormat =
    "\"%s\" is not a valid email address. Please enter an address such as name@example.com in the \"Email "
    "address\" box.";

struct ProspectFields {
  std::string email;
  std::string first;
  std::string middle;
  std::string last;
  std::string notes;
  bool active = true;

  bool operator==(const ProspectFields&) const = default;
};

ProspectFields ReadProspectFields(CMember& row);

enum class ProspectStoreResult { kStored, kEmptyEmail, kEmailTooLong, kEmailNotValid, kDuplicate };

// The address checks of StoreProspectFields, which need no table: kStored when the
// address, trimmed, may be stored.
ProspectStoreResult CheckProspectEmail(const std::string& email);

ProspectStoreResult StoreProspectFields(CMember& row, CMembers& prospects, const std::vector<int>& excluded,
                                        ProspectFields fields);

// A name part longer than its column, which keeps only its beginning (cut at a
// character's end): the part's name ("first name", "middle name", "last name") and what
// the column would keep.
struct ShortenedNamePart {
  std::string part;
  std::string kept;

  bool operator==(const ShortenedNamePart&) const = default;
};
std::vector<ShortenedNamePart> FindShortenedNameParts(const ProspectFields& fields);
// The question whether to store the name so shortened.
std::string ShortenedNameQuestion(const std::vector<ShortenedNamePart>& parts);
