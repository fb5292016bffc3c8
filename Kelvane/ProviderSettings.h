// Names of outside providers, blocking lists and services that the classifier depends on:
// the domains its fixed rules test and the host names its phrase entries embed. They are
// settings of the library, not wording, and live in this one place so that a deployment
// can set the real names without touching the rules or the tables. The public blocking list
// carries its real names, since refusals that cite it are common in today's mail; the other
// values shipped are neutral placeholders under the reserved ".example" domain, and entries
// that embed them keep their place in the table order but match only mail that names the
// placeholder.
//
// The names embedded in phrase entries are macros rather than constants because the entries
// join them to their fixed wording by string-literal concatenation, so every entry stays one
// compile-time constant. Every value must be lower case (the matched text is lower-cased),
// hold no '|' (it would split a part) and hold no quote or backslash.
#pragma once

// The public blocking list that the code-51 table names by three host names; the lookup
// zone and the web host are subdomains of the domain, and the same three serve every entry.
#define KELVANE_SPAMCOP_DOMAIN "spamcop.net"
#define KELVANE_SPAMCOP_LOOKUP_ZONE "bl.spamcop.net"
#define KELVANE_SPAMCOP_WEB_HOST "www.spamcop.net"

// Other names embedded in the code-51 table.
#define KELVANE_ANTISPAM_SITE_DOMAIN "antispam-site.example"
#define KELVANE_PROVIDER_BLACKLIST_HOST "blacklist.provider.example"
#define KELVANE_PROVIDER_ABUSE_ADDRESS "abuse@provider.example"
#define KELVANE_BLOCKING_LIST_SITE_DOMAIN "blocking-list.example"

// Code 10: the mailbox name of one directory notice. Code 20: the domain of the webmail
// provider whose mailer refuses service.
#define KELVANE_DIRECTORY_USER_NAME "directory.user"
#define KELVANE_WEBMAIL_REFUSING_DOMAIN "webmail.example"

// Code 100: challenge-response services, spam filters and providers. Web addresses are given
// without a scheme, so that they match with and without "http://" in front.
#define KELVANE_SPAMBLOCKER_PROVIDER_DOMAIN "spamblocker-provider.example"
#define KELVANE_CHALLENGE_SERVICE_WEB_HOST "www.challenge-service.example"
#define KELVANE_ANTISPAM_PRODUCT_WEB_HOST "www.antispam-product.example"
#define KELVANE_CHALLENGE_REGISTER_DOMAIN "register-provider.example"
#define KELVANE_TMDA_PROVIDER_DOMAIN "tmda-provider.example"
#define KELVANE_SPAM_FILTER_SERVICE_WEB_HOST "www.spam-filter-service.example"
#define KELVANE_FRIENDS_SYSTEM_WEB_HOST "www.mail-server-maker.example"
#define KELVANE_SPAMAMBUSH_PROVIDER_WEB_HOST "www.spamambush-provider.example"
#define KELVANE_WEBMAIL_VERIFY_WEB_HOST "webmail.verify-provider.example"
#define KELVANE_CHALLENGE_MAIL_SERVICE_WEB_HOST "www.challenge-mail.example"
#define KELVANE_CHALLENGE_AUTH_WEB_HOST "www.challenge-auth.example"
#define KELVANE_SPAMINATOR_PROVIDER_DOMAIN "spaminator-provider.example"

#include <array>
#include <string_view>

namespace kelvane {

// Mail domain of the online service whose refusal notices name a member only by
// screen name: the member's address is the screen name, "@" and this domain.
inline constexpr std::string_view NoticeServiceMailDomain = "notice-service.example";

// The two domains of the free-mail provider whose "mailbox unavailable" replies
// mean that the recipient does not exist.
inline constexpr std::array<std::string_view, 2> FreeMailProviderDomains = {
    "freemail-provider.example",
    "freemail-provider-alias.example",
};

}  // namespace kelvane
