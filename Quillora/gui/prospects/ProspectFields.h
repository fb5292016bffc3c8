// The fields of one prospect row that the prospect dialog edits (address, name parts,
// notes, active), and the store step of its OK.
//
// StoreProspectFields writes the fields into the row only when the address, trimmed, is
// not empty, fits its column and is a mailbox mail can go to (IsMailboxAddress, the check
// the engine makes before it writes to anyone); then the row must not share its address
// (letter case aside) with another live row of its own table, nor with a row of the
// autoresponder's prospect table other than the excluded ones (rows the caller has removed
// or is replacing). When it does, the row gets back every field it had, so a refused OK
// leaves no trace in the row.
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

ProspectStoreResult StoreProspectFields(CMember& row, CMembers& prospects, const std::vector<int>& excluded,
                                        ProspectFields fields);
