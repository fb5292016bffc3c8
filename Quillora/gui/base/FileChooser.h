// CFileChooser: the file dialog of every window of the program (backup and restore,
// prospect import and export, the message editor's files and pictures, attachments, the
// event log's Save As).
//
// It opens in the folder of the file last chosen in any of them during this run, or in
// the user's home folder before the first choice (never in the program's working
// folder, which is its hidden data folder). GetChosenPath is the file the user chose,
// also when a whole path was typed into the name box (the dialog's folder then is still
// the one it showed). A dialog answered by a test without being shown reports its folder
// and name only; the path is made of those.
#pragma once

#include <string>

#include <wx/filedlg.h>

class CFileChooser : public wxFileDialog {
 public:
  CFileChooser(wxWindow* parent, const wxString& message, const wxString& defaultFile, const wxString& filter,
               long style);

  int ShowModal() override;
  // After OK: the chosen file.
  std::string GetChosenPath() const;

  // The folder the next chooser opens in.
  static std::string StartFolder();
};
