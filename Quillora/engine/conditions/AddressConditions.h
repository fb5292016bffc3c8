// The address conditions of a rule: whether the sender (From) or a recipient (To) is on the
// rule's address list, or is a prospect of the autoresponder in the state the rule names.
//
// The header text is cut into addresses at "," and ";" outside double quotes, and the
// e-mail part of each is taken. An entry matches an address ignoring case, or, as a
// regular expression, the whole address with regard to case. The prospect test looks at
// the first address that is a prospect and at no other.
#pragma once

#include <functional>
#include <string_view>

#include "Quillora/store/RuleLists.h"

class CMembers;

struct AddressMatchFlags {
  bool activeProspect = false;
  bool inactiveProspect = false;
  bool regularExpressions = false;
};

// The autoresponder's prospect table, opened when first asked for.
using ProspectTableSource = std::function<CMembers&()>;

// True for an empty list with both prospect flags off. A pattern that fails raises
// CVekException "Error in regular expression ...".
bool MatchAddressList(std::string_view header, const CAddressesInMem& entries, AddressMatchFlags flags,
                      const ProspectTableSource& prospects);
