// Messages published to an autoresponder from the message editor.
//
// The editor does not send such a message itself: it marks it with the autoresponder's
// GUID in "X-Vek-Direct-Msg-List-Guid" and drops it into the incoming folder of the
// autoresponder's mailbox, where the next rules pass finds it. There an empty To means
// "every active prospect", and a To that names a live prospect means "this prospect only"
// (active or not). A marked message that fits no autoresponder of its mailbox goes on to
// the rules like received mail, with a WARNING line that names it.
#pragma once

#include <map>
#include <string>

class CMailingList;
class CMailingLists;
class CMessage;
struct AccountGroup;

inline constexpr const char* kListGuidHeader = "X-Vek-Direct-Msg-List-Guid";

// True when the message was published to an autoresponder of the group and was
// distributed; the rule loop is then skipped.
bool PrepareMessageForLists(CMessage& message, CMailingLists& lists, AccountGroup& group,
                            const std::map<int, std::string>& outgoingFolders);

bool HasListGuidHeader(const CMessage& message);
bool IsBroadcastForList(const CMessage& message, CMailingList& list);
bool IsDirectMessageToProspect(const CMessage& message, CMailingList& list);
// Internal error when the To address is not a live prospect of the autoresponder.
void SendDirectMessageToProspect(const CMessage& message, CMailingList& list, const std::string& queueFolder);
void SendToActiveProspects(const CMessage& message, CMailingList& list, const std::string& queueFolder);
// Sets the GUID header and empties To.
void MarkMessageForList(CMessage& message, CMailingList& list);

// GUI thread: the message goes into the incoming folder of the autoresponder's mailbox for
// every active prospect (the message given is changed), or a copy for the one prospect.
// They raise the errors of QueueMessage.
void SubmitMessageToList(CMailingList& list, CMessage& message);
void SubmitTestMessageToList(const std::string& address, CMailingList& list, const CMessage& message);
