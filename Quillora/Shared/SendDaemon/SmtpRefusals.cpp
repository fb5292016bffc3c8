// The reading of SMTP refusals.
#include "Quillora/Shared/SendDaemon/SmtpRefusals.h"

#include <string>

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/SendDaemon/ServerReplies.h"

namespace SendDaemon {
namespace {

// The reply's three-digit code; 0 when it has none.
int CodeOf(std::string_view reply) {
  SmtpReplyLine line;
  return ParseSmtpReplyLine(reply, line) ? line.code : 0;
}

// The enhanced status code that follows the reply code ("5.7.1"), "" when there is none.
std::string_view EnhancedCodeOf(std::string_view reply) {
  if (reply.size() < 4) return {};
  std::string_view rest = reply.substr(4);
  const size_t end = rest.find_first_of(" \t");
  rest = rest.substr(0, end);
  // class "." subject "." detail, each of digits
  int dots = 0;
  for (char c : rest) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return {};
  }
  return dots == 2 ? rest : std::string_view();
}

}  // namespace

bool IsPermanentReply(std::string_view reply) { return CodeOf(reply) / 100 == 5; }

bool IsAccountRefusal(std::string_view reply) {
  const int code = CodeOf(reply);
  if (code / 100 != 5) return false;
  if (code == 530 || code == 534 || code == 535 || code == 538) return true;
  const std::string_view enhanced = EnhancedCodeOf(reply);
  for (std::string_view security : {"5.7.0", "5.7.8", "5.7.9", "5.7.11"})
    if (enhanced == security) return true;
  const std::string text = Platform::FoldAscii(reply);
  for (std::string_view words : {"authenticat", "sender address", "client host", "helo command"})
    if (text.find(words) != std::string::npos) return true;
  // Postfix's "User unknown in relay recipient table" refuses the recipient, not the client.
  return text.find("relay") != std::string::npos && text.find("relay recipient table") == std::string::npos;
}

}  // namespace SendDaemon
