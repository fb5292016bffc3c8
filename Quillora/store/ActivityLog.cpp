// The activity log of an autoresponder (see ActivityLog.h).
#include "Quillora/store/ActivityLog.h"

#include "Quillora/store/StoredTime.h"

namespace {

// Lays out the four text columns of a log row for the table store and converts the time column
// between seconds and stored text.
const CSTableColumnDef kActivityColumns[] = {
    {kColumnText, 128, 0x700, ""}, {kColumnText, 40, 0x700, ""}, {kColumnText, 256, 0x700, ""},
    {kColumnText, 50, 0x700, ""},  {0, 0, 0, nullptr},
};

}  // namespace

const CSTableColumnDef* CActivityRecord::GetColumns()
{
    return kActivityColumns;
}

int64_t CActivityRecord::GetTime()
{
    return ParseStoredTime(GetString(2));
}

void CActivityRecord::SetTime(int64_t seconds)
{
    SetString(2, FormatStoredTime(seconds));
}

void CActivityRecord::SetDefaults()
{
    // Held across the three writes, so no other holder of the mutex meets a half-reset row.
    Platform::NamedMutexLock lock(m_mutex);
    SetAddress({});
    SetTime(0);
    SetSource({});
}
