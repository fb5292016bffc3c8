// The store of signed outgoing messages (see SentMessages.h).
#include "Quillora/store/SentMessages.h"

#include "Platform/AsciiCase.h"
#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/store/StoredTime.h"

#include <climits>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Records each signed outgoing message with its identifier, recipient, time and sender, so that an
// identifier found in a later subject can be checked against an address. Signing adds a row,
// appends the identifier to the subject and removes old rows when that is due. Look-ups scan the
// table and ignore entries past the timeout, whether or not they have been removed yet. Work on
// the table runs under its mutex, which also guards the per-file expiry state; the replaceable
// clock has a lock of its own.
enum : int {
    kIdentifierColumn = 1,
    kRecipientColumn = 2,
    kTimeColumn = 3,
    kSenderColumn = 4,
};

const CSTableColumnDef kSentMessageColumns[] = {
    {kColumnText, 15, 0x200, ""},
    {kColumnText, 128, 0x200, ""},
    {kColumnText, 15, 0x200, ""},
    {kColumnText, 128, 0x200, ""},
    {0, 0, 0, nullptr},
};

// No real time has this value. It must be tested for before any subtraction, because now minus
// INT64_MIN can overflow.
constexpr int64_t kUnknown = INT64_MIN;

std::mutex g_clockLock;
std::function<std::time_t()> g_clock;

int64_t Now()
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    return g_clock ? static_cast<int64_t>(g_clock()) : static_cast<int64_t>(std::time(nullptr));
}

int64_t Timeout()
{
    return ReadIntSetting("Service", "SignIdTimeout", kDefaultSignIdTimeout);
}

// What the process knows of one store file between removals; read and written under the
// table mutex.
struct CExpiryState {
    int64_t oldestLive = kUnknown;  // time of the oldest live entry; unknown before a removal
    int64_t lastRemoval = kUnknown;
};

// Keyed by path, so store objects on the same file share one state. The first call for a path
// creates it with both times unknown, and references stay valid when the map grows.
CExpiryState& ExpiryState(const std::string& path)
{
    static std::map<std::string, CExpiryState> states;
    return states[path];
}

bool IsExpired(int64_t signedAt, int64_t now, int64_t timeout)
{
    // The limit itself still counts as live: signed at 1000 with a timeout of 100, an entry is
    // live at 1100 and expired at 1101.
    return timeout < now - signedAt;
}

// The text of a column in a record's bytes.
std::string_view ColumnText(const uint8_t* record, const CSTableColumn& column)
{
    const char* text = reinterpret_cast<const char*>(record + column.offset);
    // A text that fills its column has no final zero, so the width bounds the search. The view
    // points into the record's bytes and must not outlive them.
    return std::string_view(text, strnlen(text, static_cast<size_t>(column.width)));
}

}  // namespace

// ---- CSentMessageRecord ----

const CSTableColumnDef* CSentMessageRecord::GetColumns()
{
    return kSentMessageColumns;
}

int64_t CSentMessageRecord::GetTime()
{
    return ParseStoredTime(GetString(kTimeColumn));
}

void CSentMessageRecord::SetTime(int64_t seconds)
{
    SetString(kTimeColumn, FormatStoredTime(seconds));
}

void CSentMessageRecord::SetDefaults()
{
    Platform::NamedMutexLock lock(m_mutex);
    SetIdentifier({});
    SetRecipient({});
    // The signing time is set here; AddSentMessage fills in only the three texts.
    SetTime(Now());
    SetSender({});
}

// ---- CSentMessages ----

bool CSentMessages::Find(const std::string& identifier, const std::string& address, Party party)
{
    Platform::NamedMutexLock lock(m_mutex);
    CSTable& table = GetTable();
    const CSTableColumn* id = table.GetColumnLayout(kIdentifierColumn);
    const CSTableColumn* time = table.GetColumnLayout(kTimeColumn);
    const CSTableColumn* who = table.GetColumnLayout(party == Party::Recipient ? kRecipientColumn : kSenderColumn);
    if (!id || !time || !who)
        return false;
    const int64_t now = Now();
    const int64_t timeout = Timeout();
    bool found = false;
    // One pass over the records in large reads; the identifier decides first, as it is
    // unique per message and almost never matches.
    table.ScanRecords([&](int, const uint8_t* record) {
        // Returning true moves on to the next record, false ends the scan.
        if (record[0] == 'Y' || ColumnText(record, *id) != identifier)
            return true;
        if (!Platform::EqualsNoCase(ColumnText(record, *who), address))
            return true;
        // An expired match does not end the scan, since a later row may match and still be live.
        found = !IsExpired(ParseStoredTime(std::string(ColumnText(record, *time))), now, timeout);
        return !found;
    });
    return found;
}

bool CSentMessages::FindByRecipient(const std::string& identifier, const std::string& address)
{
    return Find(identifier, address, Party::Recipient);
}

bool CSentMessages::FindBySender(const std::string& identifier, const std::string& address)
{
    return Find(identifier, address, Party::Sender);
}

void CSentMessages::Expire()
{
    Platform::NamedMutexLock lock(m_mutex);
    CSTable& table = GetTable();
    const CSTableColumn* time = table.GetColumnLayout(kTimeColumn);
    const int64_t now = Now();
    const int64_t timeout = Timeout();
    std::vector<int> expired;
    // Starts at now, so a store with no live entries is not due again until a whole timeout has
    // passed.
    int64_t oldest = now;
    if (time) {
        table.ScanRecords([&](int record, const uint8_t* bytes) {
            if (bytes[0] == 'Y')
                return true;
            const int64_t signedAt = ParseStoredTime(std::string(ColumnText(bytes, *time)));
            if (IsExpired(signedAt, now, timeout))
                expired.push_back(record);
            else
                oldest = std::min(oldest, signedAt);
            return true;
        });
    }
    // Marked after the scan and before Pack, while the collected record numbers still point at the
    // same rows.
    for (int record : expired) {
        table.SetCurrent(record);
        table.MarkDeleted();
    }
    Pack();
    // Updated last, so an exception during the removal leaves the former state and the next check
    // tries again.
    CExpiryState& state = ExpiryState(table.GetFilePath());
    state.oldestLive = oldest;
    state.lastRemoval = now;
}

void CSentMessages::ExpireIfDue()
{
    Platform::NamedMutexLock lock(m_mutex);
    const CExpiryState& state = ExpiryState(GetTable().GetFilePath());
    const int64_t now = Now();
    const bool known = state.oldestLive != kUnknown;
    // A removal needs both an expired oldest entry and enough time since the last one. While the
    // state is unknown, as on the first call in a process, it runs at once and learns the oldest
    // time.
    if (known && (!IsExpired(state.oldestLive, now, Timeout()) || now - state.lastRemoval < kSigningExpirySpacing))
        return;
    Expire();
}

CSentMessages& GetSentMessages()
{
    static CSentMessages store(JoinPath(GetAppDataFolder(), kSentMessagesFileName), false);
    return store;
}

// ---- signing and look-ups ----

std::string AddSentMessage(const CMimeMessage& message)
{
    CSentMessages& store = GetSentMessages();
    // Covers Add and the setters, so no other holder sees the row before its texts are filled in.
    Platform::NamedMutexLock lock(store.GetMutex());
    const std::string identifier = std::to_string(GenerateUniqueNumber());
    CSentMessageRecord record = store.GetAt(store.Add());
    record.SetIdentifier(identifier);
    record.SetRecipient(message.GetToEmail());
    record.SetSender(message.GetFromEmail());
    CExpiryState& state = ExpiryState(store.GetTable().GetFilePath());
    // A new entry can be older than the known oldest if the clock was set back. An unknown state
    // stays unknown, so that the first check still scans the whole table.
    if (state.oldestLive != kUnknown)
        state.oldestLive = std::min(state.oldestLive, record.GetTime());
    return identifier;
}

void AddSentMessageIdToSubject(const std::string& identifier, CMimeMessage& message)
{
    message.SetSubject(message.GetSubject() + " [" + identifier + "]");
}

// The row is stored before the subject changes, so a failed store leaves the message unsigned.
// With identifier 123, "Offer" becomes "Offer [123]".
std::string SignSentMessage(CMimeMessage& message)
{
    CSentMessages& store = GetSentMessages();
    Platform::NamedMutexLock lock(store.GetMutex());
    const std::string identifier = AddSentMessage(message);
    AddSentMessageIdToSubject(identifier, message);
    store.ExpireIfDue();
    return identifier;
}

void ExpireSentMessages()
{
    GetSentMessages().Expire();
}

// Appends to the vector without clearing it and keeps duplicates. Blanks inside brackets are
// dropped, so "[ 12 3 ]" gives "123". In "[a [12]" the first bracket yields "a[12", which is
// rejected, and the scan from the second yields "12".
bool ExtractSentMessageIdsFromSubject(const std::string& subject, std::vector<std::string>& identifiers)
{
    bool found = false;
    size_t position = 0;
    for (;;) {
        const size_t open = subject.find('[', position);
        if (open == std::string::npos)
            break;
        const size_t close = subject.find(']', open);
        if (close == std::string::npos)
            break;  // a "[" without its "]" ends the scan
        std::string inside;
        for (size_t i = open + 1; i < close; ++i)
            if (subject[i] != ' ' && subject[i] != '\t')
                inside.push_back(subject[i]);
        if (inside.find_first_not_of("0123456789") == std::string::npos) {
            identifiers.push_back(inside);
            found = true;
        }
        // From the character after this "[", so that brackets inside brackets are tried.
        position = open + 1;
    }
    return found;
}

bool ExtractSentMessageIds(const CMimeMessage& message, std::vector<std::string>& identifiers)
{
    return ExtractSentMessageIdsFromSubject(message.GetSubject(), identifiers);
}

bool IsSentMessageTo(const std::string& identifier, const std::string& address)
{
    return GetSentMessages().FindByRecipient(identifier, address);
}

bool IsSentMessageFrom(const std::string& identifier, const std::string& address)
{
    return GetSentMessages().FindBySender(identifier, address);
}

// An empty function brings back the system time. Now calls the clock while holding this same lock,
// so a clock must not call this function.
void SetSentMessagesClock(std::function<std::time_t()> clock)
{
    std::lock_guard<std::mutex> guard(g_clockLock);
    g_clock = std::move(clock);
}
