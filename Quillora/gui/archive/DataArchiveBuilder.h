// The drivers of a backup and a restore: the server stopped around the work, the
// autoresponder table closed while the folder is read or replaced, the work on a thread of
// its own and the calling thread's events kept flowing meanwhile.
//
// Build stops the server when it runs (and starts it again at the end, also after a
// failure), closes the data through the view, runs ZipDataFolder or UnzipDataFolder on a
// worker thread and, on the calling thread, pumps the wait dialog's events (one round and
// a 1 ms sleep at a time) until the worker says it is done; then reopens the data and
// answers the worker's result. The work's line in the wait dialog ends marked failed when
// the work failed, ticked when it succeeded. A failure to stop the server is shown in a message box and
// does not end the operation. The worker's reason for a failure is kept for the caller
// (GetFailureText), since the last-error text belongs to the worker's thread.
#pragma once

#include <string>

#include "Quillora/engine/worker/ProcessControl.h"

// What a driver needs of the window that runs it.
class IDataArchiveView {
 public:
  virtual ~IDataArchiveView() = default;
  // Shows the wait dialog with the text (nested under what is shown already).
  virtual void ShowProgress(const std::string& text) = 0;
  virtual void HideProgress() = 0;
  // Hides the innermost line marked as failed: that step did not do its work.
  virtual void FailProgress() = 0;
  // Closes the autoresponder table, remembering where it was.
  virtual void CloseData() = 0;
  // Opens it again. After a restore that succeeded (the folder's content is the
  // archive's) every autoresponder is initialised too; a failed one left the data as they
  // were and has no need of that.
  virtual void ReopenData(bool succeeded) = 0;
};

class CDataArchiveBuilder {
 public:
  const std::string& GetFailureText() const { return m_failure; }

 protected:
  using Work = bool (*)(const std::string&, const std::string&);
  bool Run(Work work, const std::string& first, const std::string& second, const char* progress, IMainLoop& server,
           IDataArchiveView& view);

 private:
  std::string m_failure;
};

class CDataArchiveBackupBuilder : public CDataArchiveBuilder {
 public:
  bool Build(const std::string& dataFolder, const std::string& archivePath, IMainLoop& server,
             IDataArchiveView& view);
};

class CDataArchiveRestoreBuilder : public CDataArchiveBuilder {
 public:
  bool Build(const std::string& archivePath, const std::string& dataFolder, IMainLoop& server,
             IDataArchiveView& view);
};
