// The hand-on's decisions; see MessageFate.h.
#include "Quillora/engine/pass/MessageFate.h"

#include <algorithm>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/engine/answering/AnswerBy.h"

namespace {

// Whether the account's folder is named without a GUID: its inbox is shared.
bool ReadsSharedInbox(const CAccountInfo& account) {
  InboxFolderRecord named;
  return ParseInboxFolderName(GetFileName(account.AccountFolder), named) && named.guids.empty();
}

// Who owes a message that an older version downloaded, which names nobody; false when
// the folder's own account keeps it as it always did (answered by all its autoresponders).
bool FormerOwners(const FolderInView& folder, const std::vector<CAccountInfo>& accounts,
                  std::vector<std::string>& owners) {
  if (!folder.formerReaders.empty()) {
    owners = folder.formerReaders;
    return true;
  }
  if (folder.own != nullptr) return false;
  for (const CAccountInfo& account : accounts) {
    // The login alone: the server may have been given another name of the same mailbox.
    if (account.AccountFolder.empty() || !ReadsSharedInbox(account) || !SameLogin(account.LoginName, folder.login))
      continue;
    for (const std::string& guid : account.ListGuids) owners.push_back(ToLowerAscii(guid));
  }
  return true;
}

}  // namespace

const CAccountInfo* AccountOfAutoresponder(const std::vector<CAccountInfo>& accounts, const std::string& guid) {
  for (const CAccountInfo& account : accounts)
    if (!account.AccountFolder.empty() && NamesGuid(account.ListGuids, guid)) return &account;
  return nullptr;
}

MessageFate DecideMessageFate(const WaitingMessage& message, const FolderInView& folder,
                              const std::vector<CAccountInfo>& accounts) {
  MessageFate fate;
  if (!message.downloaded) {
    const CAccountInfo* target = AccountOfAutoresponder(accounts, message.guid);
    if (target != nullptr && target != folder.own) {
      fate.shares.push_back({target, {}});
      fate.leaves = true;
    } else if (target == nullptr && folder.own == nullptr) {
      fate.leaves = fate.unowned = true;  // nobody is left to send it
    }
    return fate;
  }
  std::vector<std::string> owners = message.owners;
  const bool former = !message.named;
  if (former && !FormerOwners(folder, accounts, owners)) return fate;

  for (const std::string& owner : owners) {
    const CAccountInfo* reader = AccountOfAutoresponder(accounts, owner);
    if (reader == nullptr) continue;  // gone: nobody can answer for it
    if (reader == folder.own) {
      fate.keptFor.push_back(owner);
      continue;
    }
    auto share = std::find_if(fate.shares.begin(), fate.shares.end(),
                              [&](const MessageShare& given) { return given.target == reader; });
    if (share == fate.shares.end()) share = fate.shares.insert(fate.shares.end(), MessageShare{reader, {}});
    share->owners.push_back(owner);
  }
  if (fate.keptFor.empty()) {
    // Nobody reads it here: it leaves once its copies are given, or, owed to nobody who
    // exists, at once.
    fate.unowned = fate.shares.empty();
    fate.leaves = true;
    return fate;
  }
  // The file that stays names those that stay, once some went elsewhere (one that comes
  // back must not find its share here as well), and always once for an older download.
  fate.rewrite = former || !fate.shares.empty();
  return fate;
}
