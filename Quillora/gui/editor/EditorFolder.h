// The message editor's own folder, which holds the pictures of the page being edited.
//
// It is made with mkdtemp (mode 0700, a name nobody can guess or take first) under
// $XDG_RUNTIME_DIR, else $TMPDIR, else the system's temporary folder, and removed with
// everything in it when the owner goes; removal never follows a symbolic link, so a link
// planted in the folder is deleted, not the file or folder it points at.
#pragma once

#include <string>

class CEditorFolder {
 public:
  // Throws CVekException when no folder can be made.
  CEditorFolder();
  ~CEditorFolder();
  CEditorFolder(const CEditorFolder&) = delete;
  CEditorFolder& operator=(const CEditorFolder&) = delete;

  const std::string& GetPath() const { return m_path; }
  // Empties the folder (removes and makes it again under the same name).
  void Reset();
  // A new file name in the folder for a copy of source: its own name made safe, numbered
  // when taken.
  std::string MakeFreeName(const std::string& sourcePath) const;

 private:
  std::string m_path;
};
