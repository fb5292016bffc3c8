// Stopping the server, closing the data and pumping events around the archive work.
#include "Quillora/gui/archive/DataArchiveBuilder.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/gui/archive/DataArchive.h"

namespace {

// Stops the server; a failure is the user's to see, and the archive work goes on.
void StopServer(IMainLoop& server) {
  try {
    server.StopAndWait();
  } catch (const CException& e) {
    const std::string text = e.GetErrorMessage();
    AppMessageBox(text.empty() ? InternalErrorText("DataArchiveDialog", 210) : text, Platform::MB_OK | Platform::MB_ICONERROR);
  } catch (...) {
    AppMessageBox(InternalErrorText("DataArchiveDialog", 219), Platform::MB_OK | Platform::MB_ICONERROR);
  }
}

}  // namespace

bool CDataArchiveBuilder::Run(Work work, const std::string& first, const std::string& second, const char* progress,
                              IMainLoop& server, IDataArchiveView& view) {
  m_failure.clear();
  const bool wasRunning = server.IsEnabled();
  if (wasRunning) {
    view.ShowProgress("Stopping the server");
    StopServer(server);
    view.HideProgress();
  }
  view.ShowProgress(progress);
  view.CloseData();

  // The worker writes result and failure before it sets done; the release/acquire pair
  // makes them visible to this thread once it sees done.
  std::atomic<bool> done{false};
  bool result = false;
  std::string failure;
  std::thread worker([&] {
    result = work(first, second);
    if (!result) failure = GetLastErrorText();
    done.store(true, std::memory_order_release);
  });
  while (!done.load(std::memory_order_acquire)) {
    PumpWaitMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  worker.join();  // returns at once: the work is over
  m_failure = failure;

  view.ReopenData(result);
  if (result)
    view.HideProgress();
  else
    view.FailProgress();
  if (wasRunning) {
    view.ShowProgress("Restarting the server");
    server.Resume();
    view.HideProgress();
  }
  return result;
}

bool CDataArchiveBackupBuilder::Build(const std::string& dataFolder, const std::string& archivePath,
                                      IMainLoop& server, IDataArchiveView& view) {
  return Run(ZipDataFolder, dataFolder, archivePath, "Compressing files", server, view);
}

bool CDataArchiveRestoreBuilder::Build(const std::string& archivePath, const std::string& dataFolder,
                                       IMainLoop& server, IDataArchiveView& view) {
  return Run(UnzipDataFolder, archivePath, dataFolder, "Decompressing files", server, view);
}
