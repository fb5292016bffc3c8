// Bounced-address and sender-address search.
#include "Kelvane/AddressSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "Kelvane/AddressPatterns.h"
#include "Kelvane/AddressRoles.h"
#include "Kelvane/LowerCase.h"
#include "Kelvane/MessageAccessors.h"
#include "Kelvane/TextOps.h"

namespace kelvane {

namespace {

constexpr size_t MaxAddressLength = 255;

const std::vector<Pattern> &BlankedInBody()
{
    static const std::vector<Pattern> patterns = [] {
        const std::string e(EMAILPATTERN);
        std::vector<Pattern> compiled;
        for (const std::string &source :
             {"Message-ID: <" + e + ">", "for <" + e + ">", "for " + e, "X-MS-TNEF-Correlator: <" + e + ">",
              "id <" + e + ">", "Original-envelope-id: " + e, "Return-Path: <" + e + ">",
              std::string("x-sender:.+$"), std::string("reply-to:.+$")})
            compiled.emplace_back(source);
        return compiled;
    }();
    return patterns;
}

constexpr std::array<std::string_view, 7> SystemMailboxWords = {
    "mailer-daemon", "postmaster", "majordomo", "username", "localhost", "firstname.lastname", "first_last",
};

bool IsSystemMailbox(std::string_view address)
{
    for (std::string_view word : SystemMailboxWords)
        if (FindText(address, word) != NotFound)
            return true;
    return false;
}

// One address in a text: [begin, end) without the dots that followed it, and where
// the search goes on.
struct AddressHit {
    size_t begin = 0;
    size_t end = 0;
    size_t next = 0;
};

// The next match of the address pattern at or after `from`, less the dots at its
// end and the apostrophes at its start: the pattern's domain takes dots, so
// "bob@example.org... no such user" would otherwise carry the ellipsis of the
// wording, and its local part takes apostrophes, so "addressed to 'bob@example.org'"
// would carry the opening quote. A match left with nothing before or after "@" is
// passed over.
bool FindAddress(std::string_view text, size_t from, AddressHit &hit)
{
    for (;;) {
        const Pattern::Match match = EmailPattern().Find(text, from);
        if (!match.Found() || match.length == 0)
            return false;
        hit.begin = match.position;
        hit.next = match.position + match.length;
        hit.end = hit.next;
        while (hit.end > hit.begin && text[hit.end - 1] == '.')
            --hit.end;
        while (hit.begin < hit.end && text[hit.begin] == '\'')
            ++hit.begin;
        if (text[hit.begin] != '@' && text[hit.end - 1] != '@')
            return true;
        from = hit.next;
    }
}

// A MIME part delimiter: "--" and the boundary, alone at the start of a line. Boundaries
// are often made like addresses ("--==_1234@host.example==_").
bool StartsPartDelimiter(std::string_view text, size_t at)
{
    return (at == 0 || text[at - 1] == '\n' || text[at - 1] == '\r') && text.substr(at, 2) == "--";
}

std::vector<std::string_view> PhraseParts(std::string_view phrase)
{
    std::vector<std::string_view> parts;
    for (size_t start = 0;;) {
        const size_t bar = phrase.find('|', start);
        const std::string_view part =
            phrase.substr(start, bar == std::string_view::npos ? std::string_view::npos : bar - start);
        // An empty part is present everywhere and ties the phrase to no line.
        if (!part.empty())
            parts.push_back(part);
        if (bar == std::string_view::npos)
            return parts;
        start = bar + 1;
    }
}

// The one address on the line that is neither a system mailbox nor inside the
// wording of a part found on the line; "" when there is none, or two different ones
// ("from <sender> ..., to <recipient>" does not say which one failed).
std::string SoleAddressOnLine(std::string_view line, const std::vector<std::pair<size_t, size_t>> &wording)
{
    std::string_view found;
    AddressHit hit;
    for (size_t from = 0; FindAddress(line, from, hit); from = hit.next) {
        const std::string_view address = line.substr(hit.begin, hit.end - hit.begin);
        bool inWording = false;
        for (const auto &[begin, end] : wording)
            inWording = inWording || (hit.begin < end && begin < hit.end);
        if (inWording || IsSystemMailbox(address) || address == found)
            continue;
        if (!found.empty())
            return {};
        found = address;
    }
    return std::string(found);
}

}  // namespace

bool IsUsableAddress(std::string_view address)
{
    const size_t at = address.find('@');
    if (at == std::string_view::npos || at == 0 || address.find('@', at + 1) != std::string_view::npos)
        return false;
    const std::string_view local = address.substr(0, at);
    if (local.front() == '.' || local.back() == '.' || local.find("..") != std::string_view::npos)
        return false;
    // A local part of signs alone is a wildcard ("*@example.com") or a fragment of markup.
    if (std::none_of(local.begin(), local.end(), [](char c) {
            return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }))
        return false;
    // The domain: two or more labels of letters, digits and inner hyphens, the last
    // one not all digits (a bare number is no top-level domain).
    const std::string_view domain = address.substr(at + 1);
    size_t labels = 0;
    bool lastAllDigits = true;
    for (size_t start = 0; start <= domain.size();) {
        size_t dot = domain.find('.', start);
        if (dot == std::string_view::npos)
            dot = domain.size();
        const std::string_view label = domain.substr(start, dot - start);
        if (label.empty() || label.front() == '-' || label.back() == '-')
            return false;
        lastAllDigits = true;
        for (char c : label) {
            const bool digit = c >= '0' && c <= '9';
            if (!digit && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '-')
                return false;
            lastAllDigits = lastAllDigits && digit;
        }
        ++labels;
        start = dot + 1;
    }
    return labels >= 2 && !lastAllDigits;
}

void REGREPLACEALL(std::string &text, const Pattern &pattern)
{
    // The text is kept as a finished front part buf[0, written) and an unread rest
    // buf[read, n); a replacement only shrinks the text, so the gap never closes
    // the wrong way. A new match can only be born where a replacement put its
    // space, and it then starts at most the pattern's literal prefix before it:
    // that many bytes are moved back onto the rest before each search.
    const size_t lookBack = pattern.LiteralPrefixLength();
    char *buf = text.data();
    const size_t n = text.size();
    size_t written = 0;
    size_t read = 0;
    for (;;) {
        const size_t back = std::min(lookBack, written);
        if (written != read && back != 0)
            std::memmove(buf + read - back, buf + written - back, back);
        written -= back;
        read -= back;
        const Pattern::Match match = pattern.Find(std::string_view(buf + read, n - read));
        if (!match.Found() || match.length == 0)
            break;
        const size_t matchStart = read + match.position;
        if (written != read)
            std::memmove(buf + written, buf + read, matchStart - read);
        written += matchStart - read;
        buf[written++] = ' ';
        read = matchStart + match.length;
    }
    if (written != read)
        std::memmove(buf + written, buf + read, n - read);
    text.resize(written + (n - read));
}

std::string GETADDRESSFROMTOLINE(std::string_view text, int32_t position)
{
    constexpr std::string_view toLine = "\r\nto:";
    size_t count = 0;
    size_t second = NotFound;
    size_t last = NotFound;
    for (size_t hit = FindText(text, toLine); hit != NotFound; hit = FindText(text, toLine, hit + toLine.size())) {
        if (++count == 2)
            second = hit;
        last = hit;
    }
    if (count == 0)
        return {};
    // Positions compare in the one text: with more than two lines the second counts.
    const size_t lineAt = count <= 2 ? last : second;
    const int64_t p = static_cast<int64_t>(lineAt) + 1;
    if (position >= p)
        return {};
    const size_t lineStart = lineAt + 2;
    const size_t lineEnd = FindText(text, "\r\n", lineStart);
    if (lineEnd == NotFound)
        return {};
    const std::string_view line = text.substr(lineStart, lineEnd + 1 - lineStart);

    if (AddressHit address; FindAddress(line, 0, address))
        return LowerCopy(line.substr(address.begin, address.end - address.begin));

    const size_t open = line.find('<');
    const size_t close = line.find('>');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close)
        return LowerCopy(line.substr(open + 1, close - open - 1));

    std::string rest;
    for (char c : line.substr(3))
        if (c != '\r' && c != '\n')
            rest += c;
    std::string value(TrimSpaces(rest));
    if (!value.empty() && value.front() == '<') {
        std::string bare;
        for (char c : value)
            if (c != '<' && c != '>')
                bare += c;
        value = bare;
    }
    return LowerCopy(value);
}

namespace {

// The body's candidates as they are found, text by text in the body's order: each text is
// blanked, then searched.
class BodyCandidates {
public:
    BodyCandidates(size_t limit, const AddressRoles *passOver) : limit_(limit), passOver_(passOver) {}

    bool Complete() const { return addresses_.size() >= limit_; }

    // `piece` starts where the body starts, or with the CR LF that ends the line before
    // it, so that a part delimiter is told by the byte before it as in the whole body.
    void Search(std::string &piece)
    {
        for (const Pattern &pattern : BlankedInBody())
            REGREPLACEALL(piece, pattern);
        AddressHit hit;
        for (size_t from = 0; !Complete() && FindAddress(piece, from, hit); from = hit.next) {
            if (StartsPartDelimiter(piece, hit.begin))
                continue;
            std::string address = piece.substr(hit.begin, hit.end - hit.begin);
            // Binary or 7-bit-encoded text (ISO-2022-JP) holds runs that the pattern takes
            // for addresses ("+f0e*$k@8"); the body is only searched as a fall-back, so
            // nothing but a well-formed address is offered.
            if (IsSystemMailbox(address) || !IsUsableAddress(address) ||
                (passOver_ != nullptr && passOver_->RulesOut(address)) || !seen_.insert(address).second)
                continue;
            addresses_.push_back(std::move(address));
        }
    }

    std::vector<std::string> Take() { return std::move(addresses_); }

private:
    size_t limit_;
    const AddressRoles *passOver_;
    std::vector<std::string> addresses_;
    std::unordered_set<std::string> seen_;
};

}  // namespace

std::vector<std::string> COLLECTBODYADDRESSES(std::string_view text, size_t limit, const AddressRoles *passOver,
                                              size_t firstPieceBytes)
{
    BodyCandidates candidates(limit, passOver);
    const std::string_view body = GETMESSAGEBODY(text);
    std::string piece;
    if (firstPieceBytes == SIZE_MAX) {
        piece.assign(body);
        candidates.Search(piece);
        return candidates.Take();
    }
    // No blanked pattern and no address holds a CR (their characters exclude it, and "$"
    // only looks at the CR LF that follows), so blanking a line that ends in CR LF changes
    // no other, and the body's lines can be blanked and searched apart. Only a line with
    // an "@" can give an address: the others are never looked at (a base64 attachment
    // costs one search for "@"). The lines kept are gathered in order into pieces, each
    // about twice as long as the one before, and the search stops with the piece that
    // completes the list: the one candidate the fall-back asks for usually stands near
    // the top.
    size_t pieceBytes = std::max<size_t>(firstPieceBytes, 1);
    for (size_t at = body.find('@'); at != std::string_view::npos && !candidates.Complete();) {
        const size_t before = at < 2 ? std::string_view::npos : body.rfind("\r\n", at - 2);
        const size_t lineStart = before == std::string_view::npos ? 0 : before + 2;
        size_t lineEnd = FindText(body, "\r\n", at);
        if (lineEnd == NotFound)
            lineEnd = body.size();
        if (lineStart != 0)
            piece += "\r\n";
        piece.append(body.substr(lineStart, lineEnd - lineStart));
        at = body.find('@', lineEnd);
        if (piece.size() >= pieceBytes || at == std::string_view::npos) {
            candidates.Search(piece);
            piece.clear();
            pieceBytes = pieceBytes > SIZE_MAX / 2 ? SIZE_MAX : pieceBytes * 2;
        }
    }
    return candidates.Take();
}

std::string AddressOnPhraseLine(std::string_view text, std::string_view phrase)
{
    const std::vector<std::string_view> parts = PhraseParts(phrase);
    if (parts.empty())
        return {};

    constexpr std::string_view lineBreaks = "\r\n";
    const std::string_view anchor = parts.front();
    // The line of the first part's first occurrence, which the match position names:
    // when the parts are spread over several lines, the report names the recipient
    // there ("550 5.1.1 <bob@x>: recipient address rejected:" folded before its reason).
    std::string_view firstLine;
    std::vector<std::pair<size_t, size_t>> firstWording;
    // Each line is looked at once: the next search starts where the line ends.
    for (size_t hit = FindText(text, anchor); hit != NotFound;) {
        const size_t before = hit == 0 ? std::string_view::npos : text.find_last_of(lineBreaks, hit - 1);
        const size_t lineStart = before == std::string_view::npos ? 0 : before + 1;
        const size_t after = text.find_first_of(lineBreaks, hit + anchor.size());
        const size_t lineEnd = after == std::string_view::npos ? text.size() : after;
        const std::string_view line = text.substr(lineStart, lineEnd - lineStart);

        // Where the parts stand on the line, so that an address inside the wording
        // (an abuse contact the refusal names) is not taken.
        std::vector<std::pair<size_t, size_t>> wording;
        for (std::string_view part : parts)
            if (const size_t at = FindText(line, part); at != NotFound)
                wording.emplace_back(at, at + part.size());
        if (wording.size() == parts.size())
            return SoleAddressOnLine(line, wording);
        if (firstLine.data() == nullptr) {
            firstLine = line;
            firstWording = std::move(wording);
        }
        hit = lineEnd >= text.size() ? NotFound : FindText(text, anchor, lineEnd);
    }
    // No line holds the whole phrase.
    return firstLine.data() == nullptr ? std::string() : SoleAddressOnLine(firstLine, firstWording);
}

std::string GETBOUNCEDADDRESS(std::string_view text, int32_t position, std::string_view phrase)
{
    std::string address = AddressOnPhraseLine(text, phrase);
    if (IsBlank(address)) {
        // The fall-backs guess, and no address is better than a wrong one: the engine
        // treats the address it is given as failed. An address that the mail names as a
        // sender is never taken, unless its report names it as failed: the returned
        // message's is the autoresponder's own (the body search meets its From: line first
        // when the recipient line is refused, as "a..b"@x or a domain with '#' are), and
        // the notice's own may be a help desk that its text names again. Nor is the
        // mailbox of a list that the returned message's List-* fields name.
        const AddressRoles roles(text);
        address = GETADDRESSFROMTOLINE(text, position);
        // A recipient line without a well-formed address ("undisclosed-recipients:;")
        // names nobody: the body is searched instead.
        if (!IsUsableAddress(address) || roles.RulesOut(address))
            address.clear();
        if (address.empty()) {
            // Only the first candidate is ever used.
            const std::vector<std::string> candidates = COLLECTBODYADDRESSES(text, 1, &roles);
            address = candidates.empty() ? std::string() : candidates.front();
        }
    }
    if (address.size() > MaxAddressLength)
        address.resize(MaxAddressLength);
    return address;
}

std::string GETAUTOREPLYADDRESS(std::string_view text)
{
    return GETMESSAGEHEADERFROM(text);
}

}  // namespace kelvane
