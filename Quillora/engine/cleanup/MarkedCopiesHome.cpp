// Trashed copies sent to the account of their mailbox; see MarkedCopiesHome.h.
#include "Quillora/engine/cleanup/MarkedCopiesHome.h"

#include <optional>
#include <string>

#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "Quillora/store/AccountInfo.h"

namespace {

// The account (other than the one whose trash it is) that reads the mailbox of the mark's
// very names; nullptr when none does.
const CAccountInfo* HomeOf(const OtherMailboxMark& mark, const CAccountInfo& holder,
                           const std::vector<CAccountInfo>& accounts) {
  if (mark.server.empty() || SameMailboxNames(mark.server, mark.login, holder.HostAddress, holder.LoginName))
    return nullptr;
  for (const CAccountInfo& account : accounts)
    if (&account != &holder && !account.AccountFolder.empty() &&
        SameMailboxNames(mark.server, mark.login, account.HostAddress, account.LoginName))
      return &account;
  return nullptr;
}

void SendHome(const CAccountInfo& holder, const std::vector<CAccountInfo>& accounts) {
  SendDaemon::CMessageIterator trashed;
  if (!trashed.Initialize(JoinPath(holder.AccountFolder, ".Trash")) || !trashed.MoveFirst()) return;
  do {
    std::string path, uid;
    int number = 0;
    if (!trashed.GetCurrentMessage(path) || !ReadDownloadPrefix(path, uid, number)) continue;
    const std::optional<OtherMailboxMark> mark = ReadOtherMailboxMark(uid);
    const CAccountInfo* home = mark ? HomeOf(*mark, holder, accounts) : nullptr;
    if (home == nullptr) continue;
    // Marked still: its home's clean-up proves it on the server before it deletes it.
    SendDaemon::CBatchFolder trash;
    if (trash.Open(JoinPath(home->AccountFolder, ".Trash")) && trash.AddMessage(path, true, true)) continue;
    WriteEventLog(LOG_WARNING, "The answered message \"%s\" from the mailbox of the login \"%s\" on \"%s\" could not "
                               "go to the trash of autoresponder(s) %s, which read that mailbox: %s It waits for the "
                               "next clean-up.\n",
                  path.c_str(), mark->login.c_str(), mark->server.c_str(), home->ListNames.c_str(),
                  GetLastErrorText().c_str());
  } while (trashed.MoveNext());
}

}  // namespace

void SendMarkedCopiesHome(const std::vector<CAccountInfo>& accounts) {
  for (const CAccountInfo& account : accounts)
    if (!account.AccountFolder.empty()) SendHome(account, accounts);
}
