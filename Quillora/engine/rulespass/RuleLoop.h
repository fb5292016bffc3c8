// The rule loop: what every autoresponder of one mailbox does with one received message.
//
// For each autoresponder of the group in turn: bounce handling; else the loop test (a
// looping message is redirected and/or marked for removal as the autoresponder says, and
// gets no rules); else its rules in stored order, each filling its parse fields, testing
// its conditions and on a match running its actions; an action can end the loop over the
// rules early or skip ahead to the rule with a given name. The message object is shared:
// each autoresponder sees what the ones before it changed.
#pragma once

#include <map>
#include <string>
#include <vector>

class CMailingLists;
class CMessage;
struct AccountGroup;

// Temporary folders of one message, by the autoresponder's row.
using MessageFolders = std::map<int, std::string>;

// The abort flag: 1 when a prospect list stayed locked (the message must stay in the
// inbox), else 0. A stop request or the flag ends the walk before the next autoresponder.
// Exceptions of the steps go to the caller. With answering, only the autoresponders of
// those rows take the message (Answerers.h).
int RunListRules(CMessage& message, CMailingLists& lists, AccountGroup& group,
                 const MessageFolders& outgoingFolders, const MessageFolders& trashFolders,
                 const std::vector<int>* answering = nullptr);
