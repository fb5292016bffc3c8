// Handing broadcasts and their test copies to the autoresponders.
#include "Quillora/gui/newitem/BroadcastSending.h"

#include <memory>
#include <vector>

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/gui/setup/TestRecipient.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

namespace {

// Resolves a broadcast's recipient to rows of the mailing lists, then checks, queues or test-sends
// the message for each row. FindTargets is the shared first step, so the three public operations
// agree on who is addressed. The real send and the tests work on copies made by CopyOf, which
// leaves the editor's message alone.
struct Targets {
  std::vector<int> rows;  // live autoresponders, in the order the To names them
  bool inboxTest = false;
};

// A recipient of another kind gives no rows, and a GUID that no longer matches a list is passed
// over silently. A list named twice is kept twice.
Targets FindTargets(const CMimeMessageComposer& composer, CMailingLists& lists) {
  Targets targets;
  const std::unique_ptr<CMimeMessageComposer::Recipient> recipient(composer.GetRecipient());
  const auto* named = dynamic_cast<const CMimeMessageComposer::RecipientMailingLists*>(recipient.get());
  if (named == nullptr) return targets;
  targets.inboxTest = named->IsInboxTest();
  for (size_t index = 0; index < named->GetListCount(); ++index) {
    const int row = lists.FindByGuid(named->GetListName(index));
    if (row >= 0) targets.rows.push_back(row);
  }
  return targets;
}

// A message of its own, read from the editor's text, so nothing done to it on the way
// reaches the window's message.
CMessage CopyOf(const CMimeMessageComposer& composer) {
  CMessage message;
  message.Parse(composer.GetMessage().ToString());
  return message;
}

bool HasActiveProspect(CMailingList& list) {
  std::unique_ptr<CMembers> members = list.GetMembers();
  const int count = members->GetCount();
  for (int record = 0; record < count; ++record) {
    CMember member = members->GetAt(record);
    if (!member.IsDeleted() && !member.IsInactive()) return true;  // the first one answers
  }
  return false;
}

}  // namespace

// One list with an active prospect empties the whole result: if A has none and B has one, the
// answer is {} and not A. Empty therefore means there is nothing to ask, which also covers an
// inbox test and a message without any live target.
std::vector<std::string> AutorespondersReachingNobody(const CMimeMessageComposer& composer, CMailingLists& lists) {
  const Targets targets = FindTargets(composer, lists);
  std::vector<std::string> names;
  if (targets.inboxTest) return names;
  for (int row : targets.rows) {
    CMailingList list = lists.GetAt(row);
    if (HasActiveProspect(list)) return {};
    names.push_back(list.GetName());
  }
  return names;
}

std::string NobodyReachedQuestion(const std::vector<std::string>& names) {
  std::string quoted;
  for (const std::string& name : names) quoted += (quoted.empty() ? "\"" : ", \"") + name + "\"";
  return "This broadcast would reach nobody: " + quoted + (names.size() == 1 ? " has" : " have") +
         " no active prospects.\n\nSend it anyway? Prospects added before the next pass will receive it.";
}

int SendBroadcast(const CMimeMessageComposer& composer, CMailingLists& lists) {
  const Targets targets = FindTargets(composer, lists);
  for (int row : targets.rows) {
    CMailingList list = lists.GetAt(row);
    // Copied anew for each row, so whatever queueing does to one list's message does not carry
    // over to the next.
    CMessage message = CopyOf(composer);
    if (targets.inboxTest) {
      const std::string inbox = GetInboxFolder(list);
      CreateFolderTree(inbox);
      QueueMessage(message, inbox);
    } else {
      SubmitMessageToList(list, message);
    }
  }
  // Counts the rows handled, so 0 means that no named list was found. An exception leaves earlier,
  // with the rows before it already handed over.
  return static_cast<int>(targets.rows.size());
}

bool SendBroadcastTests(const CMimeMessageComposer& composer, CMailingLists& lists, CTestRecipient& tests,
                        wxWindow* parent) {
  const Targets targets = FindTargets(composer, lists);
  // Cancelling ends here, before anything is copied or sent.
  if (!tests.Ask(parent)) return false;
  const CMessage message = CopyOf(composer);
  for (int row : targets.rows) {
    CMailingList list = lists.GetAt(row);
    tests.SendTestMessage(list, message);
  }
  // Asked for once, after every test message has been handed over, so that one request covers them
  // all.
  tests.RequestImmediateSend();
  return true;
}
