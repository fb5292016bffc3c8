// Address and name safety; see AddressSafety.h.
#include "Quillora/engine/outgoing/AddressSafety.h"

#include "Quillora/Shared/Utility/AddressList.h"
#include "Quillora/Shared/Utility/MailboxSyntax.h"

// Checks addresses before they are used and builds the quoted name and bracketed address of a
// mailbox. The list functions split a list into items, take the address out of each and apply one
// test to it.
bool IsSafeAddress(std::string_view address) {
  // The length is given because the string holds a NUL, at which a plain literal would end.
  static constexpr std::string_view kRefused("\r\n\0,;<>", 7);
  return !address.empty() && address != "(none)" && address.find_first_of(kRefused) == std::string_view::npos;
}

// Quotes become apostrophes and backslashes are dropped, so nothing inside can end the quoted text
// early: A"b\c becomes "A'bc".
std::string QuoteDisplayName(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : name) {
    if (c == '"')
      quoted.push_back('\'');
    else if (c == '\r' || c == '\n' || c == '\t' || c == '\0')
      quoted.push_back(' ');
    else if (c != '\\')
      quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string FormatMailbox(std::string_view name, std::string_view address) {
  const std::string bracketed = "<" + std::string(address) + ">";
  return name.empty() ? bracketed : QuoteDisplayName(name) + " " + bracketed;
}

namespace {

template <class Visit>
void ForEachItem(std::string_view list, Visit&& visit) {
  std::string item;
  for (int start = 0; start >= 0 && static_cast<size_t>(start) < list.size();) {
    start = NextAddressListItem(list, start, &item);
    // A negative start means no further item, so the item text must not be visited.
    if (start < 0) break;
    visit(item);
  }
}

}  // namespace

int CountAddressListItems(std::string_view list) {
  int count = 0;
  ForEachItem(list, [&](const std::string&) { ++count; });
  return count;
}

// A list without items passes. After the first failure the walk goes on, but the test is no longer
// called.
template <class Test>
bool AllItemsPass(std::string_view list, Test&& test) {
  bool pass = true;
  ForEachItem(list, [&](const std::string& item) { pass = pass && test(GetEmailAddress(item)); });
  return pass;
}

bool AreSafeAddresses(std::string_view list) { return AllItemsPass(list, IsSafeAddress); }

bool AreMailboxes(std::string_view list) { return AllItemsPass(list, IsMailboxAddress); }
