// The mailboxes of one rules pass, each with the autoresponders that use it.
//
// An AccountGroup is one active incoming account and, in the row order of the lists table,
// a ListEntry for every autoresponder that is active now, complete and served by that
// mailbox: its row, its rules (read from disk once for the whole pass, disabled rules
// included) and a copy of its outgoing account. The groups are built afresh by every pass
// and are plain values.
//
// A rule with a parse field whose pattern does not compile is kept in its place, so go-to
// names still find it, but marked to be passed over for the rest of the pass; the load
// writes one ERROR line for it. Without that, every message that reached the rule would
// fail, and with "delete on failure" be deleted. (Patterns of the conditions are the
// conditions' own affair: such a rule applies to no message.)
#pragma once

#include <string>
#include <vector>

#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/Rule.h"

class CMailingLists;

struct ListEntry {
  int row = -1;
  std::vector<CRule> rules;
  // One flag per rule: true when the rule cannot be applied in this pass.
  std::vector<bool> unusable;
  CAccountInfo outAccount;
};

struct AccountGroup {
  CAccountInfo inAccount;
  std::vector<ListEntry> entries;
};

// CreateAccountGroups, then AddListEntries; false when a stop request interrupted it.
bool BuildAccountGroups(CMailingLists& lists, const std::vector<CAccountInfo>& inAccounts,
                        const std::vector<CAccountInfo>& outAccounts, std::vector<AccountGroup>& groups);
// A group with no entries for every active incoming account, in order. Always true.
bool CreateAccountGroups(const std::vector<CAccountInfo>& inAccounts, std::vector<AccountGroup>& groups);
// An entry for every live autoresponder that is active now and complete, appended to the
// group of its incoming account (dropped when its mailbox has no group). An autoresponder
// without an outgoing account is passed over with one WARNING line; one whose account has
// no folder is passed over silently (the send step reports it). False on a stop request.
bool AddListEntries(CMailingLists& lists, const std::vector<CAccountInfo>& outAccounts,
                    std::vector<AccountGroup>& groups);
// Every live rule of the autoresponder in table order; false on a stop request.
bool LoadListRules(CMailingLists& lists, int row, ListEntry& entry);

// The error of the first parse field whose pattern does not compile; "" when all compile.
std::string GetParseFieldPatternError(CRule& rule);
