// Folder trees, deletion that stays inside its folder, unique names under contention,
// and the list of temporary folders.
#include "Quillora/Shared/Utility/Folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <thread>

#include "Platform/FileSystem.h"
#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace fs = std::filesystem;

namespace {

using FoldersTest = test_home::FolderPerTest;

TEST_F(FoldersTest, CreateFolderTreeMakesEveryLevelPrivately) {
  const fs::path deep = base_ / "a/b/c";
  CreateFolderTree((base_ / "a\\b\\c").string());
  ASSERT_TRUE(fs::is_directory(deep));
  struct stat info {};
  ASSERT_EQ(::stat((base_ / "a").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_NO_THROW(CreateFolderTree(deep.string()));  // existing: nothing happens
  EXPECT_NO_THROW(CreateFolderTree(""));
  EXPECT_TRUE(TryCreateFolderTree((base_ / "x/y/").string()));
}

TEST_F(FoldersTest, CreateFolderTreeThatCannotSucceedThrows) {
  std::ofstream(base_ / "file") << "in the way";
  // A file where a parent folder should be: the second try fails, which is a failure.
  const std::string blocked = (base_ / "file/sub/leaf").string();
  try {
    CreateFolderTree(blocked);
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage(), "Failed to create the directory \"" + blocked + "\". Disk full?");
    EXPECT_EQ(e.GetCode(), 0u);
  }
  ClearLastErrorText();
  EXPECT_FALSE(TryCreateFolderTree(blocked));
  EXPECT_NE(GetLastErrorText().find("Disk full?"), std::string::npos);
}

TEST_F(FoldersTest, CreateFolderTreeWhoseSecondTryFailsThrows) {
  // The first try finds the parent missing; once it is made, the second try fails for
  // another reason (a name too long for the file system), which must not pass for success.
  const std::string tooLong = (base_ / "missing" / std::string(300, 'x')).string();
  try {
    CreateFolderTree(tooLong);
    FAIL() << "no exception";
  } catch (const CVekException& e) {
    EXPECT_EQ(e.GetMessage(), "Failed to create the directory \"" + tooLong + "\". Disk full?");
  }
  EXPECT_TRUE(fs::is_directory(base_ / "missing"));
}

TEST_F(FoldersTest, DeleteFolderTreeRemovesLinksButNeverWhatTheyPointAt) {
  const fs::path outside = base_ / "outside";
  fs::create_directories(outside / "keep");
  std::ofstream(outside / "keep.txt") << "keep";

  const fs::path tree = base_ / "tree";
  fs::create_directories(tree / "sub/deeper");
  std::ofstream(tree / "sub/deeper/file.eml") << "x";
  std::ofstream(tree / "top.txt") << "x";
  fs::create_directory_symlink(outside, tree / "sub/link-to-folder");
  fs::create_symlink(outside / "keep.txt", tree / "link-to-file");
  fs::create_symlink(base_ / "nowhere", tree / "dangling");

  EXPECT_TRUE(DeleteFolderTree((tree.string() + "/")));
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  EXPECT_TRUE(fs::exists(outside / "keep"));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A folder given as a link is refused rather than emptied through the link.
  fs::create_directory_symlink(outside, base_ / "alias");
  EXPECT_FALSE(DeleteFolderTree((base_ / "alias").string()));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  ClearLastErrorText();
  EXPECT_FALSE(DeleteFolderTree((base_ / "missing").string()));
  EXPECT_TRUE(HasLastErrorText());
  EXPECT_FALSE(DeleteFolderTree(""));
}

// Makes one file impossible to delete: a folder without write access for a normal user,
// an immutable file for the superuser (whom access modes do not stop). Undone when it
// goes away, so the test folder can be removed.
class Undeletable {
 public:
  explicit Undeletable(const fs::path& file) : file_(file) {
    if (::geteuid() != 0) {
      folder_ = file.parent_path();
      works_ = ::chmod(folder_.c_str(), 0500) == 0;
      return;
    }
    fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    int flags = 0;
    if (fd_ < 0 || ::ioctl(fd_, FS_IOC_GETFLAGS, &flags) != 0) return;
    flags |= FS_IMMUTABLE_FL;
    works_ = ::ioctl(fd_, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ~Undeletable() {
    if (!folder_.empty()) ::chmod(folder_.c_str(), 0700);
    if (fd_ < 0) return;
    int flags = 0;
    if (::ioctl(fd_, FS_IOC_GETFLAGS, &flags) == 0) {
      flags &= ~FS_IMMUTABLE_FL;
      ::ioctl(fd_, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd_);
  }
  Undeletable(const Undeletable&) = delete;
  Undeletable& operator=(const Undeletable&) = delete;
  bool Works() const { return works_; }

 private:
  fs::path file_;
  fs::path folder_;
  int fd_ = -1;
  bool works_ = false;
};

TEST_F(FoldersTest, DeleteFolderTreeStopsAtAnEntryThatCannotBeRemoved) {
  const fs::path tree = base_ / "tree";
  fs::create_directories(tree / "locked");
  std::ofstream(tree / "locked/stuck.eml") << "x";
  Undeletable stuck(tree / "locked/stuck.eml");
  if (!stuck.Works()) GTEST_SKIP() << "no way to make a file undeletable here";

  ClearLastErrorText();
  EXPECT_FALSE(DeleteFolderTree(tree.string()));
  EXPECT_TRUE(HasLastErrorText());
  EXPECT_TRUE(fs::exists(tree / "locked/stuck.eml"));
  EXPECT_TRUE(fs::is_directory(tree)) << "a folder is removed only once it is empty";
}

TEST_F(FoldersTest, EightThreadsMakeAThousandUniqueFilesEachWithoutACollision) {
  constexpr int kThreads = 8;
  constexpr int kFiles = 1000;
  std::vector<std::vector<std::string>> made(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kFiles; ++i) made[t].push_back(CreateUniqueFile(base_.string(), "eml"));
    });
  }
  for (auto& thread : threads) thread.join();

  std::set<std::string> unique;
  for (const auto& list : made) unique.insert(list.begin(), list.end());
  EXPECT_EQ(unique.size(), static_cast<size_t>(kThreads * kFiles));
  size_t onDisk = 0;
  for (const auto& entry : fs::directory_iterator(base_)) {
    ++onDisk;
    EXPECT_EQ(entry.path().extension(), ".eml");
    EXPECT_EQ(fs::file_size(entry.path()), 0u);
    const std::string stem = entry.path().stem().string();
    EXPECT_FALSE(stem.empty() || stem[0] == '-') << "names are products of two 15-bit numbers";
  }
  EXPECT_EQ(onDisk, unique.size());
}

TEST_F(FoldersTest, UniqueFoldersAndFilesWithoutExtension) {
  const std::string folder = CreateUniqueFolder((base_ / "new/parent").string());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(fs::path(folder).parent_path(), base_ / "new/parent");
  std::string file;
  ASSERT_TRUE(TryCreateUniqueFile(folder, "", file));
  EXPECT_TRUE(fs::is_regular_file(file));
  EXPECT_EQ(fs::path(file).extension(), "");
  std::string second;
  ASSERT_TRUE(TryCreateUniqueFolder(folder, second));
  EXPECT_NE(second, folder);
  EXPECT_FALSE(TryCreateUniqueFile((base_ / "missing").string(), "eml", file));
  EXPECT_NE(GetLastErrorText().find("Error saving file"), std::string::npos);
}

// A path whose last step climbs out ("x/..") names a folder the caller never meant:
// deleting it would empty the parent. Refused, and nothing is removed.
TEST_F(FoldersTest, DeleteFolderTreeRefusesAPathEndingInDots) {
  fs::create_directories(base_ / "a/inner");
  std::ofstream(base_ / "keep.txt") << "keep";
  for (const char* tail : {"a/..", "a/../", "a\\..", "a/.", "a/./"}) {
    SCOPED_TRACE(tail);
    EXPECT_FALSE(DeleteFolderTree(base_.string() + "/" + tail));
    EXPECT_TRUE(fs::exists(base_ / "keep.txt"));
    EXPECT_TRUE(fs::is_directory(base_ / "a/inner"));
  }
}

// Unique files and folders are made for this user alone, whatever the umask, and a name
// already taken by a link (planted in a shared temporary folder) is never written through.
TEST_F(FoldersTest, UniqueFilesAndFoldersArePrivateAndNeverFollowALink) {
  const mode_t previous = ::umask(0);
  const std::string folder = CreateUniqueFolder(base_.string());
  const std::string file = CreateUniqueFile(folder, "eml");
  ::umask(previous);
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);

  const fs::path planted = base_ / "planted";
  const fs::path target = base_ / "target-of-the-link";
  fs::create_symlink(target, planted);
  EXPECT_EQ(Platform::CreateNewFile(planted.string()), EEXIST);
  EXPECT_FALSE(fs::exists(target)) << "the link's target was created";
}

TEST_F(FoldersTest, TempFolderListRemovesItsFoldersFullOrEmpty) {
  const fs::path empty = base_ / "empty";
  const fs::path full = base_ / "full";
  fs::create_directories(empty);
  fs::create_directories(full / "inner");
  std::ofstream(full / "inner/file") << "x";
  {
    CTempFolderList list;
    list.Add(empty.string());
    list.Add(full.string());
    list.Add((base_ / "never-made").string());
  }
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_FALSE(fs::exists(full));
}

}  // namespace
