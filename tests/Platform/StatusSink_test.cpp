// The status sink: nothing without a sink, order kept per poster across threads, the
// wake call, and no post reaching a sink once it has been replaced.
#include "Platform/StatusSink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

using Platform::PostStatus;
using Platform::QueuedStatusSink;
using Platform::RegisterStatusSink;
using Platform::StatusPost;

TEST(StatusSink, NothingIsPostedWithoutASink) {
  RegisterStatusSink(nullptr);
  EXPECT_FALSE(PostStatus(7, 0));
  QueuedStatusSink sink;
  RegisterStatusSink(&sink);
  EXPECT_TRUE(PostStatus(12, 41));
  // The registered sink is shared by the whole process, so a test here registers null before its
  // own sink goes out of scope.
  RegisterStatusSink(nullptr);
  EXPECT_FALSE(PostStatus(6, 0));
  // The posts refused before and after, 7 and 6, left no trace, and the second TakeAll shows that
  // the first emptied the queue.
  EXPECT_EQ(sink.TakeAll(), (std::vector<StatusPost>{{12, 41}}));
  EXPECT_TRUE(sink.TakeAll().empty());
}

TEST(StatusSink, PostsFromManyThreadsKeepEachPostersOrderAndWake) {
  std::atomic<int> wakes{0};
  QueuedStatusSink sink([&] { ++wakes; });
  RegisterStatusSink(&sink);
  constexpr int kThreads = 4;
  constexpr int kPosts = 2000;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([t] {
      for (int i = 0; i < kPosts; ++i) PostStatus(t, i);
    });
  }
  std::vector<StatusPost> taken;
  // Draining runs while the posters still post, so TakeAll and PostStatus overlap; the loop ends
  // at 4 * 2000 = 8000 posts.
  while (taken.size() < static_cast<size_t>(kThreads * kPosts)) {
    for (const StatusPost& post : sink.TakeAll()) taken.push_back(post);
    std::this_thread::yield();
  }
  for (std::thread& poster : posters) poster.join();
  RegisterStatusSink(nullptr);
  // next[t] is the value due from thread t. Threads may interleave freely: (0,0) (1,0) (0,1)
  // passes, while (0,1) ahead of (0,0) fails.
  std::vector<intptr_t> next(kThreads, 0);
  for (const StatusPost& post : taken) EXPECT_EQ(post.value, next[post.code]++);
  EXPECT_EQ(wakes.load(), kThreads * kPosts);
}

TEST(StatusSink, AReplacedSinkReceivesNothingMore) {
  std::atomic<bool> stop{false};
  auto first = std::make_unique<QueuedStatusSink>();
  RegisterStatusSink(first.get());
  std::thread poster([&] {
    while (!stop) PostStatus(1, 0);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  QueuedStatusSink second;
  RegisterStatusSink(&second);
  // Posts that arrived before the replacement may still be queued; they are discarded here so that
  // the next TakeAll shows only later arrivals.
  first->TakeAll();
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(first->TakeAll().empty());
  first.reset();  // safe: no post is in it any more
  bool reachedSecond = false;
  // Polls for at least ten seconds in all before giving up, so a poster thread that is scheduled
  // late does not fail the test.
  for (int i = 0; i < 10000 && !reachedSecond; ++i) {
    reachedSecond = !second.TakeAll().empty();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  poster.join();
  RegisterStatusSink(nullptr);
  EXPECT_TRUE(reachedSecond);
}

}  // namespace
