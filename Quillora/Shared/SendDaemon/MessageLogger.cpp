// The installed send-daemon logger and the one lock around every log call.
#include "Quillora/Shared/SendDaemon/MessageLogger.h"

#include <mutex>

#include "Quillora/Shared/Utility/LastError.h"

namespace SendDaemon {
namespace {

// The line that the invalid-kind error has always named.
constexpr int kInvalidKindLine = 46;

struct Sink {
  // Recursive: a logger that itself logs through WriteLog must not deadlock.
  std::recursive_mutex lock;
  CMessageLogger* instance = nullptr;
};

Sink& TheSink() {
  static Sink* sink = new Sink;  // never freed: sender threads may log during exit
  return *sink;
}

// Deletes the installed logger when the program ends; a line logged after that goes to
// a fresh discarding logger.
struct InstanceReleaser {
  ~InstanceReleaser() {
    Sink& sink = TheSink();
    std::lock_guard<std::recursive_mutex> guard(sink.lock);
    delete sink.instance;
    sink.instance = nullptr;
  }
} g_releaser;

CMessageLogger* InstanceLocked(Sink& sink) {
  if (sink.instance == nullptr) sink.instance = new CMessageLogger;
  return sink.instance;
}

}  // namespace

CMessageLogger* CMessageLogger::GetInstance() {
  Sink& sink = TheSink();
  std::lock_guard<std::recursive_mutex> guard(sink.lock);
  return InstanceLocked(sink);
}

void CMessageLogger::SetInstance(CMessageLogger* logger) {
  Sink& sink = TheSink();
  std::lock_guard<std::recursive_mutex> guard(sink.lock);
  if (sink.instance != logger) delete sink.instance;
  sink.instance = logger;
}

bool WriteLog(int kind, const std::string& text) {
  Sink& sink = TheSink();
  std::lock_guard<std::recursive_mutex> guard(sink.lock);
  CMessageLogger* logger = InstanceLocked(sink);
  switch (kind) {
    case LOGKIND_INFO: logger->LogInfo(text); return true;
    case LOGKIND_VERBOSE: logger->LogVerbose(text); return true;
    case LOGKIND_ERROR: logger->LogError(text); return true;
    case LOGKIND_WARNING: logger->LogWarning(text); return true;
    case LOGKIND_DEBUG: logger->LogDebug(text); return true;
    default:
      SetLastErrorToInvalidArguments("MessageLogger", kInvalidKindLine);
      return false;
  }
}

}  // namespace SendDaemon
