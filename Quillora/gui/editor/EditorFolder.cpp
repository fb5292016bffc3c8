// A private folder per editor window.
#include "Quillora/gui/editor/EditorFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/FileSystem.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

// Gives an editor window a folder of its own: the constructor makes it under the first absolute
// path among two environment variables, or /tmp, the destructor deletes it, and Reset empties it
// by deleting and remaking it. MakeFreeName only proposes a path and creates nothing, so the copy
// must be made before the next name is asked for.
std::string ParentFolder() {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
  }
  return "/tmp";
}

}  // namespace

CEditorFolder::CEditorFolder() {
  std::string pattern = ParentFolder();
  if (pattern.back() != '/') pattern += '/';
  pattern += "quillora-editor-XXXXXX";
  // mkdtemp replaces the six X characters inside pattern, which then holds the real path.
  if (::mkdtemp(pattern.data()) == nullptr)
    ThrowVekException("Failed to create the directory \"" + pattern + "\". Disk full?", static_cast<uint32_t>(errno));
  m_path = pattern;
}

CEditorFolder::~CEditorFolder() { Platform::DeleteTree(m_path); }

void CEditorFolder::Reset() {
  Platform::DeleteTree(m_path);
  // The same name again, private again; it was ours a moment ago, and when someone took it
  // in between, mkdir fails rather than handing us their folder.
  if (::mkdir(m_path.c_str(), 0700) != 0)
    ThrowVekException("Failed to create the directory \"" + m_path + "\". Disk full?", static_cast<uint32_t>(errno));
}

std::string CEditorFolder::MakeFreeName(const std::string& sourcePath) const {
  std::string name = std::filesystem::path(sourcePath).filename().string();
  for (char& c : name) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                       c == '-' || c == '_';
    // Works byte by byte, so a two-byte UTF-8 letter becomes two underscores.
    if (!plain) c = '_';
  }
  // Avoids empty and hidden names: ".png" becomes "picture.png".
  if (name.empty() || name.front() == '.') name = "picture" + name;
  const std::filesystem::path base(name);
  std::string candidate = name;
  // symlink_status does not follow links, so a dangling link counts as taken too. With "logo.png"
  // present the next name is "logo-1.png".
  for (int n = 1; std::filesystem::exists(std::filesystem::symlink_status(m_path + "/" + candidate)); ++n)
    candidate = base.stem().string() + "-" + std::to_string(n) + base.extension().string();
  return m_path + "/" + candidate;
}
