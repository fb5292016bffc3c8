// Attachments added to and deleted from a message, with the list kept in step, and the
// reload switch.
#include "Quillora/gui/editdialogs/AttachmentEdits.h"

#include <fstream>

#include <gtest/gtest.h>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/store/StoreTestSupport.h"

namespace {

class AttachmentEditsTest : public ::testing::Test {
 protected:
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = folder_ / name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  // A message with attachments a0.txt .. a<n-1>.txt whose contents are "content i".
  CMimeMessage MessageWith(int count) {
    CMimeMessage message;
    message.Parse("From: a@example.org\r\nSubject: Files\r\n\r\nBody\r\n");
    for (int i = 0; i < count; ++i)
      AddAttachmentFile(message, File("a" + std::to_string(i) + ".txt", "content " + std::to_string(i)));
    return message;
  }
  CTestFolder folder_;
};

TEST_F(AttachmentEditsTest, AddedFilesCarryTheirPathAndAFileMayComeTwice) {
  CMimeMessage message = MessageWith(0);
  const std::string path = File("report.pdf", "%PDF-1.4 not really");
  EXPECT_EQ(AddAttachmentFile(message, path), "report.pdf");
  EXPECT_EQ(AddAttachmentFile(message, path), "report.pdf");
  ASSERT_EQ(message.GetAttachmentCount(), 2u);
  EXPECT_EQ(AttachmentNames(message), (std::vector<std::string>{"report.pdf", "report.pdf"}));
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(message.GetAttachment(i)->GetHeader("X-Qo-Attachment-Path"), path);
    EXPECT_EQ(message.GetAttachment(i)->GetDecodedContent(), "%PDF-1.4 not really");
  }
  // Written and read back, both parts and their paths are still there; the text too.
  CMimeMessage reread;
  reread.Parse(message.ToString());
  EXPECT_EQ(AttachmentNames(reread), AttachmentNames(message));
  EXPECT_EQ(reread.GetAttachment(1)->GetHeader("X-Qo-Attachment-Path"), path);
  EXPECT_EQ(reread.GetBody(), "Body");
}

TEST_F(AttachmentEditsTest, AFileThatCannotBeReadChangesNothing) {
  CMimeMessage message = MessageWith(1);
  const std::string before = message.ToString();
  EXPECT_THROW(AddAttachmentFile(message, folder_ / "missing.bin"), CVekException);
  EXPECT_EQ(message.ToString(), before);
}

TEST_F(AttachmentEditsTest, DeletionKeepsListAndMessageInStepAndMovesTheFocus) {
  struct Case {
    int count;
    std::vector<long> selected;
    std::vector<long> removedOrder;
    std::vector<int> left;  // the original numbers of the attachments left
    long focus;
  };
  const Case cases[] = {
      // Entries 1 and 3 of five: 3 goes first, the focus goes to the old entry 4.
      {5, {1, 3}, {3, 1}, {0, 2, 4}, 2},
      {5, {3, 1}, {3, 1}, {0, 2, 4}, 2},
      // The last ones: no entry follows, so the one before the lowest.
      {5, {3, 4}, {4, 3}, {0, 1, 2}, 2},
      {5, {0}, {0}, {1, 2, 3, 4}, 0},
      {5, {0, 4}, {4, 0}, {1, 2, 3}, 0},
      {3, {0, 1}, {1, 0}, {2}, 0},
      {1, {0}, {0}, {}, -1},
      {3, {0, 1, 2}, {2, 1, 0}, {}, -1},
      // Duplicates and indices past the end are ignored.
      {3, {1, 1, 7, -1}, {1}, {0, 2}, 1},
      {2, {}, {}, {0, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " attachments, " << c.selected.size() << " selected");
    CMimeMessage message = MessageWith(c.count);
    std::vector<std::string> list = AttachmentNames(message);
    std::vector<long> removed;
    const long focus = DeleteAttachments(message, c.selected, [&](long index) {
      removed.push_back(index);
      list.erase(list.begin() + index);
      EXPECT_EQ(list, AttachmentNames(message)) << "after removing " << index;
    });
    EXPECT_EQ(removed, c.removedOrder);
    EXPECT_EQ(focus, c.focus);
    ASSERT_EQ(message.GetAttachmentCount(), c.left.size());
    for (size_t i = 0; i < c.left.size(); ++i)
      EXPECT_EQ(message.GetAttachment(i)->GetDecodedContent(), "content " + std::to_string(c.left[i]));
  }
}

TEST_F(AttachmentEditsTest, OnlyAListOfMoreThanOneEntryAsks) {
  EXPECT_FALSE(AttachmentDeletionNeedsQuestion(0));
  EXPECT_FALSE(AttachmentDeletionNeedsQuestion(1));
  EXPECT_TRUE(AttachmentDeletionNeedsQuestion(2));
  EXPECT_TRUE(AttachmentDeletionNeedsQuestion(5));
}

TEST_F(AttachmentEditsTest, ReloadSwitchWritesYesOrRemovesTheField) {
  CMimeMessage message = MessageWith(1);
  EXPECT_FALSE(IsAttachmentReloadOn(message));
  SetAttachmentReload(message, true);
  EXPECT_EQ(message.GetHeader("X-Qo-Update-Attachments"), "Yes");
  EXPECT_TRUE(IsAttachmentReloadOn(message));
  SetAttachmentReload(message, false);
  EXPECT_EQ(message.ToString().find("X-Qo-Update-Attachments"), std::string::npos);
  // Any value counts as on.
  message.SetHeader("X-Qo-Update-Attachments", "1");
  EXPECT_TRUE(IsAttachmentReloadOn(message));
}

}  // namespace
