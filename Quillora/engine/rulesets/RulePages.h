// What the property pages of an autoresponder read and change in its built-in rules.
//
// Every operation holds the autoresponder's table lock for its whole run, so a page and
// the rules pass never interleave their table work. The writing ones first mark every
// open table changed (InvalidateAll), so the processing thread reads them again. Several
// first run a repair: the simple one (response page), the follow-up one (opt-in page) or
// the one of the autoresponder's kind; a failed repair ends the operation with false.
// Never call a simple-set operation on a sequential autoresponder or the other way round:
// the wrong repair would swap in its own rule set.
//
// A missing rule or a failing step makes an operation return false without reporting
// anything; what to tell the user is up to the page. A switch reads as on only when stored
// as 1.
#pragma once

class CMailingList;
class CRule;
class CRules;

// "Add Lead Rule" into addRule, then "Finalize Adding Lead" into finalizeRule; false when
// either is missing (the second is not tried when the first is).
bool LoadAddLeadRules(CMailingList& list, CRule& addRule, CRule& finalizeRule);
// The opt-in page's two rules back: the conditions and the confirmation message into
// "Add Lead Rule", the actions into "Finalize Adding Lead", and the parse fields of the
// add rule also into "Lead Already Added Rule"; false at the first failed step.
bool SaveAddLeadRules(CRule& addRule, CRule& finalizeRule, CMailingList& list);

// Response page (simple autoresponders).
bool LoadAutoReplyRule(CMailingList& list, CRule& rule);
// "Auto-Reply Rule" := rule, and its parse fields go to "Ignore Subscribers" too.
bool SaveAutoReplySettings(CRule& rule, CMailingList& list);
bool IsIgnoreSubscribersEnabled(CMailingList& list);
bool SetIgnoreSubscribersEnabled(bool enabled, CMailingList& list);

// Advanced page (either kind).
bool LoadForwardUnhandledRule(CMailingList& list, CRule& rule);
bool SaveForwardUnhandledRule(CRule& rule, CMailingList& list);
bool IsForwardUnhandledEnabled(CMailingList& list);
bool SetForwardUnhandledEnabled(bool enabled, CMailingList& list);

// Opt-out page: the whole "Lead Removal Rule", its switch included.
bool LoadLeadRemovalRule(CMailingList& list, CRule& rule);
bool SaveLeadRemovalRule(CRule& rule, CMailingList& list);

// Opt-in page and the prospects page's import (sequential autoresponders).
bool LoadAddLeadSettings(CMailingList& list, CRule& addRule, CRule& finalizeRule);
bool SaveAddLeadSettings(CRule& addRule, CRule& finalizeRule, CMailingList& list);
bool IsConfirmedOptInEnabled(CMailingList& list);
// Switches "Add Confirmed Lead Rule"; "Add Lead Rule" then adds the sender inactive and,
// with confirmed opt-in on, replies with the confirmation and stops.
bool SetConfirmedOptInEnabled(bool enabled, CMailingList& list);
bool IsAddLeadEnabled(CMailingList& list);
// Switches "Add Lead Rule", "Finalize Adding Lead" and "Lead Already Added Rule"; off
// also switches confirmed opt-in off.
bool SetAddLeadEnabled(bool enabled, CMailingList& list);
bool SetLeadAlreadyAddedEnabled(bool enabled, CMailingList& list);
