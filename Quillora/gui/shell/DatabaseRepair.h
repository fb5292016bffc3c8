// The repair of the databases offered after a run that did not end cleanly.
//
// It runs when [Execution] RepairAlways is set, or else when the repair question is
// answered Yes. Holding the autoresponders' table lock throughout, it walks every
// autoresponder twice behind the wait dialog, whose bar advances three steps per row
// (deleted rows included) and so ends exactly full: first each live autoresponder's
// prospects are checked for the same address held more than once (letters in any
// case), one Yes/No question per address, Yes keeping the first record only; then each
// live autoresponder's prospects and rules are packed, and finally the autoresponders'
// table itself.
#pragma once

#include <cstdint>
#include <functional>

#include "Platform/StringTable.h"
#include "Quillora/Shared/Utility/Settings.h"

class wxWindow;

inline constexpr uint32_t IDS_REPAIRING = 62204;
inline constexpr uint32_t IDS_CHECKING_AUTORESPONDER = 62205;
inline constexpr uint32_t IDS_DUPLICATE_PROSPECTS = 62206;
inline constexpr uint32_t IDS_REPAIR_QUESTION = 62203;
inline constexpr Platform::StringTableEntry kDatabaseRepairStrings[] = {
    {IDS_REPAIR_QUESTION, "IDS_REPAIR_QUESTION",
     "The application has not been shut down properly. This may result in some data being in an inconsistent "
     "state. Would you like the application to perform an exhaustive test of the data files?"},
    {IDS_REPAIRING, "IDS_REPAIRING", "Repairing the database"},
    {IDS_CHECKING_AUTORESPONDER, "IDS_CHECKING_AUTORESPONDER", "Checking autoresponder \"%s\" for errors"},
    {IDS_DUPLICATE_PROSPECTS, "IDS_DUPLICATE_PROSPECTS",
     "The address \"%s\" is in the prospects database more than once.\n\nDelete the other copies and keep the first?"},
};
inline const Platform::StringTableRegistration kDatabaseRepairStringsRegistered{kDatabaseRepairStrings};

inline constexpr CSettingKey kRepairAlways{"Execution", "RepairAlways", "", 0};

// The question before the repair: IDYES or IDNO. The set-up windows supply the dialog
// with its "always" box; until one is installed a plain Yes/No box asks.
using RepairQuestion = std::function<int(wxWindow* parent)>;
void SetRepairQuestion(RepairQuestion question);

// Asks (unless RepairAlways) and repairs.
void RepairDatabases(wxWindow* parent);
// The repair itself, without asking.
void RunDatabaseRepair(wxWindow* parent);
