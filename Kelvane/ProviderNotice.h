// The three fixed refusal notices of one online service, which name the refusing
// member only by screen name. Recognised in the mail as received (not lower-cased);
// the member's address is the screen name at the service's mail domain.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kelvane {

struct ProviderNotice {
    int32_t code = 0;     // 0, 53 (attachment refused) or 50 (sender refused)
    std::string address;  // the member's address when code is not 0
};

ProviderNotice CHECKPROVIDERNOTICE(std::string_view message);

}  // namespace kelvane
