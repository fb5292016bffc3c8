// The autoresponder table and an autoresponder's files as one unit (see MailingLists.h).
#include "Quillora/store/MailingLists.h"

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/store/RepairListRules.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/CustomFields.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/RowsInPlace.h"
#include "Quillora/store/Rules.h"

// ---- CMailingLists ----

int CMailingLists::FindByGuid(const std::string& guid)
{
    // The count includes deleted rows, which keep their place, so each is checked before its GUID
    // is compared. The first live match wins, and -1 means none.
    const int count = GetCount();
    for (int row = 0; row < count; ++row) {
        CMailingList list = GetAt(row);
        if (!list.IsDeleted() && list.GetGuid() == guid)
            return row;
    }
    return -1;
}

CMailingLists& GetMailingLists(bool readOnly)
{
    // The first call opens the table, and its readOnly holds for the rest of the process; later
    // calls get the same object whatever they pass.
    static CMailingLists lists(JoinPath(GetAppDataFolder(), kListsFileName), readOnly);
    return lists;
}

// ---- CMailingList: its files ----

std::string CMailingList::GetFilePath(const char* extension)
{
    // The list with id 7 has its follow-ups in "7.FLU", in the folder of the table of lists. The
    // cast keeps a minus sign out of the name: -1 would give 4294967295.
    const std::string name = std::to_string(static_cast<unsigned>(GetId())) + "." + extension;
    return JoinPath(GetFolderPath(m_table->GetFilePath()), name);
}

std::unique_ptr<CMembers> CMailingList::GetMembers()
{
    // Each call opens a new table object that the caller owns, in the same read-only mode as the
    // table of lists. The getters below work the same way.
    return std::make_unique<CMembers>(GetFilePath("MBR"), m_table->IsReadOnly());
}

std::unique_ptr<CCustomFields> CMailingList::GetCustomFields()
{
    return std::make_unique<CCustomFields>(GetFilePath(kCustomFieldsFileExtension), m_table->IsReadOnly());
}

std::unique_ptr<CActivityLog> CMailingList::GetActivityLog()
{
    return std::make_unique<CActivityLog>(GetFilePath("ACL"), m_table->IsReadOnly());
}

std::unique_ptr<CMemberCustomFields> CMailingList::GetMemberCustomFields()
{
    return std::make_unique<CMemberCustomFields>(GetFilePath("MCF"), m_table->IsReadOnly());
}

std::unique_ptr<CRules> CMailingList::GetRules()
{
    return std::make_unique<CRules>(GetFilePath(kRulesFileExtension), m_table->IsReadOnly());
}

std::unique_ptr<CFollowUps> CMailingList::GetFollowUps()
{
    return std::make_unique<CFollowUps>(GetFilePath(kFollowUpsFileExtension), m_table->IsReadOnly());
}

void CMailingList::Initialize()
{
    Platform::NamedMutexLock lock(m_mutex);
    // The objects returned here are released at once; the calls are made for what opening each
    // table does.
    GetMembers();
    GetRules();
    GetCustomFields();
    GetFollowUps();
    GetActivityLog();
    // Also gives an empty names table its row of default names.
    GetMemberCustomFields();
    (void)RepairListRules(*this);
}

void CMailingList::Delete()
{
    Platform::NamedMutexLock lock(m_mutex);
    // Each emptied file goes from the disk when its table object is released here.
    GetMembers()->RemoveAll();
    // Rules and follow-ups are deleted row by row instead of with RemoveAll: a follow-up's message
    // file goes only through its row's own Delete, and emptying the table alone would leave it on
    // the disk.
    DeleteEveryRow(*GetRules());
    GetCustomFields()->RemoveAll();
    DeleteEveryRow(*GetFollowUps());
    GetActivityLog()->RemoveAll();
    GetMemberCustomFields()->RemoveAll();
    // The row goes last, because GetFilePath builds every file name above from its id. If an
    // earlier step throws, the list is still there and can be deleted again.
    CSSRecord::Delete();
}

// Copies the settings first and then the contents of the tables. The GUID isn't copied, so
// FindByGuid still tells the two lists apart, and the activity log isn't either: this list keeps
// its own history.
void CMailingList::CopyFrom(CMailingList& source)
{
    Platform::NamedMutexLock lock(m_mutex);
    SetName(source.GetName());
    SetDescription(source.GetDescription());
    SetUsage(source.GetUsage());
    SetPop3Server(source.GetPop3Server());
    SetPop3Login(source.GetPop3Login());
    // Passwords go through their plain form: a copied reference would share one entry of
    // the side file, and the next change of either password would change both.
    SetPop3Password(source.GetPop3Password());
    SetSmtpServer(source.GetSmtpServer());
    SetSmtpLogin(source.GetSmtpLogin());
    SetSmtpPassword(source.GetSmtpPassword());
    SetSmtpAuthentication(source.GetSmtpAuthentication());
    SetPopBeforeSmtp(source.IsPopBeforeSmtp());
    SetSmtpConnections(source.GetSmtpConnections());
    SetInboxShared(source.IsInboxShared());
    SetEnabled(source.IsEnabled());
    SetSendWindow(source.IsSendWindow());
    SetSendWindowDays(source.GetSendWindowDays());
    SetSendWindowTimes(source.IsSendWindowTimes());
    SetSendWindowFrom(source.GetSendWindowFrom());
    SetSendWindowTo(source.GetSendWindowTo());
    SetBounceHandling(source.IsBounceHandling());
    SetBounceHandlingOptions(source.GetBounceHandlingOptions());
    SetSimple(source.IsSimple());
    SetLoopProtection(source.GetLoopProtection());
    SetRedirectLoops(source.IsRedirectLoops());
    SetRedirectAddress(source.GetRedirectAddress());
    SetDirectDelivery(source.IsDirectDelivery());
    SetDnsServer(source.GetDnsServer());
    SetDnsFallback(source.IsDnsFallback());
    SetDirectLogin(source.IsDirectLogin());
    SetDirectHostName(source.GetDirectHostName());
    SetDirectLoginName(source.GetDirectLoginName());
    // Goes through the plain form for the same reason as the two passwords above.
    SetDirectPassword(source.GetDirectPassword());
    SetPopBeforeDirect(source.IsPopBeforeDirect());
    SetMaxMessagesPerConnection(source.GetMaxMessagesPerConnection());

    // Both tables of each line are temporaries that live until its end, so one pair is closed
    // before the next is opened. The files of the two lists differ because their ids do.
    GetMembers()->CopyFrom(*source.GetMembers());
    GetRules()->CopyRulesFrom(*source.GetRules());
    GetCustomFields()->CopyFrom(*source.GetCustomFields());
    // Each copied follow-up gets a new identifier, and its message is written to a file of this
    // list under that name.
    GetFollowUps()->CopyFrom(*source.GetFollowUps());
    GetMemberCustomFields()->CopyFrom(*source.GetMemberCustomFields());
}
