// Joining and splitting paths with either separator, and the existence tests.
#include "Quillora/Shared/Utility/Paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

TEST(Paths, JoinWritesSlashesAndTakesEitherSeparator) {
  // An empty folder adds no leading slash. A separator already at the end of the folder is
  // replaced, not doubled, so "/data\" and "Solvej.cfg" give "/data/Solvej.cfg". Backslashes
  // inside the name become slashes too.
  const struct {
    const char* folder;
    const char* name;
    const char* joined;
  } cases[] = {
      {"", "name.txt", "name.txt"},
      {"", "Mail\\Inbox", "Mail/Inbox"},
      {"/data", "Solvej.cfg", "/data/Solvej.cfg"},
      {"/data/", "Solvej.cfg", "/data/Solvej.cfg"},
      {"/data\\", "Solvej.cfg", "/data/Solvej.cfg"},
      {"/data", "Mail\\Outbox", "/data/Mail/Outbox"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " + " + c.name);
    EXPECT_EQ(JoinPath(c.folder, c.name), c.joined);
  }
}

// A file name from mail, reduced by GetFileName and joined to a folder, names an entry
// of that folder, whatever separators, dots or NUL bytes the sender put in.
TEST(Paths, OutsideNamesReducedByGetFileNameStayInTheirFolder) {
  using namespace std::string_literals;
  // The outside names are std::string because some hold a NUL byte, at which a const char* would
  // end. The name is cut at the NUL before it is split: "evil\0/../x" gives "evil", not "x", and
  // "..\0.pdf" becomes ".." and so empty. Only "." and ".." are refused as dot names; "..." is an
  // ordinary file name and stays.
  const struct {
    std::string outside;
    std::string fileName;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {"..", ""},
      {".", ""},
      {"../", ""},
      {"..\\", ""},
      {"../../etc/passwd", "passwd"},
      {"..\\..\\Solvej.cfg", "Solvej.cfg"},
      {"/etc/passwd", "passwd"},
      {"C:\\Windows\\..", ""},
      {"a/..", ""},
      {"..\0.pdf"s, ""},
      {"evil\0/../x"s, "evil"},
      {"...", "..."},
      {"..pdf", "..pdf"},
  };
  const std::filesystem::path folder = "/data/attachments";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outside);
    const std::string name = GetFileName(c.outside);
    EXPECT_EQ(name, c.fileName);
    // An empty result means that the outside name holds no usable file name, so there is nothing
    // to join.
    if (name.empty()) continue;
    // c_str() ends the path at the first NUL, as a system call would read it. lexically_normal()
    // then resolves dots by text alone, so the folder need not exist.
    const std::filesystem::path joined = std::filesystem::path(JoinPath(folder.string(), name).c_str());
    EXPECT_EQ(joined.lexically_normal().parent_path(), folder);
  }
}

TEST(Paths, SplittingAcceptsBothSeparators) {
  // One trailing separator is passed over when looking for the split, so "/a/b/" gives the name
  // "b/" and the folder "/a". The root keeps its slash: "/file" lies in "/". Only a dot in the
  // last part starts an extension, so "dotted.folder/name" has none, and only the last dot counts:
  // "archive.tar.gz" gives "gz". A final dot gives an empty extension but is still removed.
  const struct {
    const char* path;
    const char* fileName;
    const char* folder;
    const char* extension;
    const char* withoutExtension;
  } cases[] = {
      {"", "", "", "", ""},
      {"name.txt", "name.txt", "", "txt", "name"},
      {"/a/b/c.eml", "c.eml", "/a/b", "eml", "/a/b/c"},
      {"C:\\Mail\\Inbox\\1.eml", "1.eml", "C:\\Mail\\Inbox", "eml", "C:\\Mail\\Inbox\\1"},
      {"/a\\b/c", "c", "/a\\b", "", "/a\\b/c"},
      {"/a/dotted.folder/name", "name", "/a/dotted.folder", "", "/a/dotted.folder/name"},
      {"a\\dotted.folder\\name", "name", "a\\dotted.folder", "", "a\\dotted.folder\\name"},
      {"/a/b/", "b/", "/a", "", "/a/b/"},
      {"C:\\a\\b\\", "b\\", "C:\\a", "", "C:\\a\\b\\"},
      {"/file", "file", "/", "", "/file"},
      {"name.", "name.", "", "", "name"},
      {"archive.tar.gz", "archive.tar.gz", "", "gz", "archive.tar"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(GetFileName(c.path), c.fileName);
    EXPECT_EQ(GetFolderPath(c.path), c.folder);
    EXPECT_EQ(GetFileExtension(c.path), c.extension);
    EXPECT_EQ(RemoveFileExtension(c.path), c.withoutExtension);
  }
}

TEST(Paths, ExistenceTestsIgnoreOneTrailingSeparator) {
  const std::string folder = test_home::Root().string();
  EXPECT_TRUE(PathExists(folder));
  EXPECT_TRUE(PathExists(folder + "/"));
  EXPECT_TRUE(PathExists(folder + "\\"));
  EXPECT_TRUE(IsDirectory(folder + "/"));
  EXPECT_FALSE(PathExists(folder + "/missing"));
  EXPECT_FALSE(PathExists(""));
  // The link leads to the running program, which exists but is a file.
  EXPECT_FALSE(IsDirectory("/proc/self/exe"));
}

TEST(Paths, FullAndSamePaths) {
  const std::filesystem::path root = test_home::Root();
  std::filesystem::create_directories(root / "Same");
  // The part "x" does not exist, yet "x/.." is still resolved, and the trailing slash is dropped.
  EXPECT_EQ(GetFullPath((root / "x/../Same/").string()), (root / "Same").string());
  EXPECT_TRUE(IsSamePath((root / "Same").string(), (root / "./Same/").string()));
  EXPECT_FALSE(IsSamePath((root / "Same").string(), (root / "Missing").string()));
  EXPECT_FALSE(IsSamePath("", (root / "Same").string()));
  // Equal spelling is not enough: a path that does not exist is not the same as anything, even
  // itself.
  EXPECT_FALSE(IsSamePath((root / "Missing").string(), (root / "Missing").string()));
  EXPECT_FALSE(GetProgramFolder().empty());

  // The current folder belongs to the whole process, so it is put back at the end for the tests
  // that follow.
  const auto before = std::filesystem::current_path();
  EXPECT_TRUE(ChangeDirectory((root / "Same").string()));
  // A relative path is completed from the current folder. Nothing named Mail exists there, so the
  // result does not depend on the target being present.
  EXPECT_EQ(GetFullPath("Mail\\Inbox"), (root / "Same/Mail/Inbox").string());
  EXPECT_FALSE(ChangeDirectory((root / "Missing").string()));
  std::filesystem::current_path(before);
}

// Two spellings name one file or folder when the file system says so: case matters on
// this system; links and '\' separators do not.
TEST(Paths, SamePathAsksTheFileSystem) {
  const std::filesystem::path root = test_home::Root() / "SamePath";
  std::filesystem::create_directories(root / "Acct");
  // Both folders can exist side by side only where the file system tells case apart.
  std::filesystem::create_directories(root / "acct");
  std::filesystem::create_directory_symlink(root / "Acct", root / "Alias");
  std::ofstream(root / "Acct/1.eml") << "x";
  // A hard link has no target to follow, so comparing resolved paths would call these two files
  // different. Only the identity of the file itself shows that they are one.
  std::filesystem::create_hard_link(root / "Acct/1.eml", root / "hard.eml");
  const struct {
    std::filesystem::path first;
    // The second path is plain text so that a case can add a trailing slash or use backslashes as
    // separators.
    std::string second;
    bool same;
  } cases[] = {
      {root / "Acct", (root / "acct").string(), false},
      {root / "Acct", (root / "Alias").string() + "/", true},
      {root / "Acct/1.eml", root.string() + "\\Alias\\1.eml", true},
      {root / "Acct/1.eml", (root / "hard.eml").string(), true},
      {root / "Acct/1.eml", (root / "acct/1.eml").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first.string() + " vs " + c.second);
    EXPECT_EQ(IsSamePath(c.first.string(), c.second), c.same);
  }
}

}  // namespace
