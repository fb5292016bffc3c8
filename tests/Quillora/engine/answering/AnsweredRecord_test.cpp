// The record of what each autoresponder answered: what is added is found again by the next
// rules step, a kill's torn tail and the bound's rewrite lose nothing they must keep, a
// damaged record is set aside, and an unreadable or unwritable one is an error, never an
// empty record.
#include "Quillora/engine/answering/AnsweredRecord.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/Shared/Utility/FileSizeLimit.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/engine/pass/WithoutPermissionOverride.h"

namespace {

namespace fs = std::filesystem;
using Answer = CAnsweredRecords::Answer;

const std::string kGuid = "{6f1c2a4e-0b7d-4e55-9a21-3c8d5e7f9b10}";
const std::string kOtherGuid = "{0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d}";

MessageDigest Digest(int number) { return DigestOfDownloadedText("message " + std::to_string(number)); }

std::vector<MessageDigest> Digests(int first, int last) {
  std::vector<MessageDigest> digests;
  for (int number = first; number <= last; ++number) digests.push_back(Digest(number));
  return digests;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class AnsweredRecord : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::remove_all(Folder());
    fs::remove(GetEventLogPath());
  }
  static fs::path Folder() { return fs::path(GetAppDataFolder()) / "Mail" / "Answered"; }
  static fs::path Record(const std::string& guid = kGuid) { return AnsweredRecordPath(guid); }
  static std::uintmax_t RecordSize() { return fs::file_size(Record()); }

  // The answer of a new rules step's records, as after a restart.
  static Answer Fresh(int number, const std::string& guid = kGuid) {
    std::string why;
    return CAnsweredRecords().Lookup(guid, Digest(number), why);
  }
  // The numbers in [first, last] that a new rules step finds answered.
  static std::vector<int> FreshAnswered(int first, int last) {
    CAnsweredRecords records;
    std::string why;
    std::vector<int> answered;
    for (int number = first; number <= last; ++number)
      if (records.Lookup(kGuid, Digest(number), why) == Answer::Answered) answered.push_back(number);
    return answered;
  }
  static std::string Log() { return ReadBytes(GetEventLogPath()); }
};

// Whether this thread may still write in the folder (AT_EACCESS: by the rights it has now,
// not by those of the user who started the process).
bool CanWriteIn(const fs::path& folder) { return ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) == 0; }

std::vector<int> Range(int first, int last) {
  std::vector<int> numbers;
  for (int number = first; number <= last; ++number) numbers.push_back(number);
  return numbers;
}

TEST_F(AnsweredRecord, WhatIsAddedIsFoundInTheSameStepAndAfterARestart) {
  CAnsweredRecords step;
  std::string why;
  EXPECT_EQ(step.Lookup(kGuid, Digest(3), why), Answer::NotAnswered);  // loads the (missing) record
  step.Add(kGuid, Digests(1, 2));
  step.Add(kGuid, Digests(3, 3));
  step.Add(kGuid, Digests(3, 3));  // a commit finished again after a kill
  EXPECT_EQ(step.Lookup(kGuid, Digest(3), why), Answer::Answered);

  EXPECT_EQ(FreshAnswered(0, 4), Range(1, 3));
  EXPECT_EQ(Fresh(1, "{6F1C2A4E-0B7D-4E55-9A21-3C8D5E7F9B10}"), Answer::Answered);
  EXPECT_EQ(Fresh(1, kOtherGuid), Answer::NotAnswered);
  EXPECT_EQ(Record().filename(), kGuid);
  EXPECT_EQ(RecordSize(), 16u + 4 * 16);
  EXPECT_EQ(fs::status(Record()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AnsweredRecord, ATornTailCountsItsWholeDigestsAndIsCutAtTheNextAppend) {
  AppendAnswered(kGuid, Digests(1, 2));
  const MessageDigest torn = Digest(3);
  std::ofstream(Record(), std::ios::binary | std::ios::app).write(reinterpret_cast<const char*>(torn.data()), 7);
  EXPECT_EQ(FreshAnswered(1, 3), Range(1, 2));

  AppendAnswered(kGuid, Digests(4, 4));
  EXPECT_EQ(RecordSize(), 16u + 3 * 16);
  EXPECT_EQ(FreshAnswered(1, 4), (std::vector<int>{1, 2, 4}));
}

// Bound 8: a record is rewritten when an append takes it past 10 digests.
TEST_F(AnsweredRecord, PastTheBoundTheLatestDistinctDigestsStay) {
  for (int number = 0; number <= 9; ++number) AppendAnswered(kGuid, Digests(number, number), 8);
  EXPECT_EQ(RecordSize(), 16u + 10 * 16);
  AppendAnswered(kGuid, Digests(9, 9), 8);  // recorded twice: it counts once, where it came last
  EXPECT_EQ(RecordSize(), 16u + 8 * 16);
  EXPECT_EQ(FreshAnswered(0, 12), Range(2, 9));
  // The rewrite kept them oldest first: the next one drops the oldest again.
  AppendAnswered(kGuid, Digests(10, 12), 8);
  EXPECT_EQ(FreshAnswered(0, 12), Range(5, 12));
}

struct DamagedCase {
  const char* what;
  std::string bytes;
  bool foundByAppend;  // else by a look-up
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.what; }

class DamagedRecord : public AnsweredRecord, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedRecord, IsSetAsideWithAnErrorAndANewOneStarts) {
  const DamagedCase& c = GetParam();
  fs::create_directories(Folder());
  std::ofstream(Record(), std::ios::binary) << c.bytes;
  if (c.foundByAppend)
    AppendAnswered(kGuid, Digests(1, 1));
  else
    EXPECT_EQ(Fresh(1), Answer::NotAnswered);

  EXPECT_EQ(ReadBytes(Record().string() + ".damaged"), c.bytes);
  const std::string log = Log();
  EXPECT_NE(log.find("[ERROR]"), std::string::npos) << log;
  EXPECT_NE(log.find(Record().string()), std::string::npos) << log;
  AppendAnswered(kGuid, Digests(2, 2));
  EXPECT_EQ(FreshAnswered(1, 2), c.foundByAppend ? Range(1, 2) : Range(2, 2));
}

INSTANTIATE_TEST_SUITE_P(AnsweredRecord, DamagedRecord,
                         ::testing::Values(DamagedCase{"another program's file", std::string(48, 'z'), false},
                                           DamagedCase{"shorter than a header", "QoAn", true}));

TEST_F(AnsweredRecord, AnUnreadableRecordAnswersUnreadableForTheWholeStep) {
  AppendAnswered(kGuid, Digests(1, 1));
  pass_world::WithoutPermissionOverride asUser;
  ASSERT_TRUE(pass_world::MakeUnreadable(Record()));
  if (!pass_world::CannotRead(Record())) GTEST_SKIP() << "this user reads any file";

  CAnsweredRecords step;
  std::string why;
  EXPECT_EQ(step.Lookup(kGuid, Digest(2), why), Answer::Unreadable);
  EXPECT_NE(why.find(Record().string()), std::string::npos) << why;
  EXPECT_THROW(AppendAnswered(kGuid, Digests(2, 2)), CStorageException);

  ASSERT_TRUE(pass_world::MakeReadable(Record()));
  why.clear();
  EXPECT_EQ(step.Lookup(kGuid, Digest(1), why), Answer::Unreadable) << "read again";
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(Fresh(1), Answer::Answered);
  EXPECT_EQ(fs::status(Record()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(AnsweredRecord, AFailedAppendThrowsAndLeavesTheRecordAsItWas) {
  AppendAnswered(kGuid, Digests(1, 1));
  const std::uintmax_t before = RecordSize();
  {
    // A full disk: the write gets half a digest in, then no more.
    file_limits::FileSizeLimit limit(before + 8);
    ASSERT_TRUE(limit.Set());
    try {
      AppendAnswered(kGuid, Digests(2, 2));
      ADD_FAILURE() << "no exception";
    } catch (const CStorageException& e) {
      EXPECT_NE(e.GetErrorMessage().find(Record().string()), std::string::npos) << e.GetErrorMessage();
    }
  }
  EXPECT_EQ(RecordSize(), before);
  EXPECT_EQ(FreshAnswered(1, 2), Range(1, 1));

  // A folder it may not write in: the new record of another autoresponder cannot be made.
  pass_world::WithoutPermissionOverride asUser;
  fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
  if (CanWriteIn(Folder())) {
    fs::permissions(Folder(), fs::perms::owner_all);
    GTEST_SKIP() << "this user writes in any folder";
  }
  EXPECT_THROW(AppendAnswered(kOtherGuid, Digests(1, 1)), CStorageException);
  fs::permissions(Folder(), fs::perms::owner_all);
  EXPECT_EQ(Fresh(1, kOtherGuid), Answer::NotAnswered);
}

TEST_F(AnsweredRecord, NothingIsMadeOfWhatIsNoGuid) {
  const std::string notGuid = "../../escape";
  EXPECT_THROW(AppendAnswered(notGuid, Digests(1, 1)), CVekException);
  std::string why;
  EXPECT_EQ(CAnsweredRecords().Lookup(notGuid, Digest(1), why), Answer::Unreadable);
  EXPECT_FALSE(why.empty());
  EXPECT_FALSE(fs::exists(Folder()));
}

TEST_F(AnsweredRecord, RemovingTheGoneTouchesNothingElse) {
  AppendAnswered(kGuid, Digests(1, 1));
  AppendAnswered(kOtherGuid, Digests(1, 1));
  struct Entry {
    std::string name;
    bool stays;
  };
  const std::string upperOther = "{0A9B8C7D-6E5F-4A3B-8C2D-1E0F9A8B7C6D}";
  const std::vector<Entry> entries = {
      {kGuid, true},
      {kGuid + ".damaged", true},
      {kOtherGuid, false},
      {kOtherGuid + ".damaged", false},
      {kOtherGuid + ".tmp", false},
      {upperOther, true},  // no name a record is given
      {kOtherGuid + ".old", true},
      {"notes.txt", true},
  };
  for (const Entry& entry : entries)
    if (!fs::exists(Folder() / entry.name)) std::ofstream(Folder() / entry.name) << "x";
  const std::string gone = "{11111111-2222-4333-8444-555555555555}";
  fs::create_directory(Folder() / gone);  // a folder is none of ours

  RemoveAnsweredRecordsExcept({"{6F1C2A4E-0B7D-4E55-9A21-3C8D5E7F9B10}"});
  for (const Entry& entry : entries) EXPECT_EQ(fs::exists(Folder() / entry.name), entry.stays) << entry.name;
  EXPECT_TRUE(fs::is_directory(Folder() / gone));
  EXPECT_EQ(Fresh(1), Answer::Answered);

  // A record that cannot be removed is a warning.
  AppendAnswered(kOtherGuid, Digests(1, 1));
  pass_world::WithoutPermissionOverride asUser;
  fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
  if (CanWriteIn(Folder())) {
    fs::permissions(Folder(), fs::perms::owner_all);
    GTEST_SKIP() << "this user writes in any folder";
  }
  RemoveAnsweredRecordsExcept({kGuid});
  fs::permissions(Folder(), fs::perms::owner_all);
  EXPECT_TRUE(fs::exists(Record(kOtherGuid)));
  const std::string log = Log();
  EXPECT_NE(log.find("[WARNING]"), std::string::npos) << log;
  EXPECT_NE(log.find(Record(kOtherGuid).string()), std::string::npos) << log;
}

}  // namespace
