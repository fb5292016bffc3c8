// E-mail addresses and address lists: parsing that tolerates anything received mail holds.
#include "Quillora/Shared/Utility/AddressList.h"

#include <utility>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/TextScanners.h"

namespace {

// Takes address text apart by index: a parser gets a start position and, on success, stores
// through `end` where it stopped. A single address is tried in the angle form first and as bare
// text second, and the address and name getters build on that pair. Lists are cut by
// NextAddressListItem, whose items then go through GetEmailAddress. A missing address comes out as
// the text "(none)", which list code must tell from a real one.
struct ParsedAddress {
  std::string address;
  std::string displayName;
};

ParsedAddress ParseAddress(std::string_view text) {
  ParsedAddress parsed;
  int end = 0;
  if (!ParseAngleAddress(text, 0, &end, &parsed.address, &parsed.displayName)) {
    ParseBareAddress(text, 0, &end, &parsed.address, &parsed.displayName);
  }
  return parsed;
}

}  // namespace

// For `Ann <a@b>` read from 0, the value is "Ann" and `*end` is 4, the index of "<". On failure
// neither output is written, which ParseAngleAddress relies on.
bool ParseDisplayPart(std::string_view text, int position, int* end, std::string* value) {
  if (!IsPositionInside(text, position) || end == nullptr) return false;
  const size_t angle = text.find('<', static_cast<size_t>(position));
  const size_t partEnd = angle == std::string_view::npos ? text.size() : angle;
  int start = position;
  SkipWhitespace(text, position, &start);
  // Only whitespace stands before "<", so there is no name here; the false lets ParseAngleAddress
  // look for one after ">".
  if (static_cast<size_t>(start) >= partEnd) return false;
  // A quoted name may itself hold "<" ("a<b" <x@y>), so it is read in the whole text
  // rather than in the part before the first "<".
  int quotedEnd = 0;
  std::string quoted;
  if (ParseQuotedOrComment(text, start, &quotedEnd, &quoted)) {
    if (value != nullptr) *value = std::move(quoted);
    *end = quotedEnd;
    return true;
  }
  if (value != nullptr) *value = TrimText(text.substr(position, partEnd - position));
  *end = static_cast<int>(partEnd);
  return true;
}

bool ParseAngleAddress(std::string_view text, int position, int* end, std::string* address,
                       std::string* displayName) {
  if (address != nullptr) address->clear();
  if (displayName != nullptr) displayName->clear();
  if (!IsPositionInside(text, position) || end == nullptr) return false;

  std::string name;
  int at = position;
  // Without a name `at` keeps its starting value, so the "<" is still looked for from `position`.
  const bool nameBefore = ParseDisplayPart(text, position, &at, &name);
  if (IsPositionInside(text, at)) SkipWhitespace(text, at, &at);
  // Text without "<" was consumed whole as a name, and `"Ann" a@b` stops at the "a"; both fail
  // here and are left to ParseBareAddress.
  if (!IsPositionInside(text, at) || text[at] != '<') return false;

  const size_t open = static_cast<size_t>(at);
  const size_t close = text.find('>', open + 1);
  std::string found;
  int after = 0;
  if (close == std::string_view::npos) {
    // Unclosed: keep what is there, "<" included, so the caller still sees it.
    found = std::string(text.substr(open));
    after = static_cast<int>(text.size());
  } else {
    found = std::string(text.substr(open + 1, close - open - 1));
    after = static_cast<int>(close + 1);
    int trailingEnd = 0;
    // A name after the address, as in `<a@b> (Ann)`, counts only when none came before it;
    // otherwise `*end` stays just behind ">".
    if (!nameBefore && ParseDisplayPart(text, after, &trailingEnd, &name)) after = trailingEnd;
  }
  if (address != nullptr) *address = std::move(found);
  if (displayName != nullptr) *displayName = std::move(name);
  *end = after;
  return true;
}

bool ParseBareAddress(std::string_view text, int position, int* end, std::string* address,
                      std::string* displayName) {
  if (address != nullptr) address->clear();
  if (displayName != nullptr) displayName->clear();
  if (!IsPositionInside(text, position) || end == nullptr) return false;
  if (TrimText(text.substr(static_cast<size_t>(position))).empty()) return false;

  int at = position;
  SkipWhitespace(text, position, &at);
  std::string name;
  bool haveName = false;
  int nameEnd = 0;
  if (ParseQuotedOrComment(text, at, &nameEnd, &name)) {
    haveName = true;
    at = nameEnd;
  }
  std::string found;
  int after = static_cast<int>(text.size());
  // A name alone, such as `"Ann"`, can leave `at` at the end of the text; the address is then
  // empty but the parse still succeeds.
  const size_t stop =
      static_cast<size_t>(at) < text.size() ? text.find_first_of("(\"", static_cast<size_t>(at))
                                            : std::string_view::npos;
  if (stop == std::string_view::npos) {
    if (static_cast<size_t>(at) < text.size()) found = std::string(text.substr(static_cast<size_t>(at)));
  } else {
    found = std::string(text.substr(static_cast<size_t>(at), stop - static_cast<size_t>(at)));
    after = static_cast<int>(stop);
    if (!haveName && ParseQuotedOrComment(text, after, &nameEnd, &name)) after = nameEnd;
  }
  if (address != nullptr) *address = TrimText(found);
  if (displayName != nullptr) *displayName = std::move(name);
  *end = after;
  return true;
}

std::string GetEmailAddress(std::string_view addressText) {
  std::string address = TrimText(ParseAddress(addressText).address);
  // Empty input and `<>` both end up here, so callers never receive an empty string.
  return address.empty() ? std::string("(none)") : address;
}

std::string GetDisplayName(std::string_view addressText) {
  return TrimText(ParseAddress(addressText).displayName);
}

std::string GetFriendlyName(std::string_view addressText) {
  std::string name = GetDisplayName(addressText);
  if (!name.empty()) return name;
  name = GetSubstituteName();
  if (!name.empty()) return name;
  const std::string address = GetEmailAddress(addressText);
  // Without "@" the find gives npos and substr keeps everything, so an empty input with no
  // substitute name yields "(none)".
  return address.substr(0, address.find('@'));
}

// Returns the index behind the separator, the list's size after the last item, or -1 for a start
// outside the list. In "a@b,c@d" the calls return 4 and then 7. Items are not trimmed.
int NextAddressListItem(std::string_view list, int start, std::string* item) {
  if (item != nullptr) item->clear();
  if (!IsPositionInside(list, start)) return -1;
  bool quoted = false;
  size_t at = static_cast<size_t>(start);
  for (; at < list.size(); ++at) {
    const char c = list[at];
    if (c == '"') {
      // Separators inside quotes belong to the name, as in `"Doe, Ann" <a@b>`; an unclosed quote
      // therefore takes the rest of the list into one item.
      quoted = !quoted;
    } else if (!quoted && (c == ',' || c == ';')) {
      break;
    }
  }
  if (item != nullptr) item->assign(list.substr(static_cast<size_t>(start), at - static_cast<size_t>(start)));
  return at < list.size() ? static_cast<int>(at + 1) : static_cast<int>(list.size());
}

std::string GetFirstAddress(std::string_view list) {
  std::string item;
  NextAddressListItem(list, 0, &item);
  return item;
}

std::vector<std::string> GetEmailAddresses(std::string_view list) {
  std::vector<std::string> addresses;
  std::string item;
  for (int start = 0; start >= 0 && static_cast<size_t>(start) < list.size();) {
    start = NextAddressListItem(list, start, &item);
    std::string address = GetEmailAddress(item);
    // Empty items are skipped, so "a@b,,c@d" gives two addresses.
    if (address != "(none)") addresses.push_back(std::move(address));
  }
  return addresses;
}

// One bad item fails the whole list. An empty item between separators becomes "(none)" and fails
// for want of "@", but a single separator at the very end passes, because the loop stops at the
// list's size.
bool IsValidAddressList(std::string_view list) {
  if (list.empty()) return false;
  std::string item;
  for (int at = 0; at >= 0 && static_cast<size_t>(at) < list.size();) {
    at = NextAddressListItem(list, at, &item);
    const std::string address = TrimText(GetEmailAddress(item));
    const size_t sign = address.find('@');
    // The dot is searched from the "@" onwards, so "a.b@c" is refused.
    if (address.empty() || sign == std::string::npos ||
        address.find('.', sign) == std::string::npos ||
        address.find_first_of(" \t\n") != std::string::npos) {
      return false;
    }
  }
  return true;
}
