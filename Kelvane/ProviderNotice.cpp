// Provider refusal notices and the screen names they carry.
#include "Kelvane/ProviderNotice.h"

#include "Kelvane/AddressPatterns.h"
#include "Kelvane/LowerCase.h"
#include "Kelvane/Pattern.h"
#include "Kelvane/ProviderSettings.h"
#include "Kelvane/TextOps.h"

namespace kelvane {

namespace {

// Recognises three fixed refusal wordings in a mail and turns a hit into a code and an address at
// NoticeServiceMailDomain. CHECKPROVIDERNOTICE tries the patterns in turn and hands the first
// match to a helper that cuts the screen name out of the message. Match offsets count from the
// start of that message, so the helper must get the same view that was searched. The compiled
// patterns are function-local statics, built on first use and reused by later calls.
constexpr std::string_view NotAccepting = " is not accepting mail with attachments";
constexpr std::string_view ListStart = ":\r\n\t";

const Pattern &SingleAttachmentNotice()
{
    static const Pattern compiled("Sorry " + std::string(EMAILPATTERN) + " Your mail to " +
                                  std::string(LOCALPARTPATTERN) + " could not be delivered because " +
                                  std::string(LOCALPARTPATTERN) + std::string(NotAccepting));
    return compiled;
}

const Pattern &ListAttachmentNotice()
{
    // The doubled backslashes leave the escapes for the pattern compiler to read; ListStart holds
    // the same three characters as real bytes for the plain search.
    static const Pattern compiled("Sorry " + std::string(EMAILPATTERN) +
                                  ". Your mail to the following recipients could not be delivered because they "
                                  "are not accepting mail with attachments or embedded images:\\r\\n\\t");
    return compiled;
}

const Pattern &ListSenderNotice()
{
    static const Pattern compiled(
        "Your mail to the following recipients could not be delivered because they are not accepting mail from " +
        std::string(EMAILPATTERN) + ":\\r\\n\\t");
    return compiled;
}

// The screen name of a one-recipient notice: the word before the refusal, found
// without regard to case from where the notice starts.
std::string SingleScreenName(std::string_view message, const Pattern::Match &match)
{
    // NotAccepting is all lower case, so it is searched in a lower-cased copy, while the name is
    // cut from the original and keeps its case. The offset carries over only as long as LowerCopy
    // leaves every byte in its place.
    const std::string notice = LowerCopy(message.substr(match.position, match.length));
    const size_t end = FindText(notice, NotAccepting);
    const std::string_view piece = message.substr(match.position, end == NotFound ? match.length : end);
    // NotAccepting starts with a blank, so the piece stops right after the name: "... because Bob"
    // gives " Bob" from the last blank on, and trimming leaves "Bob".
    const size_t lastBlank = piece.rfind(' ');
    return std::string(TrimBlanks(lastBlank == std::string_view::npos ? piece : piece.substr(lastBlank)));
}

// The recipient block of a list notice: from its ":" CR LF tab to the first empty
// line, its line breaks removed.
std::string ListScreenNames(std::string_view message, const Pattern::Match &match)
{
    const size_t listAt = FindText(message, ListStart, match.position);
    if (listAt == NotFound)
        return {};
    const size_t start = listAt + ListStart.size();
    const size_t end = FindText(message, "\r\n\r\n", start);
    const std::string_view block = message.substr(start, end == NotFound ? std::string_view::npos : end - start);
    // The trimmed view points into the temporary that ReplaceAll returns, so the std::string copy
    // has to be made within this same expression.
    return std::string(TrimBlanks(ReplaceAll(block, "\r\n", "")));
}

ProviderNotice Notice(int32_t code, const std::string &screenName)
{
    return {code, screenName + "@" + std::string(NoticeServiceMailDomain)};
}

}  // namespace

ProviderNotice CHECKPROVIDERNOTICE(std::string_view message)
{
    if (const Pattern::Match m = SingleAttachmentNotice().Find(message); m.Found())
        return Notice(53, SingleScreenName(message, m));
    if (const Pattern::Match m = ListAttachmentNotice().Find(message); m.Found())
        return Notice(53, ListScreenNames(message, m));
    if (const Pattern::Match m = ListSenderNotice().Find(message); m.Found())
        return Notice(50, ListScreenNames(message, m));
    return {};
}

}  // namespace kelvane
