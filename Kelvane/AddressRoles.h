// The addresses a bounce names in roles that settle whether a guessed address may be
// the failed recipient: its senders, the mailboxes of a mailing list, and the
// recipients its own report declares failed. Collected in one search of the text for
// the colons that end field names, cheap beside the phrase search: no pattern
// matching, no copies, one allocation for the addresses found.
//
// Senders are named on From:, Sender:, Reply-To: and Return-Path: lines, wherever they
// stand: in the notice's own header block and in the header lines of the message it
// returns, which may be indented or quoted with ">". A line whose value does not read
// as a list of addresses is no header field: qmail notices carry the SMTP transcript
// line "From: <postmaster@host> RCPT: <recipient@host>", and the recipient there is
// the failed one. The notice's own To:, Delivered-To: and X-Original-To: lines (up to
// its first empty line) count as senders too, since the notice goes back to the
// returned message's sender. The returned message's List-* fields name the list's own
// mailboxes. A delivery report's Final-Recipient: and Original-Recipient: fields and
// the notice's X-Failed-Recipients: name what failed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kelvane {

class AddressRoles {
public:
    // Keeps views into `text`, which must outlive this object. Line ends are CR or LF;
    // a field at the start of its line takes in the folded lines after it.
    explicit AddressRoles(std::string_view text);

    // Whether the fall-backs must pass `address` over: the mail names it as a sender or
    // in a List-* field, and its report does not name it as failed. Letter case is
    // disregarded; the address must stand whole in the field ("bob@x.y" is not named by
    // "jbob@x.y" or "bob@x.y.z").
    bool RulesOut(std::string_view address) const;

private:
    struct Named {
        std::string_view address;
        uint8_t roles;  // bits of the roles in AddressRoles.cpp
    };

    void AddAddresses(std::string_view value, uint8_t role);
    uint8_t RolesOf(std::string_view address) const;

    // In the order found; sorted by address (letter case disregarded) when there are
    // too many to look through one by one.
    std::vector<Named> named_;
};

}  // namespace kelvane
