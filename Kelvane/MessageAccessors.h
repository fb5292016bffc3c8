// Reading a raw mail as plain text: header block and body, folded header lines
// joined, the value of a header field, the address and quoted display name of the
// To:, From: and Reply-To: lines, and a named field found in the body (where a
// bounce carries the returned message). Nothing here fails: what is missing is "".
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The message up to its first CR LF CR LF (all of it when there is none), folded
// lines joined with one blank, followed by CR LF.
std::string GETMESSAGEHEADER(std::string_view message);
// Everything after the first CR LF CR LF; "" when there is none.
std::string_view GETMESSAGEBODY(std::string_view message);

std::string GETMESSAGEHEADERTO(std::string_view message);
std::string GETMESSAGEHEADERFROM(std::string_view message);
std::string GETMESSAGEHEADERREPLYTOADDRESS(std::string_view message);
std::string GETMESSAGEHEADERTOFRIENDLYNAME(std::string_view message);
std::string GETMESSAGEHEADERFROMFRIENDLYNAME(std::string_view message);
std::string GETMESSAGEHEADERREPLYTOFRIENDLYNAME(std::string_view message);
std::string GETMESSAGEHEADERSUBJECT(std::string_view message);
// The field name acts as a pattern (so "[" or "." in it are pattern elements).
std::string GETMESSAGEHEADERCUSTOM(std::string_view message, std::string_view name);
std::string ORIGGETMESSAGEHEADERCUSTOM(std::string_view message, std::string_view name);

}  // namespace kelvane
