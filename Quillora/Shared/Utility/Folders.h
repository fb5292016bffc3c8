// Folder helpers: make or remove whole folder trees, pick names for new files and folders
// that clash with nothing, and the program's named mutex type.
//
// Unique names are chosen and the file or folder created (O_EXCL) under the one named
// mutex "{483C076E-4CFA-4459-88C7-CADFD962C7F7}", so two threads never get the same
// name, and a name another program took in between is passed over, not reused.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Platform/NamedMutex.h"

// A named mutex of the program: every handle of one name in the process is one lock,
// recursive for the thread that holds it (Platform/NamedMutex.h).
class CSafeMutex : public Platform::NamedMutex {
 public:
  using Platform::NamedMutex::NamedMutex;
};

inline constexpr const char* kUniqueNameMutexName = "{483C076E-4CFA-4459-88C7-CADFD962C7F7}";

// Creates the folder and any missing parents (0700). Nothing for an empty path; an
// existing folder is success. Throws "Failed to create the directory \"path\". Disk
// full?" (code 0) when a level cannot be made: CStorageException when mkdir's answer
// is a storage failure, else CVekException (VekException.h).
void CreateFolderTree(std::string_view path);
bool TryCreateFolderTree(std::string_view path);

// Deletes the folder with everything in it, never following symbolic links. False, with
// the error as the last error, at the first entry that cannot be removed.
bool DeleteFolderTree(std::string_view folder);

// A new folder "<number>" under the parent; its path. Throws CVekException.
std::string CreateUniqueFolder(std::string_view parent);
bool TryCreateUniqueFolder(std::string_view parent, std::string& path);

// A new empty file "<number>.<extension>" ("<number>" for an empty extension) in the
// folder; its path. Throws CVekException.
std::string CreateUniqueFile(std::string_view folder, std::string_view extension);
bool TryCreateUniqueFile(std::string_view folder, std::string_view extension, std::string& path);

// Folders removed, in order, when the list goes away; failures are ignored.
class CTempFolderList {
 public:
  CTempFolderList() = default;
  ~CTempFolderList();
  CTempFolderList(const CTempFolderList&) = delete;
  CTempFolderList& operator=(const CTempFolderList&) = delete;

  void Add(std::string_view folder);
  static void RemoveFolder(const std::string& folder);

 private:
  std::vector<std::string> m_folders;
};
