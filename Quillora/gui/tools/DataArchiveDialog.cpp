// The Backup/Restore window.
#include "Quillora/gui/tools/DataArchiveDialog.h"

#include <filesystem>
#include <optional>

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/wupdlock.h>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/archive/DataArchive.h"
#include "Quillora/gui/base/FileChooser.h"
#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/base/WindowIds.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/store/MailingLists.h"

namespace {

const char* const kZipFilter = "Zip Files (*.zip)|*.zip|All Files (*.*)|*.*";

}  // namespace

CDataArchiveDialog::CDataArchiveDialog(wxWindow* parent, std::string dataFolder, IMainLoop& server,
                                       std::function<void()> reload)
    : wxDialog(parent, IDD_DATA_ARCHIVE, "Backup/Restore"),
      m_dataFolder(std::move(dataFolder)),
      m_server(server),
      m_reload(std::move(reload)) {
  auto* rows = new wxFlexGridSizer(2, wxSize(16, 10));
  rows->AddGrowableCol(0);
  rows->Add(new wxStaticText(this, wxID_ANY, "Backup your data files."), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(new wxButton(this, IDC_ARCHIVE_BACKUP, "&Backup..."), 0, wxEXPAND);
  rows->Add(new wxStaticText(this, wxID_ANY, "Restore your data files from an archive."), 0, wxALIGN_CENTER_VERTICAL);
  rows->Add(new wxButton(this, IDC_ARCHIVE_RESTORE, "&Restore..."), 0, wxEXPAND);
  auto* close = new wxButton(this, StandardWindowId(IDC_CANCEL), "&Close");
  SetEscapeId(close->GetId());
  auto* page = new wxBoxSizer(wxVERTICAL);
  page->Add(rows, 0, wxEXPAND | wxALL, 12);
  page->Add(close, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 12);
  SetSizerAndFit(page);
  CentreOnParent();

  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Backup(); }, IDC_ARCHIVE_BACKUP);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { RestoreData(); }, IDC_ARCHIVE_RESTORE);
  RouteHelpRequests(this, [] { return DialogHelpId(IDD_DATA_ARCHIVE); });
}

CDataArchiveDialog::~CDataArchiveDialog() = default;

std::string CDataArchiveDialog::AskArchivePath(bool forSaving) {
  const long style = forSaving ? (wxFD_SAVE | wxFD_OVERWRITE_PROMPT) : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
  CFileChooser dialog(this, forSaving ? "Save the archive" : "Open an archive", forSaving ? "Untitled.zip" : "",
                      kZipFilter, style);
  if (dialog.ShowModal() != wxID_OK) return {};
  std::filesystem::path path = dialog.GetChosenPath();
  if (forSaving && !path.has_extension()) path += ".zip";
  // The backup would archive its own half-written file, and the restore would move the
  // archive aside with the old data before it is read: neither may lie in the data folder.
  if (IsPathInsideFolder(path.string(), m_dataFolder)) {
    AppMessageBox("The archive cannot be kept in the data folder \"" + m_dataFolder +
                      "\".\nChoose a place outside that folder.",
                  Platform::MB_OK | Platform::MB_ICONEXCLAMATION);
    return {};
  }
  return path.string();
}

void CDataArchiveDialog::Backup() {
  const std::string path = AskArchivePath(true);
  if (path.empty()) return;
  ShowProgress("Backing up data files");
  CDataArchiveBackupBuilder builder;
  if (builder.Build(m_dataFolder, path, m_server, *this)) {
    HideProgress();
    return;
  }
  // The wait window stays behind the box with the failed step marked; the box says
  // where the archive was to go and why it could not be written there.
  const std::string reason = builder.GetFailureText();
  AppMessageBox(this,
                reason.empty() ? "Error creating the archive \"" + path + "\"."
                               : "Error creating the archive.\n\n" + reason,
                Platform::MB_OK | Platform::MB_ICONERROR);
  FailProgress();
}

void CDataArchiveDialog::RestoreData() {
  const std::string path = AskArchivePath(false);
  if (path.empty()) return;
  if (AppMessageBox("Are you sure you want to restore the data files?\n"
                    "Your current data will be lost unless you have backed them up!\n\n"
                    "Yes\tRestore data files.\n\nNo\tKeep current data files.",
                    Platform::MB_YESNO | Platform::MB_ICONQUESTION) != Platform::IDYES)
    return;
  ShowProgress("Restoring data files");
  CDataArchiveRestoreBuilder builder;
  bool restored = false;
  {
    // The main window shows the autoresponders of the data being replaced: it does not
    // repaint until they are reloaded.
    wxWindow* mainWindow = wxGetTopLevelParent(GetParent());
    std::optional<wxWindowUpdateLocker> noRepaint;
    if (mainWindow != nullptr) noRepaint.emplace(mainWindow);
    m_restoring = true;
    restored = builder.Build(path, m_dataFolder, m_server, *this);
    m_restoring = false;
  }
  if (m_reload) m_reload();
  HideProgress();
  // A failure is told only now: with the main window repainting again and the wait
  // window gone, the box lies over the windows as they are, and says why, and that the
  // data files are still there.
  if (!restored) {
    std::string text = "Error restoring data files.";
    if (!builder.GetFailureText().empty()) text += "\n\n" + builder.GetFailureText();
    AppMessageBox(this, text, Platform::MB_OK | Platform::MB_ICONERROR);
  }
}

void CDataArchiveDialog::ShowProgress(const std::string& text) {
  m_progress.push_back(std::make_unique<CWaitScope>());
  m_progress.back()->Show(text, static_cast<wxWindow*>(this), 0, WAIT_PROGRESS_EVERY_LEVEL);
}

void CDataArchiveDialog::HideProgress() {
  if (!m_progress.empty()) m_progress.pop_back();
}

void CDataArchiveDialog::FailProgress() {
  if (m_progress.empty()) return;
  m_progress.back()->Fail();
  m_progress.pop_back();
}

void CDataArchiveDialog::CloseData() {
  CSTable& table = GetMailingLists().GetTable();
  m_tablePath = table.GetFilePath();
  table.Close();
}

void CDataArchiveDialog::ReopenData(bool succeeded) {
  CMailingLists& lists = GetMailingLists();
  CSTable& table = lists.GetTable();
  // A table that does not open (a restored file that is damaged) leaves an empty one
  // rather than none at all: every view of the program expects the table open.
  if (!table.Open(m_tablePath, CMailingList::GetColumns(), false, false))
    table.Open(m_tablePath, CMailingList::GetColumns(), false, true);
  if (!m_restoring || !succeeded) return;
  CWaitScope wait;
  wait.Show("Initializing", static_cast<wxWindow*>(this));
  for (int i = 0; i < lists.GetCount(); ++i) {
    CMailingList list = lists.GetAt(i);
    if (list.IsDeleted()) continue;
    try {
      list.Initialize();
    } catch (const CException& e) {
      // One damaged autoresponder must not keep the others (or the server) down.
      e.ReportError(Platform::MB_OK | Platform::MB_ICONERROR, AFX_IDP_COMMAND_FAILURE);
    }
    IsWaitCancelled();  // keeps the window alive; a quit request does not end the loop
  }
}

void ShowDataArchiveDialog(wxWindow* mainWindow, std::function<void()> reloadAutoresponders) {
  CMainLoop server;
  CDataArchiveDialog dialog(mainWindow, GetAppDataFolder(), server, std::move(reloadAutoresponders));
  dialog.ShowModal();
}
