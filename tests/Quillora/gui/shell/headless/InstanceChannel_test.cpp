/*
 * Checks how a starting program asks the one already running, over a socket, to raise its window,
 * and when that counts as done. Each test starts a listener with a callback that stands for
 * raising the window, then connects from the same process or, in the last test, from a forked
 * child with another user id. The request succeeds only if the callback answers true within the
 * limit.
 */
#include "Quillora/gui/shell/InstanceChannel.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include "tests/Quillora/gui/shell/headless/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class InstanceChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = MakeTempFolder("instance-test");
    ASSERT_FALSE(folder_.empty());
    socket_ = GetInstanceSocketPath(folder_.string());
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string socket_;
};

TEST_F(InstanceChannelTest, ARequestIsAnsweredOnceTheWindowIsRaised) {
  CInstanceListener listener;
  // Atomic because the callback runs on another thread: this one is blocked in the request until
  // the answer comes.
  std::atomic<int> raised{0};
  ASSERT_TRUE(listener.Start(socket_, [&] {
    ++raised;
    return true;
  }));
  EXPECT_TRUE(ActivateRunningInstance(socket_));
  EXPECT_TRUE(ActivateRunningInstance(socket_));
  EXPECT_EQ(raised.load(), 2);
  EXPECT_EQ(listener.ActivationCount(), 2);
  listener.Stop();
  EXPECT_FALSE(fs::exists(socket_));
  EXPECT_FALSE(ActivateRunningInstance(socket_));  // nobody listens now
}

TEST_F(InstanceChannelTest, NoAnswerWithinTheLimitCountsAsNotRaised) {
  CInstanceListener listener;
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ASSERT_TRUE(listener.Start(socket_, [released] {
    // The future is captured by value, so the callback holds its own share of the state it waits
    // on.
    released.wait();  // a window that is still being made
    return true;
  }));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(ActivateRunningInstance(socket_, 300ms));
  // The elapsed time shows that the limit ran out; a refused connection would also give false, but
  // at once.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
  // Lets the callback return, so that it is no longer waiting when the listener is destroyed.
  release.set_value();
}

TEST_F(InstanceChannelTest, AWindowThatCannotBeRaisedGetsNoAnswer) {
  CInstanceListener listener;
  ASSERT_TRUE(listener.Start(socket_, [] { return false; }));
  EXPECT_FALSE(ActivateRunningInstance(socket_, 2s));
  // A callback that answers false is not counted as an activation.
  EXPECT_EQ(listener.ActivationCount(), 0);
}

TEST_F(InstanceChannelTest, ASocketLeftByADeadInstanceIsReplaced) {
  // Binding a socket to a path that exists fails, so Start has to clear this file away first.
  std::ofstream(socket_) << "left over";
  CInstanceListener listener;
  ASSERT_TRUE(listener.Start(socket_, [] { return true; }));
  EXPECT_TRUE(ActivateRunningInstance(socket_));
}

TEST_F(InstanceChannelTest, ATooLongFolderGetsASocketElsewhereOnePerFolder) {
  const std::string deep = "/" + std::string(150, 'd');
  const std::string path = GetInstanceSocketPath(deep);
  // A Linux socket address holds 108 bytes with the closing null. The folder has 151 characters
  // and "/instance.sock" adds 14, so the plain path of 165 would not fit.
  EXPECT_LT(path.size(), 108u);
  EXPECT_EQ(path, GetInstanceSocketPath(deep));
  EXPECT_NE(path, GetInstanceSocketPath(deep + "e"));
  EXPECT_EQ(GetInstanceSocketPath("/data"), "/data/instance.sock");
}

TEST_F(InstanceChannelTest, AnotherUserCannotRaiseTheWindow) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  // The socket in a folder anyone may enter, so only the credential check stands between.
  fs::permissions(folder_, fs::perms::all);
  CInstanceListener listener;
  std::atomic<int> raised{0};
  ASSERT_TRUE(listener.Start(socket_, [&] {
    ++raised;
    return true;
  }));
  ::chmod(socket_.c_str(), 0777);
  // Only the calling thread lives on in the child, so the listener goes on answering in the
  // parent, where the counters are read.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group goes first, because after giving up root the process may no longer change it. Exit
    // code 3 keeps a failed switch apart from 1, a refused request. _exit skips the clean-up that
    // belongs to the parent.
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
    ::_exit(ActivateRunningInstance(socket_, 2s) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(raised.load(), 0);
  EXPECT_EQ(listener.RefusedCount(), 1);
  EXPECT_TRUE(ActivateRunningInstance(socket_));  // its own user still can
}

}  // namespace
