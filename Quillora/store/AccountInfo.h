// The mail accounts of the autoresponders: an incoming account is one POP3 mailbox with
// its folder under "Mail\Inbox", an outgoing account one sending configuration with its
// folder under "Mail\Outbox". The processing pass builds both lists from all live rows of
// "LISTS.CST" at its start, without two entries of one account name, and then removes the
// mail folders that no account uses.
//
// An incoming account is named login + "@" + server, in lower case, so autoresponders that
// share their inbox and have the same login and server meet in one account; without
// sharing, " - " and the GUID are added, so each has its own. An outgoing account is named
// by the GUID. Folder names are account names with < > : " / \ | made hyphens, and so is
// a dot in front (names with a dot in front are the mail folders' own). A folder
// whose name would hold the GUID exists only for a GUID of the GUID text form: a row from
// a restored archive must not steer writes or deletes elsewhere. Without one the folder is
// "" (missing), which nothing writes to and nothing removes.
//
// The passwords are plain in memory only, to be handed on to the POP3 client and the send
// daemon; they are never logged.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CMailingList;
class CMailingLists;

struct CAccountInfo {
    std::string HostAddress;
    int RequiresLogin = 0;
    std::string LoginName;
    std::string LoginPassword;
    std::string AccountName;
    std::string AccountFolder;
    std::string ListNames;
    // The GUIDs of the autoresponders that use the account, in row order.
    std::vector<std::string> ListGuids;
    int IsActive = 0;
    std::string OutboxFolder;
    int PopBeforeSmtp = 0;
    std::string PopHost;
    std::string PopLoginName;
    std::string PopLoginPassword;
    int SmtpConnections = 0;
    int MessagesPerConnection = 0;
    int DirectDelivery = 0;
    std::string DirectDnsServer;
    int UseDnsFallback = 0;
    std::string DirectHostName;
    int DirectLogin = 0;
    std::string DirectLoginName;
    std::string DirectPassword;
    int PopBeforeDirect = 0;
};

std::string GetInAccountName(CMailingList& list);
std::string GetOutAccountName(CMailingList& list);
// The account name with < > : " / \ | made hyphens, and a dot in front of it.
std::string MakeFolderName(const std::string& accountName);
// The data folder, "Mail\Inbox" and the incoming account's folder name; "" when the name
// holds a GUID that is not a GUID text.
std::string GetInboxFolder(CMailingList& list);
// The data folder, "Mail\Outbox" and the GUID; "" when the GUID is not a GUID text.
std::string GetOutboxFolder(CMailingList& list);

// Fill the fields that the row gives; the others keep what the caller's object holds.
void GetInAccountInfo(CMailingList& list, CAccountInfo& info);
void GetOutAccountInfo(CMailingList& list, CAccountInfo& info);

// Append the accounts of every live row in row order. An account already in the vector
// (same name, exact comparison) takes the later autoresponder's name into ListNames and
// is active when either is; its other fields stay those of the first.
void GetInAccounts(CMailingLists& lists, std::vector<CAccountInfo>& accounts);
void GetOutAccounts(CMailingLists& lists, std::vector<CAccountInfo>& accounts);

// Deletes every folder directly inside mailFolder that is no account's AccountFolder and
// that keep (when given) does not ask to keep; keep is called with the folder's path. Entries whose name begins with "." (".Trash", ".Reports"), plain files and symbolic
// links stay, a symbolic link is never followed, and a mailFolder that is itself a link
// is left alone. Paths are compared absolute and lexically normal, without regard to
// ASCII case. Returns false if it gave up early because a stop of mail processing was
// requested.
bool RemoveUnusedAccountFolders(const std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                                const std::function<bool(const std::string&)>& keep = {});
