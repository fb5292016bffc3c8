// CMailingLists: the table of all autoresponders, "LISTS.CST" in the data folder, and the
// process-wide instance that every caller uses.
//
// A new autoresponder is an appended row (Add: the counter gives its number, SetDefaults
// the rest); its files are created as they are first opened. A deleted row stays in the
// file, marked, until the table is packed.
#pragma once

#include "Quillora/store/MailingList.h"

#include <memory>
#include <string>

inline constexpr const char* kListsFileName = "LISTS.CST";

class CMailingLists : public CSSArray<CMailingList> {
public:
    using CSSArray<CMailingList>::CSSArray;

    // The index of the first live row whose GUID equals the text exactly; -1 when none.
    int FindByGuid(const std::string& guid);
};

// The process-wide table over "LISTS.CST" in the data folder. Only the first call's
// readOnly flag counts: that call opens the table, and every later one gets the same
// object back.
CMailingLists& GetMailingLists(bool readOnly = false);
