// Sending limits, their archive file and the send logs.
#include "Quillora/Shared/SendDaemon/DispatchChecker.h"

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/binary_iarchive.hpp>
#include <boost/archive/binary_oarchive.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/store/StoreFiles.h"
#include "Quillora/store/TypedTable.h"

namespace SendDaemon {
namespace {

// Limits how many messages go through a server within a period, by counting the records of a log
// kept per server. SetFolder names the folder and forgets the limits, Load then reads them, and
// Save must follow changes that are to last. CheckAndRecord both asks and counts, so it should be
// called once per message. One recursive mutex guards the limits and the folder, which lets the
// locked methods call each other.
constexpr const char* kUnit = "DispatchChecker";
constexpr int kPeriodNameLine = 216;
constexpr int kPeriodHoursLine = 241;
// Marks a month in a check's period and is not its length: 30 days would be 720 hours.
constexpr int32_t kMonthCode = 5040;
constexpr int64_t kPurgeSeconds = 30 * 86400;
constexpr int kTimeColumn = 1;

struct Period {
  int32_t hours;
  const char* name;
};
constexpr Period kPeriods[] = {{1, "hour"}, {24, "day"}, {168, "week"}, {kMonthCode, "month"}};

const CSTableColumnDef kSendLogColumns[] = {
    {kColumnText, 40, 0x1800, ""},
    {0, 0, 0, nullptr},
};

// One message sent through a limited server.
class CSendLogRecord : public CSSRecord {
 public:
  using CSSRecord::CSSRecord;
  static const CSTableColumnDef* GetColumns() { return kSendLogColumns; }
  void Reset() { SetString(kTimeColumn, "0"); }
  int64_t GetTime() { return std::strtoll(GetString(kTimeColumn).c_str(), nullptr, 10); }
  void SetTime(int64_t time) { SetString(kTimeColumn, std::to_string(time)); }
};

using CSendLog = CSSArray<CSendLogRecord>;

// Binary search over the time-ordered log: index of the earliest record at or after start.
int LowerBound(CSendLog& log, int count, int64_t start) {
  // Needs records in ascending time. With times 100, 200, 200, 300 and start 200, high falls to 2,
  // then 1, low rises to 1, and 1 is returned. When every record is older, or the log is empty,
  // the result is count.
  int low = 0;
  int high = count;
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (log.GetAt(middle).GetTime() < start)
      low = middle + 1;
    else
      high = middle;
  }
  return low;
}

// The span a limit counts: its period, except that a month is the 30 days that the
// purge keeps (a 5040-hour window could never be filled).
int64_t WindowSeconds(int32_t period) {
  // A day gives 24 * 3600 = 86400 seconds, a month 30 * 86400 = 2592000.
  return period == kMonthCode ? kPurgeSeconds : static_cast<int64_t>(period) * 3600;
}

bool SameServer(const std::string& a, const std::string& b) { return ::strcasecmp(a.c_str(), b.c_str()) == 0; }

template <class Fn>
void RethrowAsVekException(Fn&& fn) {
  // A CException passes unchanged; other standard exceptions, such as those of the Boost archive,
  // are turned into a Vek exception with the same text and code 0.
  try {
    fn();
  } catch (const CException&) {
    throw;
  } catch (const std::exception& e) {
    ThrowVekException(e.what(), 0);
  }
}

}  // namespace

// Only the exact values of kPeriods have a name: 24 gives "day", while 48 raises the
// invalid-arguments error.
std::string PeriodName(int32_t hours) {
  for (const Period& period : kPeriods)
    if (period.hours == hours) return period.name;
  ThrowInvalidArgumentsError(kUnit, kPeriodNameLine);
}

int32_t PeriodHours(const std::string& name) {
  for (const Period& period : kPeriods)
    if (name == period.name) return period.hours;
  ThrowInvalidArgumentsError(kUnit, kPeriodHoursLine);
}

std::vector<std::string> PeriodNames() {
  std::vector<std::string> names;
  for (const Period& period : kPeriods) names.emplace_back(period.name);
  return names;
}

CDispatchChecker::CDispatchChecker(const CDispatchChecker& other) {
  // Only the source needs locking, since no other thread can know the new object yet. The mutex
  // itself is not copied.
  std::lock_guard<std::recursive_mutex> guard(other.m_lock);
  m_checks = other.m_checks;
  m_folder = other.m_folder;
}

CDispatchChecker& CDispatchChecker::operator=(const CDispatchChecker& other) {
  if (this == &other) return *this;
  // Both mutexes are taken together, so two threads assigning a = b and b = a cannot deadlock.
  std::scoped_lock guard(m_lock, other.m_lock);
  m_checks = other.m_checks;
  m_folder = other.m_folder;
  return *this;
}

bool CDispatchChecker::SetFolder(const std::string& folder) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_checks.clear();
  m_folder = folder;
  TryCreateFolderTree(folder);
  // The answer depends on the folder being there, whether it was just made or existed before.
  return IsDirectory(folder);
}

std::string CDispatchChecker::GetFolder() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_folder;
}

void CDispatchChecker::Load() {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::vector<CDispatchCheck> loaded;
  try {
    std::ifstream in(ToSystemPath(JoinPath(m_folder, "checker.cfg")), std::ios::binary);
    // If the file could not be opened, setting this mask throws at once, which leads to the
    // handler below.
    in.exceptions(std::ios::failbit | std::ios::badbit);
    boost::archive::binary_iarchive archive(in);
    archive >> *this;
    return;
  } catch (...) {
    // A missing or damaged file means that no limit applies.
  }
  // Reached only after a failure; it drops any limits that a broken archive had already filled in.
  m_checks.clear();
}

// The archive is made in memory and replaces the file through a temporary file and a
// rename: a crash or a full disk while saving leaves the old limits, never a damaged file
// (which Load would read as "no limits").
void CDispatchChecker::Save() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  std::ostringstream bytes(std::ios::binary);
  // The archive is destroyed when the lambda ends, so its output is complete before the bytes are
  // taken.
  RethrowAsVekException([&] {
    boost::archive::binary_oarchive archive(bytes);
    archive << *this;
  });
  const std::string archived = bytes.str();
  const std::string path = ToSystemPath(JoinPath(m_folder, "checker.cfg"));
  if (!StoreFiles::ReplaceFileContents(path, archived.data(), archived.size()))
    ThrowVekException("The sending limits could not be saved to \"" + path + "\".", GetLastPlatformError());
}

int CDispatchChecker::GetCount() const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return static_cast<int>(m_checks.size());
}

CDispatchCheck CDispatchChecker::GetAt(int index) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // An index out of range throws std::out_of_range; a negative one becomes a huge size_t and does
  // the same.
  return m_checks.at(static_cast<size_t>(index));
}

void CDispatchChecker::SetAt(int index, const CDispatchCheck& check) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_checks.at(static_cast<size_t>(index)) = check;
}

void CDispatchChecker::RemoveAt(int index) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Unlike at(), erase does not check the index, which must lie between 0 and GetCount() - 1.
  m_checks.erase(m_checks.begin() + index);
}

void CDispatchChecker::Add(const CDispatchCheck& check) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_checks.push_back(check);
}

bool CDispatchChecker::HasChecksFor(const std::string& server) const {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (const CDispatchCheck& check : m_checks)
    if (SameServer(check.server, server)) return true;
  return false;
}

std::string CDispatchChecker::GetSendLogPath(const std::string& server) const {
  // "Smtp/A" becomes "smtp_a.log". Lower case gives the spellings that SameServer holds equal one
  // common log, and without slashes the name stays a single file in the folder.
  std::string name = server;
  for (char& c : name) {
    if (c == '/' || c == '\\') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return JoinPath(m_folder, name + ".log");
}

// Every limit of the server must have room before the send is recorded. A refused send leaves no
// record and so uses up nothing; a server without limits gets no log.
bool CDispatchChecker::CheckAndRecord(const std::string& server, int64_t now) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!HasChecksFor(server)) return true;
  CSendLog log(GetSendLogPath(server), false);
  // Held from the count to the new record, so that no other holder of this mutex can add a record
  // in between and take the last free place.
  Platform::NamedMutexLock tableLock(log.GetMutex());
  const int count = log.GetCount();
  for (const CDispatchCheck& check : m_checks) {
    if (!SameServer(check.server, server)) continue;
    // A limit of zero or less blocks the server altogether.
    if (check.limit <= 0) return false;
    // With 50 records and a limit of 10, first = 40 leaves 10 in the window and refuses; first =
    // 41 leaves 9 and allows one more.
    const int first = LowerBound(log, count, now - WindowSeconds(check.period));
    if (count - first >= check.limit) return false;
  }
  log.GetAt(log.Add()).SetTime(now);
  // About one recorded send in a hundred also purges, which bounds the log's growth without the
  // cost on each message.
  if (std::rand() % 100 == 0) PurgeSendLog(server, now);
  return true;
}

void CDispatchChecker::PurgeSendLog(const std::string& server, int64_t now) {
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  CSendLog log(GetSendLogPath(server), false);
  Platform::NamedMutexLock tableLock(log.GetMutex());
  // Records 0 to old - 1 are past the 30 days; one exactly on the boundary stays. The longest
  // window of kPeriods is those same 30 days, so the purge takes nothing that these limits still
  // count.
  const int old = LowerBound(log, log.GetCount(), now - kPurgeSeconds);
  if (old == 0) return;
  for (int record = 0; record < old; ++record) log.GetAt(record).Delete();
  log.Pack();
}

}  // namespace SendDaemon
