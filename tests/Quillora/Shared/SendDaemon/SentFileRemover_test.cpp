/*
 * Hands real files to one remover and counts what is left on disk, first with no call that waits,
 * then after WaitUntilDone, which runs twice on the same object, so the remover has to stay usable
 * after the first.
 */
#include "Quillora/Shared/SendDaemon/SentFileRemover.h"

#include <thread>

#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using RemoverTest = test_home::FolderPerTest;

std::vector<fs::path> MakeFiles(const fs::path& folder, const std::string& prefix, int count) {
  std::vector<fs::path> files;
  for (int i = 0; i < count; ++i) {
    files.push_back(folder / (prefix + std::to_string(i) + ".eml.sent"));
    WriteAll(files.back(), "delivered");
  }
  return files;
}

size_t Left(const std::vector<fs::path>& files) {
  size_t left = 0;
  for (const auto& file : files) left += fs::exists(file) ? 1 : 0;
  return left;
}

TEST_F(RemoverTest, FewFilesGoSoonWithoutAskingAndWaitUntilDoneTakesEveryOne) {
  CSentFileRemover remover;
  // Fewer than a batch: deleted a short while after they were handed over.
  const auto few = MakeFiles(base_, "few", 3);
  for (const auto& file : few) remover.Remove(file.string());
  // Gives up after 20000 sleeps of 1 ms, at least 20 s, and ends as soon as no file remains.
  for (int i = 0; i < 20000 && Left(few) > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(Left(few), 0u);

  // Any number, from several threads: gone when WaitUntilDone returns.
  const auto many = MakeFiles(base_, "many", 61);
  // This thread hands over indexes 1 to 59, 30 files, while the test's own thread hands over the
  // 31 even ones.
  std::thread other([&] {
    for (size_t i = 1; i < many.size(); i += 2) remover.Remove(many[i].string());
  });
  for (size_t i = 0; i < many.size(); i += 2) remover.Remove(many[i].string());
  other.join();
  remover.WaitUntilDone();
  EXPECT_EQ(Left(many), 0u);

  const auto one = MakeFiles(base_, "one", 1);
  remover.Remove(one[0].string());
  remover.WaitUntilDone();
  EXPECT_EQ(Left(one), 0u);
}

}  // namespace
