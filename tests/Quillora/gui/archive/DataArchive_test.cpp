// Backup and restore of the data folder, checked against Python's zipfile as reader and
// writer, including hostile and broken archives.
#include "Quillora/gui/archive/DataArchive.h"

#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/gui/archive/ArchiveEntryName.h"
#include "tests/Quillora/gui/archive/ArchiveTestSupport.h"

using namespace archive_test;

namespace {

// A small data folder as the program leaves it: settings, log and tables at the top, mail
// folders below "Mail", and things a backup leaves out.
void FillDataFolder(const fs::path& data) {
  WriteFile(data / "Solvej.cfg", "[General]\nShowWaitDetails=1\n");
  WriteFile(data / "Quillora.log", "line one\nline two\n");
  // The length is given because the text starts with a NUL: without it the string would end there
  // and both bytes would be lost.
  WriteFile(data / "LISTS.CST", std::string(300, '\x01') + std::string("\0\xff", 2));
  WriteFile(data / "Mail" / "1" / "2.eml", "Subject: hi\r\n\r\nbody\r\n");
  // Holds no file, so it survives a backup only if folders get entries of their own.
  fs::create_directories(data / "Mail" / "empty");
  WriteFile(data / ".hidden", "dot file");
  WriteFile(data / ".cache" / "inner.txt", "below a dot folder");
  WriteFile(data / "Mail" / ".partial", "dot file below");
  // A backup leaves the lock file out, but a restore keeps the one in place. That is why the
  // round-trip test does not drop it from its snapshot as it drops the dot files and the link.
  WriteFile(data / InstanceLockFileName(), "");
  fs::create_symlink("/etc/passwd", data / "outside-link");
}

// Gives the modification time in local time, because a zip entry stores local clock time without a
// zone.
std::string LocalStamp(const fs::path& path) {
  // Zeroed, so a path that cannot be read gives the stamp of time 0 and not an indeterminate one.
  struct stat st{};
  ::stat(path.c_str(), &st);
  struct tm local{};
  localtime_r(&st.st_mtime, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Sets access and modification time alike to a whole second. A link would get the time itself, not
// its target.
void SetTime(const fs::path& path, time_t when) {
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(DataArchive, BackupHoldsTheDataFolderAsZipfileReadsIt) {
  CScratch scratch;
  FillDataFolder(scratch.Data());
  // An archive keeps times to two seconds: every entry gets an even one (folders last,
  // since writing into them changes theirs).
  for (const char* name : {"LISTS.CST", "Quillora.log", "Mail/1", "Mail/empty", "Mail"})
    SetTime(scratch.Data() / name, 1650000000);
  // Even, because an entry keeps its seconds halved: an odd value such as 1600000003 could not
  // come back the same.
  SetTime(scratch.Data() / "Mail" / "1" / "2.eml", 1600000002);
  SetTime(scratch.Data() / "Solvej.cfg", 1700000000);
  ::chmod((scratch.Data() / "Quillora.log").c_str(), 0640);
  const fs::path archive = scratch.Root() / "backup.zip";

  // The slash at the end of the folder must not show in the entry names, which still have to read
  // "Mail/1/2.eml" without a leading slash.
  ASSERT_TRUE(ZipDataFolder(scratch.Data().string() + "/", archive.string())) << GetLastErrorText();

  // name, folder, Unix mode, host (3 Unix), method (8 deflate, 0 stored), local time
  const auto line = [&](const std::string& name, const char* folder, const char* method) {
    // Appending an absolute path would discard the data folder in front of it, so any root is
    // taken off the name first.
    const fs::path path = scratch.Data() / fs::path(name).relative_path();
    struct stat st{};
    ::stat(path.c_str(), &st);
    char mode[16];
    // st_mode carries the file type above the permission bits: a plain file with 0640 prints as
    // 0o100640, a folder with 0755 as 0o40755.
    std::snprintf(mode, sizeof mode, "0o%o", static_cast<unsigned>(st.st_mode));
    return name + "\t" + folder + "\t" + mode + "\t3\t" + method + "\t" + LocalStamp(path);
  };
  // The vectors are compared in order, so this also fixes the sequence: names sorted, each folder
  // before what it holds. Files are deflated and folders stored. The dot files, the lock and the
  // link have no line here, so an entry for one of them fails the test.
  const std::vector<std::string> expected = {
      line("LISTS.CST", "0", "8"),   line("Mail/", "1", "0"),        line("Mail/1/", "1", "0"),
      line("Mail/1/2.eml", "0", "8"), line("Mail/empty/", "1", "0"), line("Quillora.log", "0", "8"),
      line("Solvej.cfg", "0", "8"),   "crc ok",
  };
  EXPECT_EQ(ReadZip(archive), expected);
  // The expected modes are read from the disk, so this makes sure that the chmod took effect and
  // the comparison really covered 0640. Index 5 is the line of Quillora.log.
  EXPECT_NE(expected[5].find("0o100640"), std::string::npos);
}

TEST(DataArchive, BackupThenRestoreGivesTheSameFolder) {
  CScratch scratch;
  FillDataFolder(scratch.Data());
  const fs::path archive = scratch.Root() / "backup.zip";
  ASSERT_TRUE(ZipDataFolder(scratch.Data().string(), archive.string())) << GetLastErrorText();
  // Taken before the folder is changed, then reduced to what the archive can bring back. The
  // snapshot has one key per path, so ".cache" and the file below it are erased separately.
  auto kept = Snapshot(scratch.Data());
  for (const char* left : {".hidden", ".cache", ".cache/inner.txt", "Mail/.partial", "outside-link"}) kept.erase(left);

  // One file is altered and one added: a restore that merged the archive into the folder would
  // bring back the first but leave "new.txt" behind.
  WriteFile(scratch.Data() / "LISTS.CST", "changed since");
  WriteFile(scratch.Data() / "new.txt", "added since");
  ASSERT_TRUE(UnzipDataFolder(archive.string(), scratch.Data().string())) << GetLastErrorText();

  EXPECT_EQ(Snapshot(scratch.Data()), kept);
}

TEST(DataArchive, FailedBackupKeepsAnOlderArchiveOfThatName) {
  CScratch scratch;
  const fs::path archive = scratch.Root() / "backup.zip";
  WriteFile(archive, "the older archive");
  // The source folder does not exist, which makes the backup fail while an archive already stands
  // at the target path.
  const fs::path missing = scratch.Root() / "no-such-folder";

  EXPECT_FALSE(ZipDataFolder(missing.string(), archive.string()));
  EXPECT_FALSE(GetLastErrorText().empty());
  EXPECT_EQ(ReadFile(archive), "the older archive");
  // No temporary file is left beside it.
  const std::map<std::string, std::string> left = {{"sub", "D"}, {"sub/3", "D"}, {"backup.zip", "F:the older archive"}};
  // Covers the whole scratch folder, where "sub/3" is the data folder. In a snapshot "D" marks a
  // folder and "F:" comes before a file's content.
  EXPECT_EQ(Snapshot(scratch.Root()), left);
}

TEST(DataArchive, RestoreOfAZipfileArchiveBringsBackItsBytesAndKeepsTheLock) {
  CScratch scratch;
  WriteFile(scratch.Data() / "old.txt", "old");
  WriteFile(scratch.Data() / "Mail" / "old" / "x.eml", "old mail");
  const fs::path lock = scratch.Data() / InstanceLockFileName();
  WriteFile(lock, "");
  struct stat before{};
  ::stat(lock.c_str(), &before);
  // Eight bytes with an explicit length because of the leading NUL. The CR LF and the lone LF
  // would show any line end translation, the high bytes any text conversion.
  const std::string binary("\0\x01\x02\xfe\xff\r\n\n", 8);
  const fs::path archive = scratch.Root() / "in.zip";
  // "Mail/7" has no entry of its own, so the restore has to create it for the file below. The
  // stored and the deflated entries cover both methods, and the lock's entry carries text that
  // must not reach the disk.
  MakeZip(archive, {{"file", "Solvej.cfg", "[Execution]\nLiveUpdate=1\n"},
                    {"dir", "Mail/", ""},
                    {"file", "Mail/7/1.eml", binary},
                    {"stored", "LISTS.CST", std::string(70000, 'z')},
                    {"file", InstanceLockFileName(), "another instance's lock"}});
  // The working directory belongs to the whole process, so an open descriptor of the old one is
  // kept to return to after the restore.
  const int cwd = ::open(".", O_RDONLY | O_DIRECTORY);
  // A restore that renamed the data folder itself would carry the process along into the renamed
  // folder. Standing inside it makes that visible.
  ASSERT_EQ(::chdir(scratch.Data().c_str()), 0);

  // The result is only asserted once the old working directory is back: a failing ASSERT leaves
  // the test at once and would skip the return.
  const bool restored = UnzipDataFolder(archive.string(), scratch.Data().string());

  // The working directory is still the data folder, not a folder moved aside.
  EXPECT_EQ(fs::current_path(), fs::canonical(scratch.Data()));
  ::fchdir(cwd);
  ::close(cwd);
  ASSERT_TRUE(restored) << GetLastErrorText();
  const std::map<std::string, std::string> expected = {
      {"Solvej.cfg", "F:[Execution]\nLiveUpdate=1\n"},
      {"Mail", "D"},
      {"Mail/7", "D"},
      {"Mail/7/1.eml", "F:" + binary},
      {"LISTS.CST", "F:" + std::string(70000, 'z')},
      {InstanceLockFileName(), "F:"},
  };
  // The comparison is exact, so "old.txt" and "Mail/old" must be gone, although the archive has a
  // "Mail" too.
  EXPECT_EQ(Snapshot(scratch.Data()), expected);
  struct stat after{};
  ::stat(lock.c_str(), &after);
  // The lock is empty before and after, so only the inode number tells the kept file from a new
  // one of the same name.
  EXPECT_EQ(after.st_ino, before.st_ino) << "the instance lock file was replaced";
  // Nothing is left beside the data folder: neither the staging nor the old entries.
  EXPECT_EQ(Snapshot(scratch.Root() / "sub").size(), Snapshot(scratch.Data()).size() + 1);
  // The entry's time came along.
  EXPECT_EQ(LocalStamp(scratch.Data() / "Mail" / "7" / "1.eml"), "2024-05-06 07:08:10");
}

// The running instance's activation socket lives in the data folder: a restore leaves it
// where it is, listening, so a later start still brings that instance forward. A file of
// its name in the archive does not replace it.
TEST(DataArchive, RestoreKeepsTheActivationSocketListening) {
  CScratch scratch;
  WriteFile(scratch.Data() / "old.txt", "old");
  const fs::path socketPath = scratch.Data() / "instance.sock";
  const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // Zeroed, so the path copied into it is followed by NUL bytes.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // Strictly less leaves room for the terminating NUL; strcpy below checks no length. A long
  // temporary folder path stops the test here.
  ASSERT_LT(socketPath.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, socketPath.c_str());
  // Binding creates the socket file in the data folder.
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 1), 0);
  struct stat before{};
  // lstat looks at the entry itself, so a link put in the socket's place would not pass for it.
  ASSERT_EQ(::lstat(socketPath.c_str(), &before), 0);
  const fs::path archive = scratch.Root() / "in.zip";
  MakeZip(archive, {{"file", "Solvej.cfg", "[General]\n"},
                    {"file", "LISTS.CST", "table"},
                    {"file", "instance.sock", "not a socket"}});

  ASSERT_TRUE(UnzipDataFolder(archive.string(), scratch.Data().string())) << GetLastErrorText();

  struct stat after{};
  ASSERT_EQ(::lstat(socketPath.c_str(), &after), 0) << "the socket is gone";
  EXPECT_TRUE(S_ISSOCK(after.st_mode));
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The socket stays, but the rest of the old content is still replaced.
  EXPECT_FALSE(fs::exists(scratch.Data() / "old.txt"));
  EXPECT_EQ(ReadFile(scratch.Data() / "Solvej.cfg"), "[General]\n");
  // The connection succeeds without an accept because the listener's queue takes it. A new socket
  // file at this path that nobody listens on would refuse it.
  const int client = ::socket(AF_UNIX, SOCK_STREAM, 0);
  EXPECT_EQ(::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << "nothing listens at the socket's path";
  ::close(client);
  ::close(listener);
}

// Only an archive that holds what every backup holds at its top, the settings file and
// the autoresponder table, replaces the data; any other zip is refused before anything is
// extracted, and the data folder stays as it was, byte for byte.
TEST(DataArchive, OnlyAnArchiveThatHoldsABackupsFilesIsRestored) {
  // A refusal's text is its reason, a line break and this closing part; the cases below list the
  // reason alone.
  const std::string kept = std::string("\n") + kRestoreKeptData;
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;  // empty: a backup the program wrote
    std::string refusal;            // "" when restored
  };
  // The names count only at the top level, in exactly these letters and as files. "3/Solvej.cfg"
  // and "solvej.cfg" therefore do not count, and with "LISTS.CST/" as a folder only the table is
  // reported missing.
  const std::vector<Case> cases = {
      {"a zip of something else", {{"file", "hello.txt", "hello"}},
       "The archive is not a backup of the data files: it holds no \"Solvej.cfg\" and no \"LISTS.CST\" at its top "
       "level."},
      {"no settings file", {{"file", "LISTS.CST", "table"}, {"file", "Mail/1/2.eml", "mail"}},
       "The archive is not a backup of the data files: it holds no \"Solvej.cfg\" at its top level."},
      {"no autoresponder table", {{"file", "Solvej.cfg", "[General]\n"}, {"dir", "Mail/", ""}},
       "The archive is not a backup of the data files: it holds no \"LISTS.CST\" at its top level."},
      {"both in a folder", {{"dir", "3/", ""}, {"file", "3/Solvej.cfg", "[General]\n"}, {"file", "3/LISTS.CST", "t"}},
       "The archive is not a backup of the data files: it holds no \"Solvej.cfg\" and no \"LISTS.CST\" at its top "
       "level."},
      {"the table a folder", {{"file", "Solvej.cfg", "[General]\n"}, {"dir", "LISTS.CST/", ""}},
       "The archive is not a backup of the data files: it holds no \"LISTS.CST\" at its top level."},
      {"names in other letters", {{"file", "solvej.cfg", "[General]\n"}, {"file", "Lists.cst", "table"}},
       "The archive is not a backup of the data files: it holds no \"Solvej.cfg\" and no \"LISTS.CST\" at its top "
       "level."},
      {"an empty archive", {{"dir", "Mail/", ""}},
       "The archive is not a backup of the data files: it holds no \"Solvej.cfg\" and no \"LISTS.CST\" at its top "
       "level."},
      {"a backup", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScratch scratch;
    const fs::path archive = scratch.Root() / "chosen.zip";
    // The backup is made from a second scratch folder, which is gone before the restore; the
    // archive itself lies in the first one.
    if (c.entries.empty()) {
      CScratch other;
      FillDataFolder(other.Data());
      ASSERT_TRUE(ZipDataFolder(other.Data().string(), archive.string())) << GetLastErrorText();
    } else {
      MakeZip(archive, c.entries);
    }
    FillDataFolder(scratch.Data());
    // Differs from the table in the backup, so a restore that reported success without replacing
    // anything would be noticed.
    WriteFile(scratch.Data() / "LISTS.CST", "the current autoresponders");
    // Taken from the scratch root, so leftovers beside the data folder count as a change as well
    // as edits inside it.
    const auto before = Snapshot(scratch.Root());

    // The check on its own must agree with what the restore then does.
    EXPECT_EQ(HoldsBackupFiles(archive.string()), c.refusal.empty());
    const bool restored = UnzipDataFolder(archive.string(), scratch.Data().string());
    if (c.refusal.empty()) {
      EXPECT_TRUE(restored) << GetLastErrorText();
      EXPECT_NE(ReadFile(scratch.Data() / "LISTS.CST"), "the current autoresponders");
      continue;
    }
    EXPECT_FALSE(restored);
    EXPECT_EQ(GetLastErrorText(), c.refusal + kept);
    EXPECT_EQ(Snapshot(scratch.Root()), before);
  }
}

// Archives that must be refused whole: the data folder and everything beside and above
// it stay as they were.
TEST(DataArchive, RefusedArchivesLeaveEverythingAsItWas) {
  struct Case {
    const char* what;
    std::vector<ZipEntry> entries;
  };
  // Each case is a backup but for its hostile entries, which come after the backup's
  // own files: the entry is what gets the archive refused.
  const ZipEntry good{"file", "Solvej.cfg", "restored"};
  // "Mail/../../x" goes down one folder and up two, so it ends beside the data folder. "Mail//x"
  // and "./x" would stay inside and are refused all the same. The last two cases clash with the
  // "Solvej.cfg" that comes first in the archive.
  const std::vector<Case> cases = {
      {"parent folder", {{"file", "../x", "escaped"}}},
      {"parent below a folder", {{"file", "Mail/../../x", "escaped"}}},
      {"absolute", {{"file", "/tmp/archivetest-absolute", "escaped"}}},
      {"drive", {{"file", "C:\\x", "escaped"}}},
      {"drive without separator", {{"file", "C:x", "escaped"}}},
      {"backslashes", {{"file", "a\\..\\..\\x", "escaped"}}},
      {"link", {{"link", "link", "/etc"}}},
      {"link then a file through it", {{"link", "Mail", "../.."}, {"file", "Mail/x", "escaped"}}},
      {"fifo", {{"fifo", "pipe", ""}}},
      {"empty part", {{"file", "Mail//x", "odd"}}},
      {"dot part", {{"file", "./x", "odd"}}},
      {"named twice", {{"file", "Solvej.cfg", "again"}}},
      {"file then folder of that name", {{"dir", "Solvej.cfg/", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScratch scratch;
    WriteFile(scratch.Data() / "Solvej.cfg", "current");
    WriteFile(scratch.Data() / "Mail" / "1.eml", "current mail");
    const fs::path archive = scratch.Root() / "hostile.zip";
    // Both files a backup must hold are there, so the check for them passes and the refusal has to
    // come from the entries added after.
    std::vector<ZipEntry> entries = {good, {"file", "LISTS.CST", "table"}};
    entries.insert(entries.end(), c.entries.begin(), c.entries.end());
    MakeZip(archive, entries);
    const auto before = Snapshot(scratch.Root());

    EXPECT_FALSE(UnzipDataFolder(archive.string(), scratch.Data().string()));
    EXPECT_FALSE(GetLastErrorText().empty());
    // Guards the purpose of the test: a refusal for missing backup files would pass the checks
    // above without the hostile entry having been judged.
    EXPECT_EQ(GetLastErrorText().find("not a backup"), std::string::npos) << GetLastErrorText();
    EXPECT_EQ(Snapshot(scratch.Root()), before);
    // This path lies outside the scratch root, where the snapshot cannot see it.
    EXPECT_FALSE(fs::exists("/tmp/archivetest-absolute"));
  }
}

// Broken archives: not a zip file, cut short, damaged data.
TEST(DataArchive, BrokenArchivesLeaveTheDataFolderAsItWas) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*spoil)(const fs::path& archive);
  };
  // A zip is read from the record at its end, which takes at least 22 bytes, so losing 30 bytes or
  // half the file destroys it or cuts into it.
  const std::vector<Case> cases = {
      {"no archive", [](const fs::path& a) { WriteFile(a, "this is a text file, not an archive\n"); }},
      {"empty file", [](const fs::path& a) { WriteFile(a, ""); }},
      {"cut short", [](const fs::path& a) { fs::resize_file(a, fs::file_size(a) - 30); }},
      {"cut in the middle", [](const fs::path& a) { fs::resize_file(a, fs::file_size(a) / 2); }},
      {"damaged bytes",
       [](const fs::path& a) {
         // Stored data sits as it is in the file: one changed byte spoils its CRC.
         std::string bytes = ReadFile(a);
         const size_t at = bytes.find("PAYLOADPAYLOAD");
         // Leaves only this lambda: the failure is recorded and the index below is not used, but
         // the calling test goes on.
         ASSERT_NE(at, std::string::npos);
         // Turns "PAYLOAD" into "PAYXOAD". The length stays the same, so the archive's offsets
         // still hold and only the checksum is wrong.
         bytes[at + 3] = 'X';
         WriteFile(a, bytes);
       }},
      {"missing file", [](const fs::path& a) { fs::remove(a); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CScratch scratch;
    WriteFile(scratch.Data() / "Solvej.cfg", "current");
    const fs::path archive = scratch.Root() / "broken.zip";
    // The first entry is intact, so with damaged bytes in the second one a good file comes before
    // the error and must still not reach the data folder.
    MakeZip(archive, {{"file", "Solvej.cfg", "first entry"}, {"stored", "LISTS.CST", "PAYLOADPAYLOAD"}});
    c.spoil(archive);
    // Taken after the spoiling, since that changes or removes the archive, which is part of the
    // snapshot.
    const auto before = Snapshot(scratch.Root());

    EXPECT_FALSE(UnzipDataFolder(archive.string(), scratch.Data().string()));
    // Only the closing part is compared; the reason before it may differ from case to case.
    EXPECT_TRUE(GetLastErrorText().ends_with(std::string("\n") + kRestoreKeptData)) << GetLastErrorText();
    EXPECT_EQ(Snapshot(scratch.Root()), before);
  }
}

TEST(DataArchive, AnArchiveInsideTheDataFolderIsRefusedBothWays) {
  CScratch scratch;
  WriteFile(scratch.Data() / "Solvej.cfg", "current");
  WriteFile(scratch.Data() / "LISTS.CST", "table");
  const fs::path outside = scratch.Root() / "backup.zip";
  ASSERT_TRUE(ZipDataFolder(scratch.Data().string(), outside.string()));
  // A copy of a valid backup, so its place is the only ground for refusing it.
  fs::copy_file(outside, scratch.Data() / "inside.zip");
  const auto before = Snapshot(scratch.Root());

  // The data folder has no "Mail" here: the place must be judged although part of the path does
  // not exist, and the refused backup must not create it.
  EXPECT_FALSE(ZipDataFolder(scratch.Data().string(), (scratch.Data() / "Mail" / "new.zip").string()));
  EXPECT_FALSE(UnzipDataFolder((scratch.Data() / "inside.zip").string(), scratch.Data().string()));
  // The same through a path that only resolves into it.
  EXPECT_FALSE(UnzipDataFolder((scratch.Root() / "sub" / ".." / "sub" / "3" / "inside.zip").string(),
                               scratch.Data().string()));
  EXPECT_EQ(Snapshot(scratch.Root()), before);
}

TEST(DataArchive, InsideFolderIsDecidedOnResolvedPaths) {
  CScratch scratch;
  const fs::path data = scratch.Data();
  fs::create_symlink(data, scratch.Root() / "alias");
  struct Case {
    fs::path path;
    bool inside;
  };
  // "3x" and "3.zip" begin with the same text as the data folder "3" but lie beside it, so
  // comparing the paths as plain text would get them wrong. The folder itself counts as inside,
  // and the files need not exist.
  const std::vector<Case> cases = {
      {data / "a.zip", true},
      {data / "Mail" / "deeper" / "a.zip", true},
      {data, true},
      {scratch.Root() / "alias" / "a.zip", true},
      {data / ".." / "3" / "a.zip", true},
      {data / ".." / "a.zip", false},
      {scratch.Root() / "sub" / "3x" / "a.zip", false},
      {scratch.Root() / "sub" / "3.zip", false},
      {scratch.Root() / "a.zip", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPathInsideFolder(c.path.string(), data.string()), c.inside) << c.path;
    // A slash at the end of the folder must not change the answer.
    EXPECT_EQ(IsPathInsideFolder(c.path.string(), data.string() + "/"), c.inside) << c.path << " (folder with /)";
  }
}

}  // namespace

namespace {

// Given through a link, the folder is restored where it really is; the link stays a link.
TEST(DataArchive, RestoreThroughALinkToTheDataFolder) {
  CScratch scratch;
  WriteFile(scratch.Data() / "old.txt", "old");
  const fs::path link = scratch.Root() / "link-to-data";
  fs::create_directory_symlink(scratch.Data(), link);
  const fs::path archive = scratch.Root() / "in.zip";
  MakeZip(archive, {{"file", "Solvej.cfg", "new"}, {"file", "LISTS.CST", "table"}});

  ASSERT_TRUE(UnzipDataFolder(archive.string(), link.string() + "/")) << GetLastErrorText();

  // A restore that moved entries at the given path instead of the resolved one could have put a
  // real folder in the link's place.
  EXPECT_TRUE(fs::is_symlink(link));
  const std::map<std::string, std::string> restored = {{"LISTS.CST", "F:table"}, {"Solvej.cfg", "F:new"}};
  EXPECT_EQ(Snapshot(scratch.Data()), restored);
  const std::map<std::string, std::string> beside = {
      {"3", "D"}, {"3/LISTS.CST", "F:table"}, {"3/Solvej.cfg", "F:new"}};
  // The link lies one level up, so "sub" may hold only the data folder and its two files; staging
  // left beside the real folder would show here.
  EXPECT_EQ(Snapshot(scratch.Root() / "sub"), beside);
}

}  // namespace
