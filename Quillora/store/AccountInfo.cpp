// The mail accounts of the autoresponders (see AccountInfo.h).
#include "Quillora/store/AccountInfo.h"

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/MailingLists.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns the live autoresponder rows into lists of incoming and outgoing mail accounts, and deletes
// the mail folders those lists leave unused. An account's name comes from its row and its folder
// path from that name. GetInAccounts and GetOutAccounts each hand their own fill function to one
// shared loop, which merges rows that yield the same name. RemoveUnusedAccountFolders goes by the
// AccountFolder values gathered there, so the list must be complete before it runs: the folder of
// an account left out of it is deleted unless keep objects.
constexpr const char* kInboxFolder = "Mail\\Inbox";
constexpr const char* kOutboxFolder = "Mail\\Outbox";

// Both sides of a comparison go through here. Where the file system tells letter case apart, "Ab"
// and "ab" still count as the same folder, so a doubtful case ends in keeping a folder, not
// deleting it.
std::string ComparablePath(const std::string& path)
{
    return ToLowerAscii(GetFullPath(path));
}

using FillAccount = void (*)(CMailingList&, CAccountInfo&);

void GetAccounts(CMailingLists& lists, std::vector<CAccountInfo>& accounts, FillAccount fill)
{
    // Held over the whole loop, so the count and the row numbers stay valid against other holders
    // of the mutex. The fill functions lock the row's mutex while this one is still held.
    Platform::NamedMutexLock lock(lists.GetMutex());
    const int count = lists.GetCount();
    for (int row = 0; row < count; ++row) {
        CMailingList list = lists.GetAt(row);
        // Only deleted rows are passed over. An inactive autoresponder still gets an entry, and
        // that entry is what protects its folder from the clean-up.
        if (list.IsDeleted())
            continue;
        // A fresh object for each row, because the fill functions leave some fields alone; a
        // reused one would carry the previous row's values into this account.
        CAccountInfo info;
        fill(list, info);
        auto same = std::find_if(accounts.begin(), accounts.end(),
                                 [&](const CAccountInfo& known) { return known.AccountName == info.AccountName; });
        if (same == accounts.end()) {
            accounts.push_back(info);
            continue;
        }
        // The condition groups as (a || b) ? 1 : 0. An inactive "A" followed by an active "B" of
        // the same account name gives IsActive 1 and ListNames "A, B".
        same->IsActive = same->IsActive || info.IsActive ? 1 : 0;
        same->ListNames += ", " + info.ListNames;
        same->ListGuids.insert(same->ListGuids.end(), info.ListGuids.begin(), info.ListGuids.end());
    }
}

// Closes the enumeration on every way out.
struct CFolderScan {
    DIR* dir = nullptr;
    ~CFolderScan()
    {
        if (dir)
            ::closedir(dir);
    }
};

}  // namespace

std::string GetInAccountName(CMailingList& list)
{
    Platform::NamedMutexLock lock(list.GetMutex());
    std::string name = list.GetPop3Login() + "@" + list.GetPop3Server();
    if (!list.IsInboxShared())
        name += " - " + list.GetGuid();
    return ToLowerAscii(name);
}

std::string GetOutAccountName(CMailingList& list)
{
    return list.GetGuid();
}

// Each character is replaced one for one, so the result stays a single path component: "a/b:c"
// becomes "a-b-c", and ".." becomes "-.", which no longer names the parent folder.
std::string MakeFolderName(const std::string& accountName)
{
    std::string name = accountName;
    for (char& c : name)
        if (std::string_view("<>:\"/\\|").find(c) != std::string_view::npos)
            c = '-';
    // A name with a dot in front is one of the mail folder's own (".Trash", ".Reports"),
    // which nothing takes for an account's folder: a login that begins with a dot must
    // not make one.
    if (!name.empty() && name[0] == '.')
        name[0] = '-';
    return name;
}

std::string GetInboxFolder(CMailingList& list)
{
    // Without sharing the name holds the GUID, which must then have its proper form.
    if (!list.IsInboxShared() && !IsGuidText(list.GetGuid()))
        return {};
    return JoinPath(JoinPath(GetAppDataFolder(), kInboxFolder), MakeFolderName(GetInAccountName(list)));
}

// The GUID keeps its stored letter case here, while an inbox name carries it in lower case.
std::string GetOutboxFolder(CMailingList& list)
{
    const std::string guid = list.GetGuid();
    if (!IsGuidText(guid))
        return {};
    return JoinPath(JoinPath(GetAppDataFolder(), kOutboxFolder), MakeFolderName(guid));
}

void GetInAccountInfo(CMailingList& list, CAccountInfo& info)
{
    // One lock spans all the reads, so server, login, password and the name built from them belong
    // to the same state of the row.
    Platform::NamedMutexLock lock(list.GetMutex());
    info.HostAddress = list.GetPop3Server();
    info.RequiresLogin = 1;
    info.LoginName = list.GetPop3Login();
    info.LoginPassword = list.GetPop3Password();
    info.AccountName = GetInAccountName(list);
    info.AccountFolder = GetInboxFolder(list);
    info.ListNames = list.GetName();
    info.ListGuids = {list.GetGuid()};
    // Both conditions must hold: a switched-on autoresponder with incomplete settings still counts
    // as inactive.
    info.IsActive = list.IsActiveNow() && list.IsComplete() ? 1 : 0;
    info.OutboxFolder = GetOutboxFolder(list);
}

void GetOutAccountInfo(CMailingList& list, CAccountInfo& info)
{
    Platform::NamedMutexLock lock(list.GetMutex());
    info.HostAddress = list.GetSmtpServer();
    // The login name and password are filled in even when this is 0, so a reader has to check the
    // flag and not whether the login is empty.
    info.RequiresLogin = list.GetSmtpAuthentication() ? 1 : 0;
    info.LoginName = list.GetSmtpLogin();
    info.LoginPassword = list.GetSmtpPassword();
    info.AccountName = GetOutAccountName(list);
    info.AccountFolder = GetOutboxFolder(list);
    info.ListNames = list.GetName();
    info.ListGuids = {list.GetGuid()};
    info.IsActive = list.IsActiveNow() && list.IsComplete() ? 1 : 0;
    info.PopBeforeSmtp = list.IsPopBeforeSmtp() ? 1 : 0;
    // Both kinds of sending share one set of POP3 credentials, so either flag is enough to fill
    // them. With neither set, they stay empty in the fresh object that GetAccounts passes.
    if (list.IsPopBeforeSmtp() || list.IsPopBeforeDirect()) {
        info.PopHost = list.GetPop3Server();
        info.PopLoginName = list.GetPop3Login();
        info.PopLoginPassword = list.GetPop3Password();
    }
    info.SmtpConnections = list.GetSmtpConnections();
    info.MessagesPerConnection = list.GetMaxMessagesPerConnection();
    info.DirectDelivery = list.IsDirectDelivery() ? 1 : 0;
    info.DirectDnsServer = list.GetDnsServer();
    info.UseDnsFallback = list.IsDnsFallback() ? 1 : 0;
    info.DirectHostName = list.GetDirectHostName();
    info.DirectLogin = list.IsDirectLogin() ? 1 : 0;
    info.DirectLoginName = list.GetDirectLoginName();
    info.DirectPassword = list.GetDirectPassword();
    info.PopBeforeDirect = list.IsPopBeforeDirect() ? 1 : 0;
}

void GetInAccounts(CMailingLists& lists, std::vector<CAccountInfo>& accounts)
{
    GetAccounts(lists, accounts, &GetInAccountInfo);
}

void GetOutAccounts(CMailingLists& lists, std::vector<CAccountInfo>& accounts)
{
    GetAccounts(lists, accounts, &GetOutAccountInfo);
}

bool RemoveUnusedAccountFolders(const std::vector<CAccountInfo>& accounts, const std::string& mailFolder,
                                const std::function<bool(const std::string&)>& keep)
{
    std::set<std::string> used;
    for (const CAccountInfo& account : accounts)
        if (!account.AccountFolder.empty())
            used.insert(ComparablePath(account.AccountFolder));

    const std::string folder = GetFullPath(mailFolder);
    if (folder.empty())
        return !IsStopRequested();
    // The mail folder itself must not be a link into some other place.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that is missing, is a link or cannot be opened leaves nothing to clean and is no
    // failure; the result still reports only whether a stop was requested.
    if (fd < 0)
        return !IsStopRequested();
    CFolderScan scan;
    // On success the stream takes over the descriptor, and CFolderScan closes both. On failure the
    // descriptor is still ours and is closed by hand.
    scan.dir = ::fdopendir(fd);
    if (!scan.dir) {
        ::close(fd);
        return !IsStopRequested();
    }
    bool stopped = false;
    while (const dirent* entry = ::readdir(scan.dir)) {
        const std::string name = entry->d_name;
        struct stat info {};
        // lstat: a symbolic link is an entry of its own kind, never the folder it names.
        if (!name.empty() && name[0] != '.' && ::fstatat(::dirfd(scan.dir), name.c_str(), &info,
                                                         AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            const std::string path = JoinPath(folder, name);
            // keep is asked only about folders that no account uses. A failed deletion is ignored,
            // so the remaining folders still get their turn and the result does not show it.
            if (used.count(ComparablePath(path)) == 0 && !(keep && keep(path)))
                (void)DeleteFolderTree(path);
        }
        // Checked after every entry, skipped ones included. A stop that arrives during the last
        // entry also gives false.
        if (IsStopRequested()) {
            stopped = true;
            break;
        }
    }
    return !stopped;
}
