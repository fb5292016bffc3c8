// The copies that mark a received message for removal: which marks write a copy into
// which trash folder, with and without a CRemovalCopies, and that the copies are the
// message as it stands.
#include "Quillora/engine/outgoing/RemovalCopies.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "OutgoingTestSupport.h"

namespace outgoing_test {
namespace {

using RemovalCopiesTest = OutgoingTest;

struct Mark {
  int row;
  const char* folder;
};

TEST_F(RemovalCopiesTest, OnlyTheFirstAutoresponderToMarkTheMessageWritesIntoAFolder) {
  struct Case {
    const char* what;
    bool scoped;
    std::vector<Mark> marks;
    std::map<std::string, size_t> copies;
  };
  const std::vector<Case> cases = {
      {"no scope: every mark writes", false, {{1, "a"}, {2, "a"}, {2, "a"}}, {{"a", 3}}},
      {"others after the first write nothing", true, {{1, "a"}, {2, "a"}, {3, "a"}}, {{"a", 1}}},
      {"the first writes all it asks for", true, {{1, "a"}, {1, "a"}, {2, "a"}, {1, "a"}}, {{"a", 3}}},
      {"each folder has its own first", true, {{1, "a"}, {2, "b"}, {2, "a"}, {1, "b"}}, {{"a", 1}, {"b", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string base = queue_ + "-" + std::to_string(&c - cases.data());
    const CMessage message = PlainMessage("X-Vek-Msg-ID: 17\nSubject: Remove me\n", "Bye.\n");
    {
      std::optional<CRemovalCopies> copies;
      if (c.scoped) copies.emplace();
      for (const Mark& mark : c.marks) {
        CRemovalCopies::SetAutoresponder(mark.row);
        QueueForRemoval(message, base + "/" + mark.folder);
      }
    }
    for (const auto& [folder, count] : c.copies) {
      const auto files = Queued(base + "/" + folder);
      EXPECT_EQ(files.size(), count) << folder;
      for (const auto& file : files) EXPECT_NE(ReadText(file).find("Subject: Remove me"), std::string::npos);
    }
  }
}

// A new message starts afresh; an inner scope neither resets the outer one nor ends it.
TEST_F(RemovalCopiesTest, EachScopeIsOneMessageAndAnInnerOneChangesNothing) {
  const CMessage message = PlainMessage("X-Vek-Msg-ID: 18\nSubject: Remove me\n", "Bye.\n");
  const std::string trash = queue_ + "/trash";
  for (int messageNumber = 0; messageNumber < 2; ++messageNumber) {
    CRemovalCopies copies;
    CRemovalCopies::SetAutoresponder(1);
    QueueForRemoval(message, trash);
    {
      CRemovalCopies inner;
      CRemovalCopies::SetAutoresponder(2);
      QueueForRemoval(message, trash);
    }
    QueueForRemoval(message, trash);  // still row 2, still the outer scope
  }
  EXPECT_EQ(Queued(trash).size(), 2u);
}

// A copy that cannot be written marks nothing: the next autoresponder writes its own.
TEST_F(RemovalCopiesTest, AFailedCopyLeavesTheFolderToTheNextAutoresponder) {
  const CMessage message = PlainMessage("X-Vek-Msg-ID: 19\nSubject: Remove me\n", "Bye.\n");
  const std::string blocked = queue_ + "/file";
  std::filesystem::create_directories(queue_);
  std::ofstream(blocked) << "not a folder";
  CRemovalCopies copies;
  CRemovalCopies::SetAutoresponder(1);
  EXPECT_ANY_THROW(QueueForRemoval(message, blocked));
  std::filesystem::remove(blocked);
  CRemovalCopies::SetAutoresponder(2);
  QueueForRemoval(message, blocked);
  EXPECT_EQ(Queued(blocked).size(), 1u);
}

}  // namespace
}  // namespace outgoing_test
