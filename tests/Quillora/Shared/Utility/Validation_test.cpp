#include "Quillora/Shared/Utility/Validation.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/VekException.h"

namespace {

class Cache : public IValidation {
 public:
  Cache() { RegisterValidation(this); }
  ~Cache() override { UnregisterValidation(this); }
  void Reload() override {
    ++reloads;
    if (onReload) onReload();
  }
  // A record operation: refused on a worker once the data changed under it.
  void Read() const { GuardValidation(); }
  int reloads = 0;
  std::function<void()> onReload;
};

// The worker thread of these tests; registered once, as the processing thread does.
class WorkerThread {
 public:
  template <class Fn>
  void Run(Fn fn) {
    std::thread([&] {
      RegisterWorkerThread();
      fn();
    }).join();
  }
};

TEST(Validation, InvalidateOnTheWorkerAnswersTrueAndLeavesTheFlag) {
  Cache guiCache;
  bool answer = false;
  WorkerThread().Run([&] { answer = guiCache.Invalidate(); });
  EXPECT_TRUE(answer);
  EXPECT_FALSE(guiCache.IsInvalid());
  EXPECT_FALSE(guiCache.Invalidate());
  EXPECT_TRUE(guiCache.IsInvalid());
}

TEST(Validation, AChangeOnTheGuiStopsTheWorkerUntilItRevalidates) {
  Platform::NamedMutex tableMutex("Quillora.Test.ValidationTables");
  WorkerThread worker;
  worker.Run([&] {
    Cache workerCache;
    std::string refusal;
    bool invalidatedSeen = false;
    std::thread gui([&] {
      Cache guiCache;
      InvalidateAll();
      guiCache.Read();  // the GUI carries on
      ValidateAll(tableMutex);  // not a worker: changes nothing
      EXPECT_TRUE(guiCache.IsInvalid());
    });
    gui.join();
    EXPECT_TRUE(workerCache.IsInvalid());
    try {
      workerCache.Read();
    } catch (const CVekException& e) {
      refusal = e.GetMessage();
    }
    EXPECT_EQ(refusal, "The database has been modified by another application.");
    invalidatedSeen = IsDatabaseInvalidated();
    EXPECT_TRUE(invalidatedSeen);
    ValidateAll(tableMutex);
    EXPECT_EQ(workerCache.reloads, 1);
    EXPECT_FALSE(workerCache.IsInvalid());
    EXPECT_FALSE(IsDatabaseInvalidated());
    workerCache.Read();
    // InvalidateAll on the worker itself changes nothing.
    InvalidateAll();
    EXPECT_FALSE(workerCache.IsInvalid());
  });
}

TEST(Validation, GuiObjectsAreNeitherReloadedByTheWorkerNorCountedForIt) {
  Platform::NamedMutex tableMutex("Quillora.Test.ValidationTables");
  Cache guiCache;
  InvalidateAll();
  WorkerThread().Run([&] {
    EXPECT_FALSE(IsDatabaseInvalidated());
    ValidateAll(tableMutex);
  });
  EXPECT_EQ(guiCache.reloads, 0);
  EXPECT_TRUE(guiCache.IsInvalid());
}

// An object that keeps no copy of its own (a table file) may serve both threads whichever
// made it: its flag stops the worker, and the worker's next validation clears it, while
// the GUI's own in-memory copy stays the GUI's.
class SharedTable : public Cache {
 public:
  bool IsThreadBound() const override { return false; }
};

TEST(Validation, AnObjectBoundToNoThreadIsValidatedByTheWorkerWhoeverMadeIt) {
  Platform::NamedMutex tableMutex("Quillora.Test.ValidationTables");
  SharedTable shared;  // made on the GUI thread
  Cache guiCache;
  InvalidateAll();
  WorkerThread().Run([&] {
    EXPECT_TRUE(IsDatabaseInvalidated());
    EXPECT_THROW(shared.Read(), CVekException);
    ValidateAll(tableMutex);
    EXPECT_FALSE(IsDatabaseInvalidated());
    shared.Read();
  });
  EXPECT_EQ(shared.reloads, 1);
  EXPECT_FALSE(shared.IsInvalid());
  EXPECT_EQ(guiCache.reloads, 0);
  EXPECT_TRUE(guiCache.IsInvalid());
}

TEST(Validation, ReloadMayOpenAndCloseOtherObjectsDuringTheWalk) {
  Platform::NamedMutex tableMutex("Quillora.Test.ValidationTables");
  WorkerThread().Run([&] {
    auto first = std::make_unique<Cache>();
    auto doomed = std::make_unique<Cache>();
    std::unique_ptr<Cache> opened;
    Cache last;
    first->onReload = [&] {
      doomed.reset();                       // a table closed by the reload
      opened = std::make_unique<Cache>();   // and one opened
    };
    std::thread([] { InvalidateAll(); }).join();
    ValidateAll(tableMutex);
    EXPECT_EQ(first->reloads, 1);
    EXPECT_EQ(last.reloads, 1);
    EXPECT_FALSE(last.IsInvalid());
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->reloads, 0);
    // The list is whole again: every remaining object is reached by the next walk.
    std::thread([] { InvalidateAll(); }).join();
    EXPECT_TRUE(opened->IsInvalid());
    EXPECT_TRUE(last.IsInvalid());
  });
}

TEST(Validation, RegisteringTwiceListsOnce) {
  Platform::NamedMutex tableMutex("Quillora.Test.ValidationTables");
  WorkerThread().Run([&] {
    Cache cache;
    RegisterValidation(&cache);
    std::thread([] { InvalidateAll(); }).join();
    ValidateAll(tableMutex);
    EXPECT_EQ(cache.reloads, 1);  // once, not once per registration
    Cache never;
    UnregisterValidation(&never);
    UnregisterValidation(&never);
  });
}

// Objects destroyed late at exit, after the registry's list is gone: taking one out is
// harmless, every other use is the internal error of its own line.
Cache* g_lateObject = nullptr;
Platform::NamedMutex* g_lateMutex = nullptr;

void UseTheClosedRegistry() {
  std::string lines;
  auto line = [&](const std::function<void()>& use) {
    try {
      use();
      lines += "none;";
    } catch (const CVekException& e) {
      lines += e.GetMessage().substr(0, e.GetMessage().find(' ')) + ";";
    }
  };
  line([] { UnregisterValidation(g_lateObject); });
  line([] { RegisterValidation(g_lateObject); });
  line([] { InvalidateAll(); });
  line([] { ValidateAll(*g_lateMutex); });
  line([] { IsDatabaseInvalidated(); });
  std::fprintf(stderr, "closed: %s\n", lines.c_str());
}

TEST(ValidationDeathTest, AfterTheRegistryClosesAtExitOnlyUnregisteringIsAllowed) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the registry is not made yet
  EXPECT_EXIT(
      {
        // Registered before the registry exists, so it runs after the registry has closed.
        std::atexit(UseTheClosedRegistry);
        g_lateMutex = new Platform::NamedMutex("Quillora.Test.ValidationTables");
        g_lateObject = new Cache;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0),
      "closed: none;validation\\(36\\);validation\\(67\\);validation\\(80\\);validation\\(99\\);");
}

}  // namespace
