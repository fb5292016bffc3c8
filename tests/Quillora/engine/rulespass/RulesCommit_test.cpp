// The commit of a processed message over real folders: what a commit moves and leaves, the
// staging folders kept from message to message and set apart after a message that was not
// committed, and what the next step finds of a commit that a kill interrupted at each
// point (a plan with or without its message, some files already moved, the record folders
// of the earlier form, the undo record of a prospect change).
#include "Quillora/engine/rulespass/RulesCommit.h"

#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/engine/actions/ProspectChanges.h"
#include "Quillora/engine/actions/ProspectUndo.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

namespace fs = std::filesystem;

class RulesCommitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = test_home::Root() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(root_);
    fs::create_directories(Inbox() / "100");
    fs::create_directories(Staging());
  }

  fs::path Inbox() const { return root_ / "inbox"; }
  fs::path Staging() const { return root_ / "staging"; }
  fs::path Target(const std::string& name) const { return root_ / name; }
  fs::path Records() const { return Inbox() / ".Committing"; }

  static void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
  }
  // A received message in the inbox's batch.
  std::string Received(const std::string& name) const {
    const fs::path file = Inbox() / "100" / (name + ".eml");
    Write(file, "Subject: " + name + "\n\n");
    return file.string();
  }
  // A file queued into a staging folder, in a batch as the queueing makes it.
  static void Stage(const std::string& folder, const std::string& name) {
    Write(fs::path(folder) / "7" / (name + ".eml"), name);
  }
  // The texts of the "*.eml" files under a folder, sorted.
  static std::multiset<std::string> Texts(const fs::path& folder) {
    std::multiset<std::string> texts;
    if (!fs::exists(folder)) return texts;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".eml") continue;
      std::ifstream in(entry.path());
      texts.insert(std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return texts;
  }

  fs::path root_;
};

TEST_F(RulesCommitTest, ACommitMovesEveryStagedFileAndTheStagingFoldersStayForTheNextMessage) {
  CRulesStaging staging(Staging().string(), Inbox().string());
  const std::string out = staging.FolderFor(Target("outbox").string());
  const std::string trash = staging.FolderFor(Target("trash").string());
  EXPECT_EQ(staging.FolderFor(Target("outbox").string()), out);  // one folder per target
  EXPECT_NE(out, trash);
  EXPECT_TRUE(staging.Moves().empty());  // nothing made before the first file

  for (const std::string name : {"first", "second"}) {
    Stage(out, name + "-reply");
    Stage(trash, name + "-copy");
    CommitProcessedMessage(Received(name), Inbox().string(), staging.Moves());
    EXPECT_EQ(Texts(Inbox()), std::multiset<std::string>{}) << name;
    EXPECT_TRUE(fs::is_empty(Records())) << name;
    EXPECT_EQ(Texts(Staging()), std::multiset<std::string>{}) << name;
    EXPECT_EQ(staging.FolderFor(Target("outbox").string()), out) << name;
  }
  EXPECT_EQ(Texts(Target("outbox")), (std::multiset<std::string>{"first-reply", "second-reply"}));
  EXPECT_EQ(Texts(Target("trash")), (std::multiset<std::string>{"first-copy", "second-copy"}));

  // A message that staged nothing is simply deleted.
  CommitProcessedMessage(Received("third"), Inbox().string(), staging.Moves());
  EXPECT_EQ(Texts(Inbox()), std::multiset<std::string>{});
  EXPECT_EQ(Texts(Target("outbox")).size(), 2u);
}

TEST_F(RulesCommitTest, AMessageThatWasNotCommittedKeepsItsFilesFromTheNextCommit) {
  {
    CRulesStaging staging(Staging().string(), Inbox().string());
    const std::string abandoned = staging.FolderFor(Target("outbox").string());
    Stage(abandoned, "never sent");
    staging.Abandon();
    const std::string fresh = staging.FolderFor(Target("outbox").string());
    EXPECT_NE(fresh, abandoned);
    Stage(fresh, "reply");
    CommitProcessedMessage(Received("answered"), Inbox().string(), staging.Moves());
    EXPECT_EQ(Texts(Target("outbox")), std::multiset<std::string>{"reply"});
    // Abandoning a message that staged nothing (the folders are empty) keeps the folders.
    staging.Abandon();
    EXPECT_EQ(staging.FolderFor(Target("outbox").string()), fresh);
  }
  // Nothing left unfinished: the end of the step removes the staging folders.
  EXPECT_TRUE(fs::is_empty(Staging()));
}

// What a kill left in the records folder, and what the next step makes of it. A message
// whose rules changed a prospect has an undo record: its change stands once the message
// moved beside its plan, and is taken back otherwise, so that the message, still in the
// inbox, runs again against the prospects it found the first time.
TEST_F(RulesCommitTest, TheNextStepFinishesACommittedMessageOnceAndDropsAnUncommittedOne) {
  struct Case {
    const char* what;
    bool messageMoved;   // the commit's deciding rename happened
    bool oneFileMoved;   // the kill came after the first staged file went on
    bool recordFolder;   // the form an earlier version wrote
    bool prospectAdded = false;  // the rules added the sender as a prospect before the kill
    bool planWritten = true;     // the kill came after the plan was written
  } const cases[] = {
      {"plan written, message still in the inbox", false, false, false},
      {"message beside its plan", true, false, false},
      {"one file already moved", true, true, false},
      {"record folder without its message", false, false, true},
      {"record folder with its message", true, false, true},
      {"prospect added, no plan yet", false, false, false, true, false},
      {"prospect added, plan written, message still in the inbox", false, false, false, true},
      {"prospect added, message beside its plan", true, false, false, true},
      {"prospect added, one file already moved", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    const std::string outbox = Target("outbox").string();
    const std::string message = Received("asked");
    CMailingList list = GetMailingLists().GetAt(GetMailingLists().Add());
    if (c.prospectAdded) {
      // The change as the rules make it, its undo record written first; the kill then
      // leaves the record behind.
      CProspectUndoScope undo(ProspectUndoPath(message, Inbox().string()));
      CMessage sent;
      sent.Parse("From: joe@example.org\nSubject: Join\nContent-Type: text/plain\n\nIn.\n");
      CSafeMutex changeMutex(kProspectChangeMutexName);
      ASSERT_TRUE(AddSenderAsProspect(list, sent, changeMutex));
    }
    if (c.recordFolder) {
      const fs::path record = Records() / "100-asked";
      Write(record / "0" / "7" / "1.eml", "reply");
      Write(record / "targets", outbox + "\n");
      if (c.messageMoved) fs::rename(message, record / "message");
    } else {
      const fs::path staged = Staging() / "1" / "0-0" / "7";
      fs::create_directories(Records());
      Write(staged / "1.eml", "reply");
      Write(staged / "2.eml", "copy");
      if (c.planWritten)
        std::ofstream(Records() / "100-asked.plan") << (staged / "1.eml").string() << "\n" << outbox << "\n"
                                                     << (staged / "2.eml").string() << "\n" << outbox << "\n";
      if (c.messageMoved) fs::rename(message, Records() / "100-asked.message");
      if (c.oneFileMoved) Write(Target("outbox") / "9" / "1.eml", "reply"), fs::remove(staged / "1.eml");
    }

    EXPECT_TRUE(FinishInterruptedCommits(Inbox().string()));
    EXPECT_TRUE(FinishInterruptedCommits(Inbox().string()));  // a second run changes nothing
    EXPECT_TRUE(fs::is_empty(Records()));
    EXPECT_EQ(list.GetMembers()->Exists("joe@example.org"), c.prospectAdded && c.messageMoved);
    list.Delete();
    const std::multiset<std::string> expected =
        !c.messageMoved ? std::multiset<std::string>{}
        : c.recordFolder ? std::multiset<std::string>{"reply"}
                         : std::multiset<std::string>{"copy", "reply"};
    EXPECT_EQ(Texts(Target("outbox")), expected);
    // Uncommitted, the message waits in the inbox to be processed again.
    EXPECT_EQ(fs::exists(message), !c.messageMoved);
  }
}

// A plan left unfinished keeps the staging folders for the next step.
TEST_F(RulesCommitTest, TheStagingFoldersStayWhileACommitIsUnfinished) {
  {
    CRulesStaging staging(Staging().string(), Inbox().string());
    Stage(staging.FolderFor(Target("outbox").string()), "reply");
    // The target cannot be made: a file stands where its folder would be.
    Write(Target("outbox"), "not a folder");
    EXPECT_ANY_THROW(CommitProcessedMessage(Received("asked"), Inbox().string(), staging.Moves()));
    staging.Abandon();
  }
  EXPECT_EQ(Texts(Staging()), std::multiset<std::string>{"reply"});
  fs::remove(Target("outbox"));
  FinishInterruptedCommits(Inbox().string());
  EXPECT_EQ(Texts(Target("outbox")), std::multiset<std::string>{"reply"});
  EXPECT_TRUE(fs::is_empty(Records()));
}

}  // namespace
