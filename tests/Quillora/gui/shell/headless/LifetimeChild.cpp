// A program that runs the shell's start-up and shut-down with stand-ins for the windows,
// and reports on standard output what each duty left behind, one fact a line. The test
// starts it with fresh XDG folders; it waits for a line on standard input before it
// shuts down, so the test can look at the running program from outside. With
// LIFETIME_DIAL set it dials the link of its settings before that.
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>

#include "Platform/StatusSink.h"
#include "Platform/ThreadLauncher.h"
#include "Platform/ThreadPriority.h"
#include "Quillora/Shared/SendDaemon/MessageLogger.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/dialup/DialUp.h"
#include "Quillora/gui/shell/ProgramLifetime.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/store/DataFieldValues.h"

namespace {

void Say(const std::string& line) {
  std::cout << line << std::endl;
}

// Keeps every post and lets the main thread wait for a code.
class Sink : public Platform::IStatusSink {
 public:
  void Post(const Platform::StatusPost& post) noexcept override {
    {
      std::lock_guard<std::mutex> guard(m_lock);
      m_seen[post.code] = true;
    }
    m_changed.notify_all();
  }
  bool WaitFor(int code) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, std::chrono::seconds(60), [&] { return m_seen[code]; });
  }
  bool Seen(int code) {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_seen[code];
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_seen[16] = {};
};

int ThreadNice() { return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid))); }

// From a thread that lowered itself and may not raise its priority again (as the worker),
// the nice value of a thread that the launcher starts.
int NiceOfLaunchedThread() {
  int nice = -100;
  std::thread([&] {
    Platform::SetCurrentThreadIdlePriority();
    // Without CAP_SYS_NICE this thread, and a launcher made from it, stay lowered.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) == 0) {
      data[0].effective &= ~(1u << CAP_SYS_NICE);
      data[0].permitted &= ~(1u << CAP_SYS_NICE);
      (void)::syscall(SYS_capset, &header, data);
    }
    Platform::StartLauncherThread([&] { nice = ThreadNice(); }).join();
  }).join();
  return nice;
}

}  // namespace

int main() {
  Sink sink;
  std::atomic<bool> woken{false};
  ProgramParts parts;
  // LIFETIME_REPAIR_UNANSWERED: the repair question ends without an answer.
  parts.repairDatabases = [] {
    Say("repair");
    return std::getenv("LIFETIME_REPAIR_UNANSWERED") == nullptr;
  };
  parts.createMainWindow = [&]() -> Platform::IStatusSink* {
    Say("window");
    return &sink;
  };
  parts.logLinesQueued = [&] { woken = true; };
  parts.activate = [] {
    Say("activated");
    return true;
  };
  parts.firstStart = [] {
    Say("first-start");
    return true;
  };
  parts.closeWindows = [] { Say("windows-closed"); };

  try {
    if (StartProgram(parts) == StartOutcome::OtherInstanceActivated) {
      Say("raised-other");
      return 0;
    }
  } catch (const CException& e) {
    Say("failed: " + e.GetErrorMessage());
    return 2;
  }
  Say("started");
  Say("launcher-nice " + std::to_string(NiceOfLaunchedThread()));

  SetDataField("Original-Subject", "Spring offer", false);
  Say("entry-field " + ExpandEntryFields("[$(Original-Subject)]", [](std::string_view v) { return std::string(v); }));

  SendDaemon::WriteLog(SendDaemon::LOGKIND_INFO, "sender log line reaches the event log");
  WriteEventLog(LOG_INFO, "a line for the window");
  for (int i = 0; i < 6000 && !woken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (woken) Say("log-receiver-woken");
  if (sink.WaitFor(9)) Say("status-inactive");

  // With a dial-up link up, the shut-down hangs it up when [Connection] HangUp says so.
  if (std::getenv("LIFETIME_DIAL") != nullptr) {
    try {
      DialUpIfNeeded();
      Say("dialled");
    } catch (const CException& e) {
      Say("dial failed: " + e.GetErrorMessage());
    }
  }

  Say("ready");
  std::string line;
  std::getline(std::cin, line);

  EndProgram(parts);
  if (sink.Seen(10)) Say("status-stopped");
  Say("ended");
  return 0;
}
