// Messages published to an autoresponder from the window (broadcasts, test copies, opt-in
// confirmations of an import).
//
// The window does not send such a message itself: it marks it with the autoresponder's
// GUID in "X-Vek-Direct-Msg-List-Guid" and drops it into the incoming folder of the
// autoresponder's mailbox, where the next rules pass finds it. There an empty To means
// "every active prospect", and a To that names a live prospect means "this prospect only"
// (active or not).
//
// Only a message that the program queued itself is published: a downloaded one is
// received mail, whatever headers it brings (the rules step tells the two apart and takes
// the program's headers off downloaded mail). A published message was never received, so
// the rules never take it: its From is the program's own address, and an answer would
// mail the program itself. Instead, when the autoresponder it names cannot take it now:
//   - one that exists and reads this mailbox but is not served in this pass (not saved
//     yet, disabled, outside its send window, without a sending account) keeps it in the
//     inbox for a later pass; so does a served one whose To is no prospect while a
//     prospects page is open, for the page adds what it imported only at its OK;
//   - one that exists and reads another mailbox now (changed after the pass began) keeps
//     it too: the next pass gives it to that mailbox's inbox folder (InboxFolderFollow.h);
//   - one that is gone can never take it; nor can a served one take a copy for an address
//     that is no prospect. The message leaves the inbox unsent, with a WARNING line that
//     names it.
// The messages that wait are told once per mailbox and pass (CPublishedWaits).
#pragma once

#include <map>
#include <string>
#include <vector>

class CMailingList;
class CMailingLists;
class CMessage;
struct AccountGroup;

inline constexpr const char* kListGuidHeader = "X-Vek-Direct-Msg-List-Guid";

// What became of a message of the inbox as a published one.
enum class PublishedFate {
  NotPublished,  // no GUID header: received mail, for the rules
  Distributed,   // its copies for the prospects are staged
  Waits,         // stays in the inbox for a later pass (also after a stop request)
  Dropped,       // nobody can get it: it leaves the inbox and nothing is sent
};

// The published messages of one mailbox that wait in a pass, counted by autoresponder and
// reason, for the one WARNING line about them; the handed-on copies that wait (AnswerBy.h),
// of kind "handed-on", get a line of their own.
class CPublishedWaits {
 public:
  void Note(const std::string& listName, const std::string& reason, const std::string& kind = "published");
  // Writes the lines, when any message waits.
  void Report(const std::string& hostAddress) const;

 private:
  struct Wait {
    std::string kind;
    std::string listName;
    std::string reason;
    int messages = 0;
  };
  std::vector<Wait> m_waits;
};

// For a message that the program queued itself (never one downloaded): distributes it to
// the autoresponder of the group that it names, or says why it waits or is dropped (see
// above). A message without the GUID header is NotPublished.
PublishedFate PrepareMessageForLists(CMessage& message, CMailingLists& lists, AccountGroup& group,
                                     const std::map<int, std::string>& outgoingFolders, CPublishedWaits& waits);

bool HasListGuidHeader(const CMessage& message);
// The row of the live autoresponder of the GUID, compared without regard to letter case
// (as the hand-on compares it); -1 when there is none.
int FindLiveAutoresponder(CMailingLists& lists, const std::string& guid);
// Notes in waits why the live autoresponder, which the group does not serve, cannot take
// a message of the group's inbox in this pass: it reads another mailbox now (the next
// pass's hand-on gives the message to it), or it is not served (disabled, say).
void NoteUnservedAutoresponder(CMailingList& list, const AccountGroup& group, CPublishedWaits& waits,
                               const std::string& kind = "published");
// The WARNING of a published message that leaves an inbox unsent, since the autoresponder
// of the GUID no longer exists.
void ReportPublishedToDeletedAutoresponder(const std::string& subject, const std::string& guid);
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
