// Mailbox and server-name syntax; see MailboxSyntax.h.
#include "Quillora/Shared/Utility/MailboxSyntax.h"

#include <arpa/inet.h>

#include <string>

#include "Platform/AsciiCase.h"

namespace {

// Limits of RFC 5321 4.5.3.1: a path of 256 octets holds the two angle brackets.
constexpr size_t kMaxLocalPart = 64;
constexpr size_t kMaxDomain = 255;
constexpr size_t kMaxMailbox = 254;
constexpr size_t kMaxLabel = 63;

bool IsLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

bool IsAtomCharacter(char c) {
  static constexpr std::string_view kSpecials = "!#$%&'*+-/=?^_`{|}~";
  return IsLetterOrDigit(c) || kSpecials.find(c) != std::string_view::npos;
}

// Atoms of atom characters joined by single dots.
bool IsDotString(std::string_view text) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  char before = '\0';
  for (const char c : text) {
    if (c == '.' ? before == '.' : !IsAtomCharacter(c)) return false;
    before = c;
  }
  return true;
}

bool IsLabel(std::string_view label) {
  if (label.empty() || label.size() > kMaxLabel) return false;
  if (!IsLetterOrDigit(label.front()) || !IsLetterOrDigit(label.back())) return false;
  for (const char c : label)
    if (!IsLetterOrDigit(c) && c != '-') return false;
  return true;
}

// Labels joined by single dots (no final dot).
bool IsDomainName(std::string_view domain) {
  if (domain.empty() || domain.size() > kMaxDomain) return false;
  for (size_t start = 0;;) {
    const size_t dot = domain.find('.', start);
    if (!IsLabel(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start)))
      return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

bool IsAddressOfFamily(int family, std::string_view text) {
  // inet_pton needs a terminated string, which would end the text at an embedded NUL and
  // judge only what comes before it: only the characters of written addresses pass on.
  if (text.empty() || text.size() > 64) return false;
  if (text.find_first_not_of("0123456789abcdefABCDEF.:") != std::string_view::npos) return false;
  unsigned char buffer[16];
  return ::inet_pton(family, std::string(text).c_str(), buffer) == 1;
}

bool IsIpv4(std::string_view text) { return IsAddressOfFamily(AF_INET, text); }
bool IsIpv6(std::string_view text) { return IsAddressOfFamily(AF_INET6, text); }

// "[192.0.2.1]" or "[IPv6:2001:db8::1]" (the tag without regard to case).
bool IsAddressLiteral(std::string_view domain) {
  if (domain.size() < 3 || domain.front() != '[' || domain.back() != ']') return false;
  const std::string_view inside = domain.substr(1, domain.size() - 2);
  constexpr std::string_view kTag = "IPv6:";
  if (inside.size() > kTag.size() && Platform::EqualsNoCase(inside.substr(0, kTag.size()), kTag))
    return IsIpv6(inside.substr(kTag.size()));
  return IsIpv4(inside);
}

}  // namespace

bool IsMailboxAddress(std::string_view address) {
  if (address.size() > kMaxMailbox) return false;
  // The last "@": a dot-string local part holds none, so any other one refuses it there.
  const size_t at = address.rfind('@');
  if (at == std::string_view::npos) return false;
  const std::string_view local = address.substr(0, at);
  const std::string_view domain = address.substr(at + 1);
  if (local.size() > kMaxLocalPart || !IsDotString(local)) return false;
  return IsDomainName(domain) || IsAddressLiteral(domain);
}

bool IsHostNameOrAddress(std::string_view name) {
  if (IsIpv4(name) || IsIpv6(name)) return true;
  // A fully qualified name may end in the root's dot.
  if (!name.empty() && name.back() == '.') name.remove_suffix(1);
  return IsDomainName(name);
}
