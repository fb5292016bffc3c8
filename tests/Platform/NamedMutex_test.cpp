// Named mutexes: recursion across handles, exclusion of other threads, time-outs, and the
// instance mutex refusing a second process.
#include "Platform/NamedMutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "Platform/PlatformError.h"

namespace {

using namespace std::chrono_literals;

constexpr const char* kProbeVariable = "QUILLORA_INSTANCE_PROBE_FOLDER";
constexpr const char* kInstanceName = Platform::kInstanceMutexName;

// When this program is started as the second process of the instance test, it only tries
// the instance mutex and reports through its exit code, before any test runs.
const bool kProbeRan = [] {
  const char* folder = std::getenv(kProbeVariable);
  if (folder == nullptr) return false;
  const auto result = Platform::TakeInstanceMutex(kInstanceName, folder);
  std::_Exit(result == Platform::InstanceMutexResult::HeldByAnotherProcess ? 42
             : result == Platform::InstanceMutexResult::Taken              ? 0
                                                                           : 1);
}();

TEST(NamedMutex, OneThreadLocksThroughTwoHandlesAndExcludesAnother) {
  Platform::NamedMutex table("Test.Recursive");
  Platform::NamedMutex cursor("Test.Recursive");
  ASSERT_TRUE(table.Lock());
  ASSERT_TRUE(cursor.Lock());  // the owner takes it again through its second handle
  EXPECT_TRUE(cursor.IsOwnedByCurrentThread());

  std::atomic<bool> otherGotIt{false};
  std::thread other([&] {
    Platform::NamedMutex mine("Test.Recursive");
    EXPECT_FALSE(mine.Lock(50ms));
    EXPECT_EQ(Platform::GetLastPlatformError(), Platform::kErrorWaitTimeout);
    mine.Lock();  // waits until both levels are given back
    otherGotIt = true;
    mine.Unlock();
  });
  std::this_thread::sleep_for(100ms);
  EXPECT_TRUE(cursor.Unlock());
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(otherGotIt) << "one level is still held through the table's handle";
  EXPECT_TRUE(table.Unlock());
  other.join();
  EXPECT_TRUE(otherGotIt);
}

TEST(NamedMutex, UnlockWithoutLockChangesNothingAndHandlesReleaseOnDestruction) {
  Platform::NamedMutex a("Test.Release");
  EXPECT_FALSE(a.Unlock());
  {
    Platform::NamedMutex forgotten("Test.Release");
    forgotten.Lock();
    forgotten.Lock();
    // a handle going away on an error path gives back what it took
  }
  std::thread other([] {
    Platform::NamedMutex mine("Test.Release");
    EXPECT_TRUE(mine.Lock(1s));
    mine.Unlock();
  });
  other.join();
}

TEST(NamedMutex, ScopedLockReleasesAndNamesAreDistinct) {
  Platform::NamedMutex first("Test.Scoped");
  {
    Platform::NamedMutexLock lock(first);
    EXPECT_TRUE(lock.IsLocked());
    std::thread other([] {
      Platform::NamedMutex same("Test.Scoped");
      EXPECT_FALSE(same.Lock(20ms));
      Platform::NamedMutex different("Test.Scoped.Other");
      EXPECT_TRUE(different.Lock(20ms));
      different.Unlock();
    });
    other.join();
  }
  std::thread after([] {
    Platform::NamedMutex same("Test.Scoped");
    Platform::NamedMutexLock lock(same, false);
    EXPECT_TRUE(lock.Lock(1s));
  });
  after.join();
}

TEST(NamedMutex, ManyThreadsNeverOverlap) {
  int inside = 0;
  int maxInside = 0;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      Platform::NamedMutex m("Test.Counter");
      for (int i = 0; i < 2000; ++i) {
        Platform::NamedMutexLock outer(m);
        Platform::NamedMutexLock inner(m);
        maxInside = std::max(maxInside, ++inside);
        ++counter;
        --inside;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(counter, 8 * 2000);
  EXPECT_EQ(maxInside, 1);
}

TEST(InstanceMutex, SecondProcessIsRefusedWhileTheFirstHoldsIt) {
  ASSERT_FALSE(kProbeRan);
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("quillora-instance-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  // Removed on every way out of the test, a failed assertion included.
  struct RemoveOnExit {
    std::filesystem::path path;
    ~RemoveOnExit() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeOnExit{folder};

  auto runProbe = [&] {
    const pid_t child = fork();
    if (child == 0) {
      setenv(kProbeVariable, folder.c_str(), 1);
      execl("/proc/self/exe", "instance-probe", static_cast<char*>(nullptr));
      _exit(2);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  EXPECT_EQ(runProbe(), 0) << "nobody holds it yet";
  ASSERT_EQ(Platform::TakeInstanceMutex(kInstanceName, folder.string()),
            Platform::InstanceMutexResult::Taken);
  EXPECT_EQ(Platform::TakeInstanceMutex(kInstanceName, folder.string()),
            Platform::InstanceMutexResult::Taken)
      << "asking again in the holding process keeps the one lock";
  EXPECT_EQ(runProbe(), 42);
  // Reading the lock file in the holding process (as a backup of the data folder does)
  // and closing it again must not give the lock away.
  { std::ifstream reader(folder / (std::string(kInstanceName) + ".lock")); }
  EXPECT_EQ(runProbe(), 42) << "the lock survives another descriptor of its file closing";
}

}  // namespace
