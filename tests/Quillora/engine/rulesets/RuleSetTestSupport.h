// Helpers of the rule-set tests: an autoresponder table in a fresh folder, the live rules
// of an autoresponder by name, and rules written straight into its table.
#pragma once

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/Rules.h"
#include "tests/Quillora/store/StoreTestSupport.h"

#include <memory>
#include <string>
#include <vector>

class CRuleSetTable {
public:
    CRuleSetTable()
    {
        // The server-copy settings at their defaults for every test.
        WriteIntSetting(1, "MailServers", "LeaveCopies");
        WriteIntSetting(0, "MailServers", "NoCopyIfRuleMatched");
    }
    CMailingList NewList(bool simple)
    {
        CMailingList list = m_lists.GetAt(m_lists.Add());
        list.SetSimple(simple);
        return list;
    }
    CMailingLists& Lists() { return m_lists; }

private:
    CTestFolder m_folder;
    CMailingLists m_lists{m_folder / "LISTS.CST", false};
};

// The names of the live rules in table order.
inline std::vector<std::string> LiveRuleNames(CMailingList& list)
{
    std::unique_ptr<CRules> rules = list.GetRules();
    std::vector<std::string> names;
    for (int index = 0; index < rules->GetCount(); ++index)
        if (!rules->GetAt(index).IsDeleted())
            names.push_back(rules->GetAt(index).GetName());
    return names;
}

// Appends a rule whose From override text carries a marker, so that a test can tell which
// old rule's settings a rebuilt rule took over.
inline void AppendMarkedRule(CMailingList& list, const std::string& name, const std::string& marker)
{
    std::unique_ptr<CRules> rules = list.GetRules();
    CRuleRecord row = rules->GetAt(rules->AddRuleRecord());
    row.SetName(name);
    row.SetFromOverride(marker);
}

// The live rule of that name (the first one).
inline std::unique_ptr<CRuleRecord> LiveRule(CRules& rules, const std::string& name)
{
    for (int index = 0; index < rules.GetCount(); ++index) {
        CRuleRecord row = rules.GetAt(index);
        if (!row.IsDeleted() && row.GetName() == name)
            return std::make_unique<CRuleRecord>(row);
    }
    return nullptr;
}
