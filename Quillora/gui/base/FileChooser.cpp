// The program's file dialog and the folder it opens in.
#include "Quillora/gui/base/FileChooser.h"

#include <filesystem>
#include <system_error>

#include <wx/utils.h>

#include "Quillora/gui/base/WxText.h"

namespace {

std::string& LastFolder() {
  static std::string folder;  // GUI thread only
  return folder;
}

}  // namespace

CFileChooser::CFileChooser(wxWindow* parent, const wxString& message, const wxString& defaultFile,
                           const wxString& filter, long style)
    : wxFileDialog(parent, message, ToWxString(StartFolder()), defaultFile, filter, style) {}

std::string CFileChooser::StartFolder() {
  std::error_code error;
  const std::string& last = LastFolder();
  if (!last.empty() && std::filesystem::is_directory(last, error)) return last;
  return ToUtf8(wxGetHomeDir());
}

int CFileChooser::ShowModal() {
  const int result = wxFileDialog::ShowModal();
  if (result == wxID_OK) {
    const std::filesystem::path chosen = GetChosenPath();
    if (chosen.has_parent_path()) LastFolder() = chosen.parent_path().string();
  }
  return result;
}

std::string CFileChooser::GetChosenPath() const {
  // The toolkit's path is the file the user named, typed whole or picked; its folder and
  // name alone would put a typed path into the folder the dialog showed.
  const wxString path = GetPath();
  if (!path.empty()) return ToUtf8(path);
  return ToUtf8(GetDirectory() + "/" + GetFilename());
}
