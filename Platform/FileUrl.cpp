// Path and URL conversions of the composer.
#include "Platform/FileUrl.h"

#include "Platform/AsciiCase.h"

namespace Platform {

namespace {

// Tells URLs from paths by their first characters and converts between a path and a "file:" URL.
// Both directions work on single bytes, so a UTF-8 name passes through as a row of escapes.
bool IsSchemeChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsUnreserved(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
         c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

bool IsUrl(std::string_view text) {
  if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z')))
    return false;
  size_t i = 1;
  while (i < text.size() && IsSchemeChar(text[i])) ++i;
  // Here i is the length of the scheme, so "C:\a" stops at 1 and counts as a path, while "cid:"
  // reaches 3.
  return i >= 2 && i < text.size() && text[i] == ':';
}

bool IsRelativePath(std::string_view path) {
  return path.empty() || (path[0] != '/' && path[0] != '\\');
}

bool PathFromFileUrl(std::string_view url, std::string *path) {
  if (path == nullptr || url.size() < 5 || !EqualsNoCase(url.substr(0, 5), "file:")) return false;
  std::string_view rest = url.substr(5);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    // With "localhost/a" the slash is at 9, which leaves "/a" as the path; "///a" leaves an empty
    // host, which is accepted as this machine.
    const size_t slash = rest.find('/');
    const std::string_view host =
        rest.substr(0, slash == std::string_view::npos ? rest.size() : slash);
    if (!host.empty() && !EqualsNoCase(host, "localhost")) return false;
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
  }
  // A query or fragment is no part of a file's name.
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string decoded;
  decoded.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    // A '%' without two hex digits after it is kept as it stands, so "100%" stays "100%".
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      // "%2F" gives 2 * 16 + 15 = 47, the '/'.
      const char c = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      if (c == '\0') return false;
      decoded.push_back(c);
      i += 2;
    } else {
      decoded.push_back(rest[i]);
    }
  }
  // The caller's string is written only after this last check, so it is unchanged whenever the
  // answer is false.
  if (decoded.empty()) return false;
  *path = std::move(decoded);
  return true;
}

std::string FileUrlFromPath(std::string_view path) {
  if (path.empty()) return std::string();
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string url = "file://";
  if (path[0] != '/') url.push_back('/');
  for (char ch : path) {
    // Unsigned, so that the shift below gives an index from 0 to 15: byte 0xC3 becomes "%C3",
    // where a negative char would index outside kHex.
    const auto c = static_cast<unsigned char>(ch == '\\' ? '/' : ch);
    if (IsUnreserved(c)) {
      url.push_back(static_cast<char>(c));
    } else {
      url.push_back('%');
      url.push_back(kHex[c >> 4]);
      url.push_back(kHex[c & 15]);
    }
  }
  return url;
}

}  // namespace Platform
