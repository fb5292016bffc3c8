// The built-in rule sets behind simple and sequential autoresponders, and creating a new
// autoresponder from the mail-server settings entered at setup.
//
// A simple autoresponder carries five built-in rules ("Ignore Blocked" ... "Remove Messages
// From Server", RuleNames.h), a sequential one eight. A creator appends its whole set
// behind the rows already in the rules table, so on a fresh autoresponder the set takes
// positions 0 to 4 (or 0 to 7); the repair relies on a fresh set being the last rows.
// The removal flags (column 7) carry the server-copy settings [MailServers] LeaveCopies
// (default 1) and NoCopyIfRuleMatched (default 0, read only when copies are left).
#pragma once

class CMailingList;
class CMailingLists;
class CRuleRecord;
class CRules;

// Marks the autoresponder simple and appends the simple set to its rules table; true.
// Table errors pass on as CVekException.
bool CreateSimpleRuleSet(CMailingList& list);
// Marks the autoresponder sequential and appends the follow-up set; false when anything
// failed on the way (the rows appended so far stay, for the repair to complete).
bool CreateFollowUpRuleSet(CMailingList& list);
// The same, appending to a rules table the caller already holds open.
bool CreateSimpleRuleSet(CMailingList& list, CRules& rules);
bool CreateFollowUpRuleSet(CMailingList& list, CRules& rules);

// The add-lead columns (add the sender, no stop, sender state inactive, continue with
// "Finalize Adding Lead") and the default confirmation as the reply message; the result
// of LoadDefaultConfirmation.
bool ConfigureAddLeadRule(CRuleRecord& rule);

// Appends an autoresponder row with the defaults of a new autoresponder, under the table
// mutex; its row index. Table errors pass on as CVekException.
int AddDefaultListRecord(CMailingLists& lists);
// A complete new autoresponder: a default row with the mail servers, logins and passwords
// of [MailServers], and the rule set of its kind. Its row index, negative on failure.
int CreateAutoresponderFromSetup(bool sequential, CMailingLists& lists);
