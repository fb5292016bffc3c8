// Paths and URLs as the message composer meets them in an HTML document: telling a URL
// from a file path, turning a "file:" URL into a path and a path into a "file:" URL.
#pragma once

#include <string>
#include <string_view>

namespace Platform {

// A scheme of two or more characters (a letter, then letters, digits, "+", "-" or ".")
// followed by ":" ("http:", "cid:", "data:", "file:"). A bare path is no URL.
bool IsUrl(std::string_view text);

// A path that does not begin at the root ("/", or "\" as written on other systems).
bool IsRelativePath(std::string_view path);

// The path of a "file:" URL ("file:///a/b%20c.png", "file://localhost/a/b", "file:/a"),
// percent escapes decoded. False for anything else, a URL naming another host, or an
// escape that decodes to a NUL.
bool PathFromFileUrl(std::string_view url, std::string *path);

// "file://" followed by the absolute path with every byte other than letters, digits,
// "/", "-", ".", "_" and "~" percent-escaped, so that blanks, "#", "%", "?" and non-ASCII
// names survive a browser and PathFromFileUrl alike. An empty path gives "".
std::string FileUrlFromPath(std::string_view path);

}  // namespace Platform
