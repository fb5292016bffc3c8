/*
 * Checks how messages are laid out and moved on disk: an account folder holds batch folders, a
 * batch holds .eml files, and dot folders such as .Queue, .Sent and .Errors hold batches of their
 * own. The tests go through the free functions and through the account, batch, iterator and list
 * classes, then compare what these report with the files themselves. Each test builds its tree
 * under base_, often by writing files directly, so that a limit of thousands is reached without
 * thousands of calls.
 */
#include "Quillora/Shared/SendDaemon/Account.h"

#include <fcntl.h>
#include <thread>
#include <unistd.h>

#include "Quillora/Shared/SendDaemon/MessageIterator.h"
#include "Quillora/Shared/SendDaemon/SendDaemonUtils.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using AccountTest = test_home::FolderPerTest;

// The caller keeps names and index between calls: a new batch is appended to names, and index is
// the position of the batch in use.
TEST_F(AccountTest, QueueingFillsABatchWithTwoThousandMessagesThenOpensAnother) {
  const std::string account = (base_ / "acct").string();
  std::vector<std::string> names;
  int index = 0;
  ASSERT_TRUE(QueueMessageText(MessageText("first"), account, index, names));
  ASSERT_EQ(names.size(), 1u);
  const fs::path batch = fs::path(account) / names[0];
  // One message queued plus 1998 made here gives 1999, so the next call places the 2000th in the
  // same batch and the one after it must open a second.
  MakeEmptyFiles(batch, 1998);
  ASSERT_TRUE(QueueMessageText(MessageText("2000th"), account, index, names));
  EXPECT_EQ(names.size(), 1u);
  ASSERT_TRUE(QueueMessageText(MessageText("2001st"), account, index, names));
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(index, 1);
  int inFirst = 0;
  ASSERT_TRUE(CountMessageFiles(batch.string(), inFirst));
  EXPECT_EQ(inFirst, 2000);
  // Written files are CR LF on disk, named n.eml, and no temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(fs::path(account) / names[1])) {
    EXPECT_EQ(entry.path().extension(), ".eml");
    EXPECT_NE(ReadAll(entry.path()).find("Subject: 2001st\r\n"), std::string::npos);
  }
  for (const auto& entry : fs::directory_iterator(batch)) EXPECT_NE(entry.path().extension(), ".tmp");
}

// One thread queues while this one lists and reads. A file that appeared under its final name
// before it was fully written would be caught without its last line.
TEST_F(AccountTest, AReaderNeverSeesAQueuedMessageHalfWrittenOrEmpty) {
  const std::string account = (base_ / "acct").string();
  // END comes last, so a file cut short at any point lacks it. The line ends become CR LF on the
  // way to disk, which is why the check below looks for "END\r\n".
  const std::string text = MessageText("big") + std::string(200000, 'x') + "\nEND\n";
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<std::string> names;
    int index = 0;
    // EXPECT, not ASSERT: a fatal assertion would return from the lambda before done is set, and
    // the reading loop would never end.
    for (int i = 0; i < 60; ++i) EXPECT_TRUE(QueueMessageText(text, account, index, names));
    done = true;
  });
  size_t seen = 0;
  while (!done.load()) {
    for (const fs::path& file : MessagesIn(account)) {
      const std::string bytes = ReadAll(file);
      // A name that was listed may be gone by the time it is read; what ReadAll gave then says
      // nothing about a queued message.
      if (!fs::exists(file)) continue;
      ASSERT_TRUE(bytes.size() > 5 && bytes.ends_with("END\r\n")) << file << " has " << bytes.size() << " bytes";
      ++seen;
    }
  }
  writer.join();
  EXPECT_EQ(CountIn(account), 60u);
  // Without this the test could pass having checked nothing, if the writer finished before the
  // first listing.
  EXPECT_GT(seen, 0u);
}

// Unlike the queue functions, which stop at exactly 2000, a CBatchFolder still adds to a batch
// that holds 5000. The first message makes 5001, the second finds no room and opens another batch,
// and the total is 5002.
TEST_F(AccountTest, ABatchOfTheDaemonTakesOneMoreAtFiveThousandThenANewOneOpens) {
  const fs::path folder = base_ / "acct" / ".Sent";
  MakeEmptyFiles(folder / "17", 5000);
  const fs::path source = base_ / "source.eml";
  CBatchFolder sent;
  ASSERT_TRUE(sent.Open(folder.string()));
  for (int i = 0; i < 2; ++i) {
    // The source is written anew in each round because the move takes it away.
    WriteAll(source, MessageText("m"));
    ASSERT_TRUE(sent.AddMessage(source.string(), true, true)) << GetLastErrorText();
  }
  EXPECT_EQ(sent.GetBatches().size(), 2u);
  int count = 0;
  ASSERT_TRUE(CountMessageFiles((folder / "17").string(), count));
  EXPECT_EQ(count, 5001);
  ASSERT_TRUE(sent.GetMessageCount(count));
  EXPECT_EQ(count, 5002);
}

// The first flag of AddMessageGetPath chooses move (true) or copy (false), the second whether the
// file keeps its modification time.
TEST_F(AccountTest, MovesRenameKeepingTheTimeAndCopiesLeaveTheSource) {
  const fs::path source = base_ / "in" / "1.eml";
  WriteAll(source, MessageText("moved"));
  SetTime(source, 1000000000);
  CBatchFolder target;
  ASSERT_TRUE(target.Open((base_ / "acct" / ".Queue").string()));
  std::string copied;
  ASSERT_TRUE(target.AddMessageGetPath(source.string(), false, true, copied));
  EXPECT_TRUE(fs::exists(source));
  EXPECT_EQ(TimeOf(copied), 1000000000);

  struct stat before {};
  // The inode must be read before the move, while the source path still exists. A rename keeps it;
  // a copy made beside a living source would have another.
  ASSERT_EQ(::stat(source.c_str(), &before), 0);
  std::string moved;
  ASSERT_TRUE(target.AddMessageGetPath(source.string(), true, true, moved));
  EXPECT_FALSE(fs::exists(source));
  struct stat after {};
  ASSERT_EQ(::stat(moved.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a move is a rename, not a copy";
  EXPECT_EQ(TimeOf(moved), 1000000000);
  EXPECT_NE(copied, moved);

  // Without keeping the time the moved file carries the time of the move.
  std::string blocked;
  CBatchFolder blockedFolder;
  ASSERT_TRUE(blockedFolder.Open((base_ / "acct" / ".Blocked").string()));
  ASSERT_TRUE(blockedFolder.AddMessageGetPath(moved, true, false, blocked));
  // The file carried the time 1000000000 until now, so a time within five seconds of the clock can
  // only come from this move.
  EXPECT_GE(TimeOf(blocked), CurrentTime() - 5);
}

// A move claims its name with the rename itself: a candidate name already taken in the
// target folder is passed over, and the message that holds it stays as it was.
TEST_F(AccountTest, AMoveNeverReplacesAMessageThatHoldsTheName) {
  const fs::path queue = base_ / "acct" / ".Queue";
  fs::create_directories(queue);
  WriteAll(queue / "5.eml", MessageText("already queued"));
  const std::string queued = ReadAll(queue / "5.eml");
  const fs::path source = base_ / "in" / "1.eml";
  WriteAll(source, MessageText("moved"));
  const std::string moving = ReadAll(source);

  // The move is offered 5.eml twice, both times taken, and succeeds with the third candidate,
  // 6.eml.
  std::vector<std::string> candidates = {"5.eml", "5.eml", "6.eml"};
  size_t next = 0;
  // The index stops at the last entry, so further requests would get 6.eml again instead of an
  // exception from at().
  SetMessageNameSourceForTests([&] { return candidates.at(std::min(next++, candidates.size() - 1)); });
  std::string moved;
  const bool ok = MoveMessageToFolder(source.string(), queue.string(), moved);
  // The hook refers to locals of this test, so it is removed before the first assertion that could
  // return early; the result waits in ok until then.
  SetMessageNameSourceForTests({});
  ASSERT_TRUE(ok) << GetLastErrorText();
  EXPECT_EQ(fs::path(moved).filename(), "6.eml");
  EXPECT_EQ(ReadAll(queue / "5.eml"), queued);
  EXPECT_EQ(ReadAll(queue / "6.eml"), moving);
  EXPECT_FALSE(fs::exists(source));
}

// rename() cannot cross file systems, so here the content and the time have to be carried over
// explicitly before the source goes.
TEST_F(AccountTest, AMoveAcrossFileSystemsCopiesThenDeletesTheSource) {
  const fs::path shm = "/dev/shm";
  struct stat a {};
  struct stat b {};
  if (::stat(shm.c_str(), &a) != 0 || ::stat(base_.c_str(), &b) != 0 || a.st_dev == b.st_dev)
    GTEST_SKIP() << "needs /dev/shm on a file system other than the test folder's";
  // /dev/shm is shared by the whole machine, unlike base_, so the process id keeps concurrent runs
  // apart.
  const fs::path source = shm / ("quillora-move-" + std::to_string(::getpid()) + ".eml");
  WriteAll(source, MessageText("across"));
  SetTime(source, 1200000000);
  std::string moved;
  ASSERT_TRUE(MoveMessageToFolder(source.string(), (base_ / "batch").string(), moved)) << GetLastErrorText();
  EXPECT_FALSE(fs::exists(source));
  EXPECT_EQ(ReadAll(moved), MessageText("across"));
  EXPECT_EQ(TimeOf(moved), 1200000000);
}

TEST_F(AccountTest, ExpireMovesOnlyFailuresOlderThanTheCutOff) {
  CAccount account;
  ASSERT_TRUE(account.SetRootFolder((base_ / "acct").string()));
  const fs::path errors = base_ / "acct" / ".Errors" / "5";
  WriteAll(errors / "1.eml", MessageText("old"));
  WriteAll(errors / "2.eml", MessageText("new"));
  SetTime(errors / "1.eml", 1000);
  SetTime(errors / "2.eml", 5000);
  ASSERT_TRUE(account.ExpireMessages(1000));  // strictly before: nothing
  EXPECT_EQ(CountIn(base_ / "acct" / ".Expired"), 0u);
  // With files at 1000 and 5000, a cut-off of 4000 takes only the first, which keeps its time of
  // 1000 in .Expired.
  ASSERT_TRUE(account.ExpireMessages(4000));
  const auto expired = MessagesIn(base_ / "acct" / ".Expired");
  ASSERT_EQ(expired.size(), 1u);
  EXPECT_NE(ReadAll(expired[0]).find("Subject: old"), std::string::npos);
  EXPECT_EQ(TimeOf(expired[0]), 1000);
  EXPECT_EQ(CountIn(base_ / "acct" / ".Errors"), 1u);
}

// Files directly in the account folder, dot folders, empty batches and files other than messages
// are all passed over. Having no batch at all is no error for Initialize; it shows only in
// MoveFirst.
TEST_F(AccountTest, TheIteratorWalksBatchesOnly) {
  const fs::path account = base_ / "acct";
  WriteAll(account / ".Queue" / "1" / "1.eml", MessageText("queued"));
  WriteAll(account / "loose.eml", MessageText("loose"));
  CMessageIterator iterator;
  ASSERT_TRUE(iterator.Initialize(account.string()));
  std::string path;
  EXPECT_FALSE(iterator.GetCurrentMessage(path));
  EXPECT_FALSE(iterator.MoveFirst());
  EXPECT_EQ(GetLastErrorText(), "No batch folders.");

  WriteAll(account / "7" / "1.eml", MessageText("a"));
  WriteAll(account / "7" / "note.txt", "not a message");
  WriteAll(account / "9" / "2.eml", MessageText("b"));
  fs::create_directories(account / "8");
  std::vector<std::string> seen;
  // These batches were made after Initialize, so the walk finds them only because MoveFirst looks
  // at the disk again.
  for (bool more = iterator.MoveFirst(); more; more = iterator.MoveNext()) {
    ASSERT_TRUE(iterator.GetCurrentMessage(path));
    seen.push_back(fs::path(path).parent_path().filename().string() + "/" + fs::path(path).filename().string());
  }
  // Directory order is not fixed, so the test compares the set of messages and not their sequence.
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<std::string>{"7/1.eml", "9/2.eml"}));
  EXPECT_EQ(GetLastErrorText(), "No more messages.");
}

TEST_F(AccountTest, TheAccountListKeepsEachRootOnceAndRefusesForeignFolders) {
  const fs::path root = base_ / "Outbox";
  fs::create_directories(root / "1");
  fs::create_directories(root / "x");
  fs::create_directories(root / ".hidden");
  CAccountList list;
  ASSERT_TRUE(list.Load(root.string()));
  // Folders 1 and x count as accounts; .hidden does not.
  EXPECT_EQ(list.GetCount(), 2);
  // A trailing slash and a detour through x/.. both name folder 1, which is already listed: the
  // call succeeds and the count stays at 2.
  ASSERT_TRUE(list.AddAccount((root / "1" / "").string()));
  ASSERT_TRUE(list.AddAccount((root / "x" / ".." / "1").string()));
  EXPECT_EQ(list.GetCount(), 2);

  CAccount made;
  ASSERT_TRUE(list.CreateAccount(made));
  EXPECT_EQ(list.GetCount(), 3);
  std::string madeRoot;
  ASSERT_TRUE(made.GetRootFolder(madeRoot));
  // The mask drops the special mode bits and leaves the nine permission bits, which must be 0700.
  EXPECT_EQ(fs::status(madeRoot).permissions() & fs::perms::all, fs::perms::owner_all);

  CAccount account;
  ClearLastErrorText();
  // Three accounts have the indexes 0 to 2, so 3 is the first one out of range. GetAccount reports
  // that by its result and the error text, GetAccountAt by an exception.
  EXPECT_FALSE(list.GetAccount(3, account));
  EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("Account", 357));
  EXPECT_THROW(list.GetAccountAt(-1), CVekException);

  // A folder that others may write into, or a link to one, is not taken as an account.
  fs::create_directories(root / "shared");
  // Set explicitly, because the umask usually removes write permission for others when a folder is
  // created.
  fs::permissions(root / "shared", fs::perms::all);
  EXPECT_FALSE(list.AddAccount((root / "shared").string()));
  EXPECT_NE(GetLastErrorText().find("is not a private folder"), std::string::npos);
  fs::create_directory_symlink(base_, root / "link");
  EXPECT_FALSE(list.AddAccount((root / "link").string()));
  EXPECT_EQ(list.GetCount(), 3);
}

}  // namespace
