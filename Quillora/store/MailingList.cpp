// The autoresponder record and its send window (see MailingList.h).
#include "Quillora/store/MailingList.h"

#include "Platform/PlatformError.h"
#include "Platform/ProtectedText.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/TextFunctions.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/ScheduleEntry.h"

#include <cctype>
#include <mutex>

namespace {

// Column 5 is the counter; every other column is text. The flag columns are written only
// through SetFlag and the number columns only through SetInt (the accessors of
// MailingList.h, SetDefaults and CopyFrom); the defaults of every version are of the
// same kinds.
const CSTableColumnDef kListColumns[] = {
    {kColumnText, 256, 0x200, ""},                             // 1 name
    {kColumnText, 1024, 0x200, ""},                            // 2 description
    {kColumnText, 128, 0x200, ""},                             // 3 reserved
    {kColumnText, 128, 0x200, ""},                             // 4 reserved
    {kColumnCounter, 4, 0x200, ""},                            // 5 number
    {kColumnText, 128, 0x200, ""},                             // 6 POP3 host
    {kColumnText, 64, 0x200, ""},                              // 7 POP3 login
    {kColumnText, 64, 0x200, ""},                              // 8 POP3 password
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},        // 9 SMTP login required
    {kColumnText, 128, 0x200, ""},                             // 10 SMTP host
    {kColumnText, 64, 0x200, ""},                              // 11 SMTP login
    {kColumnText, 64, 0x200, ""},                              // 12 SMTP password
    {kColumnText, 39, 0x200, ""},                              // 13 GUID
    {kColumnText, 4096, 0x200, ""},                            // 14 usage
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},        // 15 enabled
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},        // 16 POP3 before SMTP
    {kColumnText, 1, 0x200, "", ColumnValueKind::Flag},        // 17 inbox sharing
    {kColumnText, 1, 0x700, "1", ColumnValueKind::Flag},       // 18 complete
    {kColumnText, 1, 0x400, "", ColumnValueKind::Flag},        // 19 simple
    {kColumnText, 64, 0x600, "From"},                          // 20 reserved
    {kColumnText, 64, 0x600, "From"},                          // 21 reserved
    {kColumnText, 8, 0x600, "0", ColumnValueKind::Decimal},    // 22 loop protection
    {kColumnText, 1, 0x600, "0", ColumnValueKind::Flag},       // 23 redirect loops
    {kColumnText, 256, 0x600, "0"},                            // 24 redirect address
    {kColumnText, 1, 0x600, "0", ColumnValueKind::Flag},       // 25 send window on
    {kColumnText, 1, 0x600, "0", ColumnValueKind::Flag},       // 26 window restricts the time of day
    {kColumnText, 40, 0x600, "0:00"},                          // 27 window start
    {kColumnText, 40, 0x600, "0:00"},                          // 28 window end
    {kColumnText, 4, 0x600, "127", ColumnValueKind::Decimal},  // 29 window weekdays
    {kColumnText, 1, 0x1000, "0", ColumnValueKind::Flag},      // 30 remove loops from the server
    {kColumnText, 6, 0x1000, "10", ColumnValueKind::Decimal},  // 31 SMTP connections
    {kColumnText, 1, 0x1000, "0", ColumnValueKind::Flag},      // 32 direct delivery
    {kColumnText, 128, 0x1000, "0"},                           // 33 DNS server
    {kColumnText, 1, 0x1700, "0", ColumnValueKind::Flag},      // 34 bounce handling
    {kColumnText, 10, 0x1700, "0", ColumnValueKind::Decimal},  // 35 bounce kinds
    {kColumnText, 1, 0x1701, "0", ColumnValueKind::Flag},      // 36 DNS fall-back
    {kColumnText, 128, 0x1701, ""},                            // 37 direct host name
    {kColumnText, 1, 0x1701, "0", ColumnValueKind::Flag},      // 38 direct login
    {kColumnText, 64, 0x1701, ""},                             // 39 direct login name
    {kColumnText, 64, 0x1701, ""},                             // 40 direct password
    {kColumnText, 1, 0x1701, "0", ColumnValueKind::Flag},      // 41 POP3 before direct delivery
    {kColumnText, 8, 0x1702, "999", ColumnValueKind::Decimal}, // 42 messages per connection
    {0, 0, 0, nullptr},
};

int Width(int column)
{
    return kListColumns[column - 1].size;
}

std::mutex g_clockLock;
SendWindowClock g_clock;

std::time_t Now()
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    return g_clock ? g_clock() : std::time(nullptr);
}

// Seconds after midnight of a window end: the parsed minutes, the default when the text
// holds no entry, and -60 for a rejected time (minus one minute).
int WindowSeconds(const std::string& text, int noEntry)
{
    int minutes = 0;
    if (!ParseScheduleEntry(TrimText(text), 0, minutes))
        return noEntry;
    return minutes * 60;
}

constexpr int kEndOfDay = 86460;  // 24:01, later than every clock time

}  // namespace

const CSTableColumnDef* CMailingList::GetColumns()
{
    return kListColumns;
}

void CMailingList::SetSmtpConnections(int connections)
{
    if (connections < 0 || connections > 4999)
        ThrowVekException(kInvalidSmtpConnections);
    SetInt(31, connections);
}

void CMailingList::SetMaxMessagesPerConnection(int messages)
{
    if (messages < 0 || messages > 99998)
        ThrowInvalidArgumentsError("mailinglist", 345);
    SetInt(42, messages);
}

std::string CMailingList::GetPassword(int column)
{
    return Platform::UnprotectText(GetString(column));
}

void CMailingList::SetPassword(int column, const std::string& password)
{
    Platform::NamedMutexLock lock(m_mutex);
    if (password.empty()) {
        SetString(column, {});
        return;
    }
    const std::optional<std::string> stored =
        Platform::ProtectText(password, static_cast<size_t>(Width(column)), GetString(column));
    if (!stored)
        ThrowVekException("The password could not be stored protected.", GetLastPlatformError());
    SetString(column, *stored);
}

void CMailingList::SetDefaults()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetName(kNewListName);
    SetDescription({});
    SetString(3, "0");
    SetString(4, "0");
    SetPop3Server({});
    SetPop3Login({});
    SetString(8, {});
    SetSmtpAuthentication(false);
    SetSmtpServer({});
    SetSmtpLogin({});
    SetString(12, {});
    SetString(13, NewGuidString());
    SetUsage({});
    SetEnabled(true);
    SetPopBeforeSmtp(false);
    SetInboxShared(false);
    SetComplete(true);
    SetSimple(true);
    SetLoopProtection(LOOP_X_LOOP_HEADER | LOOP_X_QO_LOOP_HEADER);
    SetRedirectLoops(false);
    SetRedirectAddress({});
    SetSendWindow(false);
    SetSendWindowTimes(false);
    SetSendWindowFrom("00:00");
    SetSendWindowTo("00:00");
    SetSendWindowDays(127);
    SetSmtpConnections(10);
    SetDirectDelivery(false);
    SetDnsServer({});
    SetBounceHandling(false);
    SetBounceHandlingOptions(0);
    SetDnsFallback(false);
    SetDirectHostName({});
    SetDirectLogin(false);
    SetDirectLoginName({});
    SetString(40, {});
    SetPopBeforeDirect(false);
    SetMaxMessagesPerConnection(999);
}

bool CMailingList::IsActiveNow()
{
    if (!IsEnabled() || !IsComplete())
        return false;
    if (!IsSendWindow())
        return true;
    return IsInSendWindow(GetSendWindowDays(), IsSendWindowTimes(), GetSendWindowFrom(), GetSendWindowTo());
}

int CMailingList::GetMaxNameLength()
{
    return Width(1);
}

int CMailingList::GetMaxDescriptionLength()
{
    return Width(2);
}

int CMailingList::GetMaxPop3ServerLength()
{
    return Width(6);
}

int CMailingList::GetMaxPop3LoginLength()
{
    return Width(7);
}

int CMailingList::GetMaxPop3PasswordLength()
{
    return Width(8);
}

int CMailingList::GetMaxSmtpServerLength()
{
    return Width(10);
}

int CMailingList::GetMaxSmtpLoginLength()
{
    return Width(11);
}

int CMailingList::GetMaxSmtpPasswordLength()
{
    return Width(12);
}

bool IsInSendWindow(int weekdays, bool useTimes, const std::string& from, const std::string& to)
{
    const std::time_t now = Now();
    std::tm local{};
    if (!localtime_r(&now, &local))
        ThrowInternalError("mailinglist", 499);
    return IsInSendWindowAt(local, weekdays, useTimes, from, to);
}

bool IsInSendWindowAt(const std::tm& local, int weekdays, bool useTimes, const std::string& from,
                      const std::string& to)
{
    if (local.tm_wday < 0 || local.tm_wday > 6)
        ThrowInternalError("mailinglist", 499);
    // Monday is bit 0, Sunday bit 6.
    const int dayBit = (local.tm_wday + 6) % 7;
    if ((weekdays & (1 << dayBit)) == 0)
        return false;
    if (!useTimes)
        return true;
    int start = WindowSeconds(from, 0);
    int end = WindowSeconds(to, kEndOfDay);
    if (start == end) {
        start = 0;
        end = kEndOfDay;
    }
    char clock[16];
    if (std::strftime(clock, sizeof clock, "%H:%M", &local) == 0)
        ThrowInternalError("mailinglist", 550);
    int minutes = 0;
    if (!ParseScheduleEntry(clock, 0, minutes))
        ThrowInternalError("mailinglist", 550);
    const int now = minutes * 60;
    if (start <= end)
        return start <= now && now <= end;
    // Over midnight: both ends are excluded.
    return now > start || now < end;
}

void SetSendWindowClock(SendWindowClock clock)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    g_clock = std::move(clock);
}

bool IsGuidText(const std::string& text)
{
    static const char kShape[] = "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}";
    if (text.size() != sizeof kShape - 1)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (kShape[i] == 'x' ? !std::isxdigit(c) : c != static_cast<unsigned char>(kShape[i]))
            return false;
    }
    return true;
}
