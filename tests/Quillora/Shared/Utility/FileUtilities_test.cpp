// Text files in text mode, their error texts, creation times kept across rewrites,
// counting by pattern, and the copy helpers.
#include "Quillora/Shared/Utility/FileUtilities.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace fs = std::filesystem;

namespace {

// Checks text files, creation times, pattern counts and copy helpers against real files in the
// fixture's folder, base_. Raw reads a file in binary, past the library's own reader, so that a
// wrong conversion made the same way in both directions cannot cancel itself out. Failures show
// either as an exception or as a false return with a text left as the last error. Tests clear that
// text first where an older one could pass for the new one.
std::string Raw(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

using FileUtilitiesTest = test_home::FolderPerTest;

TEST_F(FileUtilitiesTest, TextModeWritesCrLfAndReadsLf) {
  // Each text is written, compared byte for byte on disk, then read back to the same text. A lone
  // CR stays as it is both ways, and the empty text makes an empty file instead of an error.
  const struct {
    const char* text;
    const char* onDisk;
  } cases[] = {
      {"one\ntwo\n", "one\r\ntwo\r\n"},
      {"lone\rcr", "lone\rcr"},
      {"", ""},
      {"\n\n", "\r\n\r\n"},
  };
  const fs::path file = base_ / "text.txt";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.onDisk);
    WriteTextFile(c.text, file.string());
    EXPECT_EQ(Raw(file), c.onDisk);
    EXPECT_EQ(ReadTextFile(file.string()), c.text);
  }
  // Only the CR directly before an LF is dropped, and the result is not converted again: CR CR LF
  // becomes CR LF. A reader that repeated the replacement would return a plain LF there.
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "a\r\nb\r\r\nc";
  EXPECT_EQ(ReadTextFile(file.string()), "a\nb\r\nc");

  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  WriteTextFile("new", (base_ / "fresh.txt").string());
  ASSERT_EQ(::stat((base_ / "fresh.txt").c_str(), &info), 0);
  // The mask removes the file type bits that st_mode also carries. A file made by the write is
  // open to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// A link in a file's place is written through when it is the user's own; one that
// another user planted (as in a shared temporary folder) is refused and its target kept.
TEST_F(FileUtilitiesTest, WritesFollowOnlyTheUsersOwnLinks) {
  const fs::path target = base_ / "target.txt";
  std::ofstream(target) << "original";
  const fs::path own = base_ / "own-link";
  fs::create_symlink(target, own);
  EXPECT_TRUE(TryWriteTextFile("through my link", own.string()));
  EXPECT_EQ(Raw(target), "through my link");

  const fs::path planted = base_ / "planted-link";
  fs::create_symlink(target, planted);
  // lchown changes the link itself, where chown would follow it and give away the target. An
  // ordinary user ends here, with the own-link half already checked.
  if (::lchown(planted.c_str(), 65534, 65534) != 0) GTEST_SKIP() << "changing a link's owner needs privileges";
  EXPECT_FALSE(TryWriteTextFile("overwritten", planted.string()));
  // The target still holds the text of the first write, so the refusal has to come before anything
  // truncates the file.
  EXPECT_EQ(Raw(target), "through my link");
  // A dangling link is a case of its own: an open that may create files would make the missing
  // target at the far end.
  const fs::path dangling = base_ / "planted-dangling";
  fs::create_symlink(base_ / "created-through-link", dangling);
  ASSERT_EQ(::lchown(dangling.c_str(), 65534, 65534), 0);
  EXPECT_FALSE(TryWriteTextFile("x", dangling.string()));
  EXPECT_FALSE(fs::exists(base_ / "created-through-link"));
}

TEST_F(FileUtilitiesTest, FailuresThrowWithThePathAndTheReason) {
  const std::string missing = (base_ / "missing/file.txt").string();
  try {
    ReadTextFile(missing);
    // Reached only when nothing was thrown; without it a silent return would pass.
    FAIL();
  } catch (const CVekException& e) {
    // rfind from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(e.GetMessage().rfind("Error reading file \"" + missing + "\": ", 0), 0u) << e.GetMessage();
    // The wording of the reason is left open, but some text has to follow the prefix.
    EXPECT_GT(e.GetMessage().size(), ("Error reading file \"" + missing + "\": ").size());
  }
  std::string text = "untouched";
  EXPECT_FALSE(TryReadTextFile(missing, text));
  // A failed read leaves the caller's string alone.
  EXPECT_EQ(text, "untouched");
  EXPECT_FALSE(TryWriteTextFile("x", missing));
  EXPECT_EQ(GetLastErrorText().rfind("Error saving file \"" + missing + "\": ", 0), 0u);
  // On Linux a folder can be opened for reading and only the read itself fails, so checking the
  // open alone would miss this case.
  EXPECT_FALSE(TryReadTextFile(base_.string(), text)) << "a folder is not a text file";
}

// A failure of the storage (a file where a folder belongs, a folder where the file
// belongs) is a CStorageException, and stays one through the last error of a Try... twin;
// a request the file system refuses for its own sake (a name too long) is not.
TEST_F(FileUtilitiesTest, AFailureOfTheStorageIsToldApartFromARefusedRequest) {
  std::ofstream(base_ / "plain") << "a file";
  fs::create_directories(base_ / "folder");
  // Each write is a callable because it runs twice, once directly for the exception type and once
  // through TryInvoke for the last error. The 300-character name exceeds the 255 bytes that common
  // Linux file systems allow.
  const struct {
    const char* name;
    std::function<void()> write;
    bool storage;
  } cases[] = {
      {"a file in place of a folder", [&] { WriteTextFile("x", (base_ / "plain/file.txt").string()); }, true},
      {"a folder in place of the file", [&] { WriteTextFile("x", (base_ / "folder").string()); }, true},
      {"a new folder below a file", [&] { CreateFolderTree((base_ / "plain/sub").string()); }, true},
      {"a name too long", [&] { WriteTextFile("x", (base_ / std::string(300, 'n')).string()); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool storage = false, thrown = false;
    try {
      c.write();
    } catch (const CStorageException&) {
      // CStorageException is also a CVekException, so its handler must stand first; the other way
      // round this flag would never be set.
      thrown = storage = true;
    } catch (const CVekException&) {
      thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_EQ(storage, c.storage);
    EXPECT_FALSE(TryInvoke(c.write));
    EXPECT_EQ(IsLastErrorStorageFailure(), c.storage);
    EXPECT_THROW(ThrowLastError(), CVekException);
    bool rethrownAsStorage = false;
    try {
      // The second throw in a row: rethrowing must not use up the last error or lose its kind.
      ThrowLastError();
    } catch (const CStorageException&) {
      rethrownAsStorage = true;
    } catch (const CVekException&) {
    }
    EXPECT_EQ(rethrownAsStorage, c.storage);
  }
  SetLastErrorText(std::string("another failure"));
  EXPECT_FALSE(IsLastErrorStorageFailure()) << "a later text is not taken for a storage failure";
}

TEST_F(FileUtilitiesTest, CreationTimeSurvivesARewriteInPlace) {
  const std::string file = (base_ / "queued.eml").string();
  WriteTextFile("first", file);
  // A time far from the present, so that a rewrite which reset it to now would show.
  ASSERT_TRUE(SetFileCreationTime(file, 1000000000));
  int64_t time = 0;
  ASSERT_TRUE(GetFileCreationTime(file, time));
  EXPECT_EQ(time, 1000000000);
  WriteTextFile("second, longer", file);
  ASSERT_TRUE(GetFileCreationTime(file, time));
  EXPECT_EQ(time, 1000000000);
  ClearLastErrorText();
  EXPECT_FALSE(GetFileCreationTime((base_ / "missing").string(), time));
  EXPECT_TRUE(HasLastErrorText());
  EXPECT_FALSE(SetFileCreationTime((base_ / "missing").string(), 5));
}

TEST_F(FileUtilitiesTest, CountFilesMatchesPatternsWithoutRegardToCase) {
  for (const char* name : {"1.eml", "2.EML", "3.txt", "noext"}) std::ofstream(base_ / name) << "x";
  // Folders count as well: "*.eml" finds 1.eml, 2.EML and this one, which makes 3. "*.*" also
  // matches noext, which has no dot, and so gives 5 like "*".
  fs::create_directory(base_ / "sub.eml");
  const struct {
    const char* pattern;
    int count;
  } cases[] = {{"*.eml", 3}, {"*.*", 5}, {"*", 5}, {"?.txt", 1}, {"*.dat", 0}, {"NOEXT", 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    // Starts at a value no case expects, so a call that succeeds without setting the count fails
    // even where 0 is right.
    int count = -1;
    ASSERT_TRUE(CountFiles(base_.string(), c.pattern, count));
    EXPECT_EQ(count, c.count);
  }
  int count = 0;
  EXPECT_FALSE(CountFiles((base_ / "1.eml").string(), "*", count));
  EXPECT_EQ(GetLastErrorText(), "Path is not directory");
}

TEST_F(FileUtilitiesTest, CopyTailAndAppend) {
  const fs::path source = base_ / "log.txt";
  std::ofstream(source, std::ios::binary) << "0123456789";
  // The number is an offset from the start, not a length: skipping 6 of the 10 bytes leaves
  // "6789".
  ASSERT_TRUE(CopyFileTail(source.string(), 6, (base_ / "tail.txt").string()));
  EXPECT_EQ(Raw(base_ / "tail.txt"), "6789");
  ASSERT_TRUE(AppendFile(source.string(), (base_ / "tail.txt").string()));
  EXPECT_EQ(Raw(base_ / "tail.txt"), "67890123456789");
  EXPECT_FALSE(AppendFile(source.string(), (base_ / "no-target.txt").string()))
      << "the target must exist";
  EXPECT_FALSE(CopyFileTail((base_ / "none").string(), 0, (base_ / "t2").string()));

  const int in = ::open(source.c_str(), O_RDONLY);
  const int out = ::open((base_ / "stream.txt").c_str(), O_WRONLY | O_CREAT, 0600);
  // The stream copy starts at the current position of both descriptors: the input stands at 3 and
  // the output after "ab", which gives "ab3456789".
  ASSERT_GE(::lseek(in, 3, SEEK_SET), 0);
  ASSERT_EQ(::write(out, "ab", 2), 2);
  EXPECT_TRUE(CopyFileStream(in, out));
  ::close(in);
  ::close(out);
  EXPECT_EQ(Raw(base_ / "stream.txt"), "ab3456789");
}

// Copying a file onto itself, by its own name or another, would empty it (tail) or grow
// it without end (append): both are refused and the file stays whole.
TEST_F(FileUtilitiesTest, CopiesOntoTheSourceItselfAreRefused) {
  const fs::path log = base_ / "log.txt";
  std::ofstream(log, std::ios::binary) << "0123456789";
  fs::create_symlink(log, base_ / "alias.txt");
  // A hard link is a second name of equal standing, so comparing resolved paths would not reveal
  // it; the identity of the file itself has to be compared.
  fs::create_hard_link(log, base_ / "hard.txt");
  for (const fs::path& target : {log, base_ / "alias.txt", base_ / "hard.txt"}) {
    SCOPED_TRACE(target.string());
    // Cleared in each round, so that the text checked below belongs to this target.
    ClearLastErrorText();
    EXPECT_FALSE(CopyFileTail(log.string(), 4, target.string()));
    EXPECT_EQ(GetLastErrorText(), GetWin32ErrorText(32));
    EXPECT_FALSE(AppendFile(log.string(), target.string()));
    EXPECT_EQ(Raw(log), "0123456789");
  }
}

}  // namespace
