// The editor's private folder: where it is made, its mode, and removal that never follows
// a link.
#include "Quillora/gui/editor/EditorFolder.h"

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/harness/GuiTest.h"

namespace fs = std::filesystem;

namespace {

TEST(EditorFolder, PrivateUnderTheRuntimeFolderAndGoneWithItsOwner) {
  const fs::path runtime = gui_test::TempRoot() / "runtime";
  fs::create_directories(runtime);
  const fs::path outside = gui_test::TempRoot() / "outside";
  fs::create_directories(outside);
  std::ofstream(outside / "keep.txt") << "keep";

  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  std::string path;
  {
    CEditorFolder folder;
    path = folder.GetPath();
    EXPECT_EQ(fs::path(path).parent_path(), runtime);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // A second folder never shares the name.
    CEditorFolder other;
    EXPECT_NE(other.GetPath(), path);

    // Links planted inside point out of it.
    fs::create_directory_symlink(outside, fs::path(path) / "linked-folder");
    fs::create_symlink(outside / "keep.txt", fs::path(path) / "linked-file");
    std::ofstream(fs::path(path) / "picture.png") << "png";

    // Names for copies: safe characters, numbered when taken.
    EXPECT_EQ(folder.MakeFreeName("/somewhere/picture.png"), path + "/picture-1.png");
    EXPECT_EQ(folder.MakeFreeName("/somewhere/my pic;$(x).gif"), path + "/my_pic___x_.gif");
    EXPECT_EQ(folder.MakeFreeName("/somewhere/linked-file"), path + "/linked-file-1");
    EXPECT_EQ(folder.MakeFreeName("/somewhere/.hidden"), path + "/picture.hidden");

    folder.Reset();
    EXPECT_TRUE(fs::is_directory(path));
    EXPECT_TRUE(fs::is_empty(path));
    fs::create_symlink(outside, fs::path(path) / "again");
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // Without a runtime folder: TMPDIR.
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path temp = gui_test::TempRoot() / "tmp";
  fs::create_directories(temp);
  setenv("TMPDIR", temp.c_str(), 1);
  {
    CEditorFolder folder;
    EXPECT_EQ(fs::path(folder.GetPath()).parent_path(), temp);
  }
  unsetenv("TMPDIR");
}

}  // namespace
