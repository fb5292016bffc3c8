// CMailingLists: the table of all autoresponders, "LISTS.CST" in the data folder, and the
// process-wide instance that every caller uses; and the place where the per-autoresponder
// files that belong to higher layers (rules, follow-ups) join the whole-autoresponder
// operations of CMailingList (Initialize, Delete, CopyFrom).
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

// The process-wide table over "LISTS.CST" in the data folder. The first call opens it
// with the flag given; later calls return the same object and ignore the flag.
CMailingLists& GetMailingLists(bool readOnly = false);

// One kind of per-autoresponder file whose records live above the record store: the rules
// "%u.RUL" with their companion files, the follow-ups "%u.FLU" with their message files.
// Their owner installs a set for each at start-up; until one is installed, Initialize,
// Delete and CopyFrom leave that kind of file alone. Every call runs under the
// autoresponder's table lock.
class IListFileSet {
public:
    virtual ~IListFileSet() = default;
    // Opens and releases the table, which creates a missing file and upgrades an old one.
    virtual void Open(CMailingList& list) = 0;
    // Deletes every row with its companion files and empties the table.
    virtual void Delete(CMailingList& list) = 0;
    // Replaces the target's rows and companion files by copies of the source's.
    virtual void CopyFrom(CMailingList& target, CMailingList& source) = 0;
};

void SetListRulesFiles(std::shared_ptr<IListFileSet> files);
void SetListFollowUpFiles(std::shared_ptr<IListFileSet> files);
