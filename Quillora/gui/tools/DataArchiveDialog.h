// CDataArchiveDialog: the "Backup/Restore" window over the archive drivers
// (Quillora/gui/archive), and the command handler the main window calls.
//
// Backup asks for a new zip file, Restore for an existing one and then for a Yes to the
// loss of the current data; either refuses an archive inside the data folder with a
// message. The work runs through CDataArchiveBackupBuilder or CDataArchiveRestoreBuilder
// with the wait dialog shown over this window; a failure shows "Error creating the
// archive." or "Error restoring data files." (a restore's with its reason and what became
// of the current data). During a restore the main window (this dialog's top-level parent)
// does not repaint; afterwards the reload function given by the main window runs (it
// reloads the autoresponder list), and only then is a failure shown.
//
// As the drivers' view it closes the autoresponder table before the work and opens it
// again after; a restore that replaced the data then initialises every autoresponder that
// is not deleted.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "Quillora/gui/archive/DataArchiveBuilder.h"

inline constexpr int IDD_DATA_ARCHIVE = 275;
inline constexpr int IDC_ARCHIVE_BACKUP = 1010;
inline constexpr int IDC_ARCHIVE_RESTORE = 1011;

class CDataArchiveDialog : public wxDialog, private IDataArchiveView {
 public:
  // dataFolder: the folder to save and replace; server: the mail-processing control;
  // reload: what the main window does after a restore (may be empty).
  CDataArchiveDialog(wxWindow* parent, std::string dataFolder, IMainLoop& server, std::function<void()> reload);
  ~CDataArchiveDialog() override;

  void Backup();
  // Not "Restore": that name is the window's own, which brings a minimised window back.
  void RestoreData();

 private:
  void ShowProgress(const std::string& text) override;
  void HideProgress() override;
  void FailProgress() override;
  void CloseData() override;
  void ReopenData(bool succeeded) override;

  // The archive path, or "" after Cancel or a refused place.
  std::string AskArchivePath(bool forSaving);

  std::string m_dataFolder;
  IMainLoop& m_server;
  std::function<void()> m_reload;
  std::vector<std::unique_ptr<CWaitScope>> m_progress;  // one per shown level
  std::string m_tablePath;
  bool m_restoring = false;
};

// The main window's Backup command: the dialog over the program's data folder and server.
void ShowDataArchiveDialog(wxWindow* mainWindow, std::function<void()> reloadAutoresponders);
