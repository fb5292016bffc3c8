// Provider names that the classifier's fixed rules depend on. They are settings of
// the library, not wording; the values shipped are neutral placeholders under the
// reserved ".example" domain, to be set for a deployment in this one place.
#pragma once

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
