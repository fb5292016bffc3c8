// The replaceable repair of an autoresponder's built-in rules (see RepairListRules.h).
#include "Quillora/store/RepairListRules.h"

#include <memory>
#include <mutex>

namespace {

// Holds one replaceable repair function behind a mutex and runs it on request.
std::mutex g_lock;
std::shared_ptr<const RepairListRulesFunction> g_repair;

}  // namespace

bool RepairListRules(CMailingList& list)
{
    std::shared_ptr<const RepairListRulesFunction> repair;
    {
        // Only the pointer is copied under the lock; the repair runs outside it, kept alive by the
        // copy even if another is installed meanwhile.
        std::lock_guard<std::mutex> guard(g_lock);
        repair = g_repair;
    }
    return repair ? (*repair)(list) : true;
}

void SetRepairListRules(RepairListRulesFunction repair)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_repair = repair ? std::make_shared<const RepairListRulesFunction>(std::move(repair)) : nullptr;
}
