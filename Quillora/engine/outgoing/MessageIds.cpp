// Message identifiers and reply marks; see MessageIds.h.
#include "Quillora/engine/outgoing/MessageIds.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <random>

#include "Platform/Guid.h"
#include "Quillora/Shared/Mime/MimeMessage.h"

namespace {

// "References: " and the identifiers must stay within one line of 998 characters.
constexpr size_t kMaxReferencesLength = 998 - 12;
constexpr size_t kMaxDomainLength = 253;

bool IsAtomCharacter(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  for (const char special : std::string_view("!#$%&'*+-/=?^_`{|}~.")) {
    if (c == special) return true;
  }
  return false;
}

// Letters, digits and hyphens in dot-separated labels: a name that can stand as the right
// part of an identifier as it is.
bool IsPlainDomain(std::string_view domain) {
  if (domain.empty() || domain.size() > kMaxDomainLength || domain.front() == '.' || domain.back() == '.')
    return false;
  char previous = '.';
  for (const char c : domain) {
    const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!letterOrDigit && c != '-' && c != '.') return false;
    if (c == '.' && previous == '.') return false;
    previous = c;
  }
  return true;
}

std::string IdentifierDomain(std::string_view senderAddress) {
  const size_t at = senderAddress.rfind('@');
  if (at != std::string_view::npos && IsPlainDomain(senderAddress.substr(at + 1)))
    return std::string(senderAddress.substr(at + 1));
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) == 0 && IsPlainDomain(host)) return host;
  return "localhost";
}

// 32 hexadecimal digits of fresh randomness.
std::string RandomHex() {
  Platform::Guid guid;
  if (!Platform::NewGuid(guid)) {
    std::random_device device;
    guid.data1 = device();
    guid.data2 = static_cast<uint16_t>(device());
    guid.data3 = static_cast<uint16_t>(device());
    for (uint8_t& byte : guid.data4) byte = static_cast<uint8_t>(device());
  }
  char text[33];
  std::snprintf(text, sizeof text, "%08x%04x%04x%02x%02x%02x%02x%02x%02x%02x%02x", guid.data1, guid.data2,
                guid.data3, guid.data4[0], guid.data4[1], guid.data4[2], guid.data4[3], guid.data4[4], guid.data4[5],
                guid.data4[6], guid.data4[7]);
  return text;
}

// The inside of "<...>" is an identifier we take over: atoms joined by dots on the left of
// the one "@", and on its right either the same or a literal in square brackets.
bool IsWellFormedIdentifier(std::string_view inside) {
  const size_t at = inside.find('@');
  if (at == 0 || at == std::string_view::npos || inside.find('@', at + 1) != std::string_view::npos) return false;
  const std::string_view left = inside.substr(0, at);
  std::string_view right = inside.substr(at + 1);
  if (right.size() >= 2 && right.front() == '[' && right.back() == ']') right = right.substr(1, right.size() - 2);
  if (right.empty()) return false;
  for (const std::string_view part : {left, right}) {
    for (const char c : part)
      if (!IsAtomCharacter(c)) return false;
  }
  return true;
}

void RemoveEveryField(CMimeMessage& message, std::string_view name) {
  while (message.GetRoot()->GetHeaderList().HasHeader(name)) message.RemoveHeader(name);
}

std::string Join(const std::vector<std::string>& identifiers) {
  std::string joined;
  for (const std::string& identifier : identifiers) joined += (joined.empty() ? "" : " ") + identifier;
  return joined;
}

}  // namespace

std::string NewMessageId(std::string_view senderAddress) {
  char time[24];
  std::snprintf(time, sizeof time, "%llx", static_cast<unsigned long long>(std::time(nullptr)));
  return "<" + std::string(time) + "." + RandomHex() + "@" + IdentifierDomain(senderAddress) + ">";
}

void SetOwnMessageId(CMimeMessage& message) {
  RemoveEveryField(message, "Message-ID");
  message.SetHeader("Message-ID", NewMessageId(message.GetFromEmail()));
}

std::vector<std::string> ParseMessageIds(std::string_view value) {
  std::vector<std::string> identifiers;
  // An identifier as long as a whole line is no identifier worth carrying along.
  constexpr size_t kMaxIdentifierLength = 250;
  // Each ">" closes the nearest "<" before it that no earlier ">" closed.
  size_t from = 0;
  for (size_t close = value.find('>'); close != std::string_view::npos; close = value.find('>', close + 1)) {
    const size_t open = value.substr(0, close).rfind('<');
    if (open != std::string_view::npos && open >= from) {
      const std::string_view inside = value.substr(open + 1, close - open - 1);
      if (inside.size() + 2 <= kMaxIdentifierLength && IsWellFormedIdentifier(inside))
        identifiers.push_back("<" + std::string(inside) + ">");
    }
    from = close + 1;
  }
  return identifiers;
}

std::string ReplyReferences(const CMimeMessage& answered) {
  std::vector<std::string> chain = ParseMessageIds(answered.GetHeader("References"));
  if (chain.empty()) {
    const std::vector<std::string> inReplyTo = ParseMessageIds(answered.GetHeader("In-Reply-To"));
    if (inReplyTo.size() == 1) chain = inReplyTo;
  }
  const std::vector<std::string> own = ParseMessageIds(answered.GetHeader("Message-ID"));
  if (!own.empty()) chain.push_back(own.front());
  // The first identifier names the start of the conversation; the newest ones follow it.
  while (chain.size() > 2 && Join(chain).size() > kMaxReferencesLength) chain.erase(chain.begin() + 1);
  if (Join(chain).size() > kMaxReferencesLength) chain.erase(chain.begin());
  return Join(chain);
}

void MarkAsReplyTo(const CMimeMessage& answered, CMimeMessage& reply) {
  for (const char* name : {"In-Reply-To", "References"}) RemoveEveryField(reply, name);
  const std::vector<std::string> own = ParseMessageIds(answered.GetHeader("Message-ID"));
  if (!own.empty()) reply.SetHeader("In-Reply-To", own.front());
  reply.SetHeader("References", ReplyReferences(answered));
  SetAutoSubmitted(reply, kAutoReplied);
}

void SetAutoSubmitted(CMimeMessage& message, std::string_view value) {
  RemoveEveryField(message, "Auto-Submitted");
  message.SetHeader("Auto-Submitted", value);
}
