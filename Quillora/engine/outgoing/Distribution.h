// Copies of one message for many recipients: one prospect, a list of addresses, every
// prospect of an autoresponder in a chosen state. Each copy goes through
// PrepareAndQueueMessage; a stop request ends a loop before its next item, and what was
// queued stays queued.
#pragma once

#include <string>
#include <vector>

class CMailingList;
class CMember;
class CMessage;

// The copy goes to the prospect's address (with the prospect's name when there is one);
// the prospect's custom values are data fields under the custom-field names.
void SendMessageToMember(const CMessage& message, CMailingList& list, CMember& member, const std::string& queueFolder);
// One copy per entry; an entry's data fields are expanded first. An entry that expands to
// nothing, to more than one address or to an address with CR, LF, NUL, ",", ";", "<" or
// ">" is skipped with an ERROR line.
void SendMessageToAddresses(const CMessage& message, const std::vector<std::string>& addresses, CMailingList& list,
                            const std::string& queueFolder);
// Every live prospect that is inactive (toInactive) or active (toActive), in row order,
// 10 ms apart.
void SendMessageToListMembers(const CMessage& message, CMailingList& list, bool toActive, bool toInactive,
                              const std::string& queueFolder);
