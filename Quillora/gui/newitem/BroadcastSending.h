// Handing a finished broadcast over: the message written in the editor goes to each
// autoresponder its To names (by GUID) that is still there; a GUID of an autoresponder
// deleted since is skipped without a word. A broadcast goes to the autoresponder's
// prospects (through its incoming folder, where the next pass distributes it); the
// inbox-test form puts the message into the autoresponder's incoming folder as received
// mail. A To of any other kind sends nothing.
//
// Test copies go, after the user named a prospect's address, to that prospect of each
// named autoresponder; Cancel there sends nothing.
//
// Failures to queue raise the queue's CVekException; what was queued before stays.
#pragma once

#include <string>
#include <vector>

#include "Quillora/Shared/Mime/MimeMessageComposer.h"

class CMailingLists;
class CTestRecipient;
class wxWindow;

// The names of the autoresponders the broadcast goes to when not one of them has an
// active prospect, so that it would reach nobody; empty when it reaches someone, when it
// names no live autoresponder, and for the inbox-test form (received mail, no prospects).
std::vector<std::string> AutorespondersReachingNobody(const CMimeMessageComposer& composer, CMailingLists& lists);
// The question before such a broadcast goes: whom it would not reach, and whether to send
// it all the same (a prospect added before the next pass still gets it).
std::string NobodyReachedQuestion(const std::vector<std::string>& names);

// Answers how many autoresponders the message was handed to.
int SendBroadcast(const CMimeMessageComposer& composer, CMailingLists& lists);
// False when the user cancelled the address; else the copies are queued and the send-only
// pass requested when asked for.
bool SendBroadcastTests(const CMimeMessageComposer& composer, CMailingLists& lists, CTestRecipient& tests,
                        wxWindow* parent);
