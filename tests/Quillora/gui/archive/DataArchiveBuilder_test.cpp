// The drivers of backup and restore: the server stopped and restarted around the work,
// the data closed while the worker runs, the calling thread pumping meanwhile.
#include "Quillora/gui/archive/DataArchiveBuilder.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/archive/DataArchive.h"
#include "tests/Quillora/gui/archive/ArchiveTestSupport.h"

using namespace archive_test;

namespace {

// Records what the driver asks of its window, and what was true at the moment.
class CRecordingView : public IDataArchiveView {
 public:
  explicit CRecordingView(fs::path archive) : m_archive(std::move(archive)) {}
  void ShowProgress(const std::string& text) override { calls.push_back("show " + text); }
  void HideProgress() override { calls.push_back("hide"); }
  void FailProgress() override { calls.push_back("fail"); }
  void CloseData() override {
    calls.push_back(std::string("close: server ") + (IsProcessingEnabled() != 0 ? "running" : "stopped") +
                    (fs::exists(m_archive) ? ", archive there" : ", no archive"));
  }
  void ReopenData(bool succeeded) override {
    calls.push_back(std::string("reopen: server ") + (IsProcessingEnabled() != 0 ? "running" : "stopped") +
                    (fs::exists(m_archive) ? ", archive there" : ", no archive") +
                    (succeeded ? ", succeeded" : ", failed"));
  }
  std::vector<std::string> calls;

 private:
  fs::path m_archive;
};

TEST(DataArchiveBuilder, BackupStopsARunningServerAndStartsItAgain) {
  CScratch scratch;
  WriteFile(scratch.Data() / "Quillora.ini", "settings");
  const fs::path archive = scratch.Root() / "backup.zip";
  CMainLoop server;
  server.Resume();
  CRecordingView view(archive);

  EXPECT_TRUE(CDataArchiveBackupBuilder().Build(scratch.Data().string(), archive.string(), server, view));

  const std::vector<std::string> expected = {
      "show Stopping the server", "hide", "show Compressing files", "close: server stopped, no archive",
      "reopen: server stopped, archive there, succeeded", "hide", "show Restarting the server", "hide"};
  EXPECT_EQ(view.calls, expected);
  EXPECT_TRUE(server.IsEnabled());
}

TEST(DataArchiveBuilder, RestoreLeavesAStoppedServerStoppedAlsoAfterAFailure) {
  CScratch scratch;
  WriteFile(scratch.Data() / "Quillora.ini", "settings");
  const fs::path archive = scratch.Root() / "not-a-zip.zip";
  WriteFile(archive, "text");
  CMainLoop server;
  server.StopAndWait();
  CRecordingView view(archive);

  CDataArchiveRestoreBuilder builder;
  EXPECT_FALSE(builder.Build(archive.string(), scratch.Data().string(), server, view));

  const std::vector<std::string> expected = {"show Decompressing files", "close: server stopped, archive there",
                                             "reopen: server stopped, archive there, failed", "fail"};
  EXPECT_EQ(view.calls, expected);
  EXPECT_FALSE(server.IsEnabled());
  // The worker's reason reaches the caller's thread.
  EXPECT_FALSE(builder.GetFailureText().empty());
  EXPECT_EQ(ReadFile(scratch.Data() / "Quillora.ini"), "settings");
}

// The archive is a pipe that the pump alone fills: the worker cannot finish unless the
// calling thread pumps while it works.
TEST(DataArchiveBuilder, TheCallingThreadPumpsWhileTheWorkerWorks) {
  CScratch scratch;
  const fs::path pipe = scratch.Root() / "pipe.zip";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  int pumps = 0;
  bool fed = false;
  SetWaitPump([&] {
    ++pumps;
    if (!fed) {
      // Opening for writing succeeds once the worker has opened the pipe for reading.
      const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) {
        const char text[] = "not an archive";
        EXPECT_GT(::write(fd, text, sizeof text), 0);
        ::close(fd);
        fed = true;
      }
    }
    return false;
  });
  CMainLoop server;
  server.StopAndWait();
  CRecordingView view(pipe);

  EXPECT_FALSE(CDataArchiveRestoreBuilder().Build(pipe.string(), scratch.Data().string(), server, view));
  SetWaitPump({});

  EXPECT_TRUE(fed);
  EXPECT_GT(pumps, 0);
}

// A server that cannot be stopped: the user sees why, and the work goes on.
class CStubbornServer : public IMainLoop {
 public:
  explicit CStubbornServer(std::string message) : m_message(std::move(message)) {}
  void StopAndWait() override { throw CVekException(m_message); }
  void Resume() override { ++resumed; }
  bool IsEnabled() override { return true; }
  int resumed = 0;

 private:
  std::string m_message;
};

TEST(DataArchiveBuilder, AFailedStopIsShownAndTheBackupGoesOn) {
  struct Case {
    std::string message;
    std::string shown;  // the start of the box's text
  };
  const std::vector<Case> cases = {{"The worker does not answer.", "The worker does not answer."},
                                   {"", "DataArchiveDialog(210) : "}};
  for (const Case& c : cases) {
    CScratch scratch;
    WriteFile(scratch.Data() / "Quillora.ini", "settings");
    const fs::path archive = scratch.Root() / "backup.zip";
    std::vector<std::string> boxes;
    Platform::SetMessageBoxLogSink([&](const Platform::MessageBoxRequest& box) { boxes.push_back(box.text); });
    CStubbornServer server(c.message);
    CRecordingView view(archive);

    EXPECT_TRUE(CDataArchiveBackupBuilder().Build(scratch.Data().string(), archive.string(), server, view));
    Platform::SetMessageBoxLogSink({});

    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].rfind(c.shown, 0), 0u) << boxes[0];
    EXPECT_EQ(server.resumed, 1);
    EXPECT_TRUE(fs::exists(archive));
  }
}

}  // namespace
