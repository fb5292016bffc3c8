// What a CQueueWatch hears of the queueing on its thread: every folder written into, also
// one whose write failed, and every file placed; nothing of other threads, and nothing in
// an inner watch.
#include "Quillora/engine/outgoing/QueueFolders.h"

#include <thread>

#include "OutgoingTestSupport.h"

namespace outgoing_test {
namespace {

using QueueWatchTest = OutgoingTest;

TEST_F(QueueWatchTest, AWatchHearsOfEachFolderItsThreadQueuesInto) {
  const CMessage message = PlainMessage("Subject: Queued\n", "Text.\n");
  const std::string first = queue_ + "/first";
  const std::string second = queue_ + "/second";
  const std::string elsewhere = queue_ + "/elsewhere";
  const std::string broken = queue_ + "/file";  // a file where the folder should be
  std::filesystem::create_directories(queue_);
  std::ofstream(broken) << "not a folder";

  CQueueWatch watch;
  QueueMessage(message, first);
  {
    CQueueWatch inner;
    QueueMessage(message, second);
    EXPECT_FALSE(inner.Saw(second));
  }
  std::thread([&] { QueueMessage(message, elsewhere); }).join();
  EXPECT_ANY_THROW(QueueMessage(message, broken));

  EXPECT_TRUE(watch.Saw(first));
  EXPECT_TRUE(watch.Saw(second));
  EXPECT_TRUE(watch.Saw(broken));
  EXPECT_FALSE(watch.Saw(elsewhere));
  EXPECT_FALSE(watch.Saw(queue_));
  EXPECT_EQ(Queued(first).size(), 1u);
  EXPECT_EQ(Queued(elsewhere).size(), 1u);
  std::vector<std::filesystem::path> placed(watch.Files().begin(), watch.Files().end());
  std::vector<std::filesystem::path> expected = Queued(first);
  for (const auto& file : Queued(second)) expected.push_back(file);
  EXPECT_EQ(placed, expected);
}

}  // namespace
}  // namespace outgoing_test
