// Plain-text views of a raw mail: split into header block and body, with folded
// header lines unfolded; single header values; address and display name (with its
// quotes) taken from the To:, From: and Reply-To: lines; and named fields looked up in
// the body, which is where a bounce quotes the mail it returns. None of these can
// fail; anything absent comes back as "".
#pragma once

#include <string>
#include <string_view>

namespace kelvane {

// The message up to its first CR LF CR LF (all of it when there is none), folded
// lines joined with one blank, followed by CR LF.
std::string GETMESSAGEHEADER(std::string_view message);
// The text following the earliest CR LF CR LF, or "" if the message has no such gap.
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
