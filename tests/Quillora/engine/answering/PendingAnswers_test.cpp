// The list of answers still to record: every answer on it reaches its record, and one
// record that refuses holds back nothing but its own answers.
#include "Quillora/engine/answering/PendingAnswers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

namespace fs = std::filesystem;

const std::string kRefusing = "{6f1c2a4e-0b7d-4e55-9a21-3c8d5e7f9b10}";
const std::string kTaking = "{0a9b8c7d-6e5f-4a3b-8c2d-1e0f9a8b7c6d}";

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(PendingAnswers, ARefusingRecordKeepsOnlyItsOwnAnswersOnTheList) {
  const fs::path list = fs::path(GetAppDataFolder()) / "pending.answered";
  fs::create_directories(list.parent_path());
  const std::vector<MessageDigest> digests = {DigestOfDownloadedText("one"), DigestOfDownloadedText("two")};
  // The refusing autoresponder first: the one after it is recorded all the same.
  {
    std::ofstream(list, std::ios::binary) << PendingAnswersText({kRefusing, kTaking}, digests);
  }
  std::map<std::string, int> recorded;
  const RecordAnswer record = [&recorded](const std::string& guid, const MessageDigest&) {
    if (guid == kRefusing) ThrowVekException("the record refuses");
    ++recorded[guid];
  };
  EXPECT_THROW(RecordPendingAnswers(list.string(), record), CException);
  EXPECT_EQ(recorded, (std::map<std::string, int>{{kTaking, 2}}));
  EXPECT_EQ(ReadAll(list), PendingAnswersText({kRefusing}, digests));

  // Once the record takes it, the list records what it still holds, and no more.
  recorded.clear();
  RecordPendingAnswers(list.string(), [&recorded](const std::string& guid, const MessageDigest&) { ++recorded[guid]; });
  EXPECT_EQ(recorded, (std::map<std::string, int>{{kRefusing, 2}}));
  fs::remove(list);
}

}  // namespace
