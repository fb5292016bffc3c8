// The record store's start-up duty (see StoreStartup.h).
#include "Quillora/store/StoreStartup.h"

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/store/SortedIndex.h"

namespace {
constexpr CSettingKey kWasShutDown{"Execution", "WasShutDown", "", 1};
}

bool BeginStoreSession()
{
    if (ReadIntSettingByKey(kWasShutDown) == 1) {
        // Cleared at the start, not at the exit, so a crash at any later point leaves 0 for the
        // next start to find.
        WriteIntSettingByKey(0, kWasShutDown);
        return true;
    }
    // Must be set before the first index is used.
    SetVerifyIndexesOnFirstUse(true);
    return false;
}

void EndStoreSession()
{
    WriteIntSettingByKey(1, kWasShutDown);
}
