// The download against dovecot on loopback: each new message stored once behind its
// prefix, lines far over the reply-line bound, identifiers of any length known after one
// download, pruning, the size limit with the too-large reply, a maildrop over the listing
// bound, a stop in the middle, and accounts that fail or are off; and against a scripted
// server that misbehaves: claims and listings beyond reason, shared UIDs, messages that
// fail or are over the client's largest, lines nobody asked for, no UIDL, no TOP. And
// with the disk of the inbox folders full (a small tmpfs in a mount namespace of the
// test's own), before a mailbox's first download and in the middle of one; with the
// system's temporary folder full or read-only; and with a file size limit that a message
// passes.
#include "Quillora/engine/receive/ReceivePass.h"

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>

#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/TooLargeReply.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "ReceiveTestSupport.h"
#include "tests/Quillora/Shared/Utility/FileSizeLimit.h"
#include "tests/Quillora/Shared/Utility/PrivateMounts.h"
#include "tests/Quillora/Shared/Utility/Utf8Check.h"
#include "tests/SanitizerBuild.h"

namespace receive_test {
namespace {

// The server's UIDs by number, asked on a connection of their own.
std::map<int, std::string> ServerUids(unsigned port) {
  std::map<int, std::string> uids;
  ::CPopMessageReceiver client;
  client.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, port, 20);
  if (!client.Open()) return uids;
  int count = 0;
  client.GetMessageCount(count);
  for (int number = 1; number <= count; ++number) client.GetMessageUid(number, uids[number]);
  client.Disconnect();
  return uids;
}

// Deletes the messages of those numbers, as another mail program would.
void DeleteOnServer(unsigned port, const std::vector<int>& numbers) {
  ::CPopMessageReceiver client;
  client.SetConnection("127.0.0.1", DovecotPop3::kUser, DovecotPop3::kPassword, port, 20);
  ASSERT_TRUE(client.Open()) << GetLastErrorText();
  for (int number : numbers) ASSERT_TRUE(client.DeleteMessage(number));
  client.Disconnect();
}

// The stored files by the message number of their prefix.
std::map<int, std::string> StoredByNumber(const fs::path& folder) {
  std::map<int, std::string> stored;
  for (const fs::path& file : MessageFiles(folder)) {
    const std::string text = ReadFile(file);
    std::string uid;
    int number = 0;
    EXPECT_TRUE(ParseDownloadPrefix(text, uid, number)) << text.substr(0, 200);
    EXPECT_EQ(stored.count(number), 0u) << "message " << number << " stored twice";
    stored[number] = text;
  }
  return stored;
}

using ReceivePassTest = ReceiveTest;

TEST_F(ReceivePassTest, EachNewMessageIsStoredOnceBehindItsPrefixAndStaysOnTheServer) {
  StartServer();
  const std::vector<std::string> messages = {
      Message("Ann <ann@example.com>", "first", "one\n.dotted line\n"),
      Message("bob@example.com", "=?UTF-8?Q?caf=C3=A9?=", "two\n"),
      // Every line ends CR CR LF, and From is the third header.
      "X-First: 1\r\r\nX-Second: 2\r\r\nFrom: cy@example.com\r\r\nSubject: doubled\r\r\n\r\r\na line\r\r\nnext\r\r\n",
  };
  for (size_t i = 0; i < messages.size(); ++i) server_->Deliver(std::to_string(i + 1), messages[i]);
  WriteIntSetting(1, "Service", "SaveIncoming");
  const std::map<int, std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 3u);

  ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
  const std::map<int, std::string> stored = StoredByNumber(Inbox());
  ASSERT_EQ(stored.size(), 3u) << LogText();
  for (int number = 1; number <= 3; ++number) {
    std::string expected = WithCrLf(messages[number - 1]);
    // A doubled carriage return is one line end.
    if (number == 3)
      expected = WithCrLf("X-First: 1\nX-Second: 2\nFrom: cy@example.com\nSubject: doubled\n\na line\nnext\n");
    EXPECT_EQ(stored.at(number), "X-Vek-Msg-ID: " + uids.at(number) + "\r\nX-Vek-Pop3MessageNumber: " +
                                     std::to_string(number) + "\r\n" + expected);
  }
  std::map<int, std::string> copies = StoredByNumber(GetAppDataFolder() + "/Received");
  EXPECT_EQ(copies, stored);
  EXPECT_EQ(Codes(), (std::vector<int>{11, 11, 11}));
  EXPECT_EQ(CountInLog("Looking for new messages on the POP3 server \"127.0.0.1\" used by following "
                       "autoresponder(s): Sales, Support."),
            1);
  EXPECT_EQ(CountInLog("Receiving message \"café\" from \"bob@example.com\" (" + uids.at(2) + ")."), 1);
  EXPECT_EQ(CountInLog("Receiving message \"doubled\" from \"cy@example.com\" (" + uids.at(3) + ")."), 1);
  EXPECT_EQ(CountInLog("Successfully retrieved 3 messages."), 1);
  EXPECT_EQ(CountInLog("Disconnecting"), 1);
  std::vector<std::string> expectedUids = {uids.at(1), uids.at(2), uids.at(3)};
  std::sort(expectedUids.begin(), expectedUids.end());
  EXPECT_EQ(StoredUids(), expectedUids);

  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(MessageFiles(Inbox()).size(), 3u);
  EXPECT_TRUE(Codes().empty());
  EXPECT_EQ(CountInLog("No new messages on the server."), 1);
  EXPECT_EQ(server_->MessageCount(), 3u);
}

// Real mail has lines far over the bound of a server's reply line: an HTML newsletter in
// one line, a long References field. They arrive whole and hold up no message after them;
// the header block of a too-large message keeps its long field too.
TEST_F(ReceivePassTest, LinesFarOverTheReplyLineBoundArriveWhole) {
  StartServer();
  std::string references = "References:";
  for (int i = 0; references.size() < 12900; ++i) references += " <thread-" + std::to_string(i) + "@lists.example.com>";
  const std::vector<std::string> messages = {
      Message("ann@example.com", "before", "short\n"),
      Message("news@example.com", "newsletter", "<html><body>" + std::string(100000, 'n') + "</body></html>\n",
              "Content-Type: text/html\n"),
      Message("bob@example.com", "Re: a long thread", "reply\n", references + "\n"),
      Message("cy@example.com", "after", "short too\n"),
  };
  for (size_t i = 0; i < messages.size(); ++i) server_->Deliver(std::to_string(i + 1), messages[i]);
  ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
  const std::map<int, std::string> stored = StoredByNumber(Inbox());
  ASSERT_EQ(stored.size(), 4u) << LogText();
  for (int number = 1; number <= 4; ++number) {
    const std::string& text = stored.at(number);
    EXPECT_EQ(text.substr(text.find("From: ")), WithCrLf(messages[number - 1])) << number;
  }
  EXPECT_EQ(CountInLog("Successfully retrieved 4 messages."), 1) << LogText();
  EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();

  // Too large: only its header block is fetched, the long field whole.
  const std::string large = Message("dan@example.com", "Re: large", std::string(2000, 'l') + "\n", references + "\n");
  server_->Deliver("5", large);
  WriteIntSetting(1, "Service", "LimitPop3MessageSize");
  WriteIntSetting(static_cast<int32_t>(WithCrLf(large).size()), "Service", "MaxPop3MessageSize");
  WriteIntSetting(1, "Service", "RemoveTooLargePop3Message");
  ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
  const std::map<int, std::string> trashed = StoredByNumber(Trash());
  ASSERT_EQ(trashed.count(5), 1u) << LogText();
  const std::string head = large.substr(0, large.find("\n\n") + 2);
  // The header block is written again for the trash, where a field over the line limit of
  // mail is folded at its blanks: unfolded, it is the field as received.
  std::string kept = trashed.at(5).substr(trashed.at(5).find("From: "));
  for (size_t fold; (fold = kept.find("\r\n ")) != std::string::npos;) kept.replace(fold, 3, " ");
  EXPECT_EQ(kept, WithCrLf(head));
}

TEST_F(ReceivePassTest, AnIdentifierOverEightyCharactersIsKnownAfterOneDownload) {
  StartServer(std::string(90, 'L') + "%08Xu%08Xv");
  server_->Deliver("1", Message("ann@example.com", "long one", "text\n"));
  server_->Deliver("2", Message("bob@example.com", "long two", "text\n"));
  const std::map<int, std::string> uids = ServerUids(server_->Port());
  ASSERT_EQ(uids.size(), 2u);
  ASSERT_EQ(uids.at(1).size(), 106u);

  ASSERT_EQ(ReceiveAll({account_}), 1);
  const std::map<int, std::string> stored = StoredByNumber(Inbox());
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.at(1).rfind("X-Vek-Msg-ID: " + uids.at(1) + "\r\n", 0), 0u);
  const std::vector<std::string> known = StoredUids();
  ASSERT_EQ(known.size(), 2u);
  EXPECT_EQ(known[0].size(), kUidlStoredLength);

  // Known by its stored form: neither downloaded again nor pruned at the close.
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(MessageFiles(Inbox()).size(), 2u);
  EXPECT_EQ(StoredUids(), known);
}

TEST_F(ReceivePassTest, TheCloseForgetsTheIdentifiersOfMessagesGoneFromTheServerUnlessTold) {
  struct Case {
    std::vector<int> deleted;
    int keepUidls;
    std::vector<int> remaining;  // numbers of the first download
  };
  const Case cases[] = {{{1}, 0, {2}}, {{1}, 1, {1, 2}}, {{1, 2}, 0, {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE("KeepUIDLs " + std::to_string(c.keepUidls) + ", deleted " + std::to_string(c.deleted.size()));
    SetUp();
    StartServer();
    server_->Deliver("1", Message("ann@example.com", "one", "1\n"));
    server_->Deliver("2", Message("bob@example.com", "two", "2\n"));
    const std::map<int, std::string> uids = ServerUids(server_->Port());
    ASSERT_EQ(ReceiveAll({account_}), 1);
    DeleteOnServer(server_->Port(), c.deleted);
    WriteIntSetting(c.keepUidls, "Service", "KeepUIDLs");

    ASSERT_EQ(ReceiveAll({account_}), 1);
    std::vector<std::string> expected;
    for (int number : c.remaining) expected.push_back(uids.at(number));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(StoredUids(), expected);
    EXPECT_EQ(MessageFiles(Inbox()).size(), 2u);
    TearDown();
  }
}

TEST_F(ReceivePassTest, AMessageAtOrOverTheLimitIsAnsweredWithTheTooLargeReplyInsteadOfStored) {
  account_.ListGuids = {"{11111111-2222-3333-4444-555555555555}"};
  StartServer();
  const std::string atLimit = Message("Ann <ann@example.com>", "at the limit", std::string(500, 'a') + "\n");
  const std::string below = Message("bob@example.com", "below", std::string(499, 'b') + "\n");
  std::string hugeBody;
  for (int line = 0; line < (20 << 20) / 100; ++line) hugeBody += std::string(99, 'c') + "\n";
  const std::string huge = Message("cy@example.com", "huge", hugeBody);
  const std::string bulk =
      Message("list@example.com", "bulk", std::string(600, 'd') + "\n", "Precedence: bulk\n");
  const std::string noSender = "To: reader@example.com\nSubject: nobody\n\n" + std::string(600, 'e') + "\n";
  for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
           {"1", atLimit}, {"2", below}, {"3", huge}, {"4", bulk}, {"5", noSender}})
    server_->Deliver(name, text);
  WriteIntSetting(1, "Service", "LimitPop3MessageSize");
  WriteIntSetting(static_cast<int32_t>(WithCrLf(atLimit).size()), "Service", "MaxPop3MessageSize");
  WriteIntSetting(1, "Service", "RemoveTooLargePop3Message");
  WriteStringSetting("toolarge.dat", "Service", "TooLargeReply");
  std::ofstream(fs::path(GetAppDataFolder()) / "toolarge.dat", std::ios::binary)
      << "From: robot@quillora.test\r\nSubject: Too large\r\n\r\nYour message was too large.\r\n";

  ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
  const std::map<int, std::string> inbox = StoredByNumber(Inbox());
  ASSERT_EQ(inbox.size(), 1u);
  EXPECT_EQ(inbox.count(2), 1u);
  const std::map<int, std::string> trashed = StoredByNumber(Trash());
  EXPECT_EQ(trashed.size(), 4u) << LogText();
  // The size the server listed decided first: of a message over the limit only the header
  // block was fetched, and it alone lies in the trash, for the clean-up.
  const std::string head = huge.substr(0, huge.find("\n\n") + 2);
  EXPECT_EQ(trashed.at(3).substr(trashed.at(3).find("From:")), WithCrLf(head));
  const std::string trace = ReadFile(fs::path(GetAppDataFolder()) / "PopTrace.txt");
  EXPECT_NE(trace.find("C: TOP 3 0"), std::string::npos);
  EXPECT_EQ(trace.find("C: RETR 3"), std::string::npos);

  // Replies to Ann and to Cy; none to the bulk message or to the one without a sender.
  std::vector<std::string> recipients;
  for (const fs::path& reply : MessageFiles(Outbox())) {
    const std::string text = ReadFile(reply);
    EXPECT_NE(text.find("Subject: Too large"), std::string::npos) << text;
    EXPECT_NE(text.find("Your message was too large."), std::string::npos) << text;
    const size_t to = text.find("\nTo: ");
    recipients.push_back(text.substr(to + 5, text.find('\r', to) - to - 5));
  }
  std::sort(recipients.begin(), recipients.end());
  ASSERT_EQ(recipients.size(), 2u) << LogText();
  EXPECT_NE(recipients[0].find("<ann@example.com>"), std::string::npos) << recipients[0];
  EXPECT_NE(recipients[1].find("<cy@example.com>"), std::string::npos) << recipients[1];
  EXPECT_EQ(Codes(), (std::vector<int>(5, 11)));
  EXPECT_EQ(CountInLog("Message \"huge\" is in excess of " + std::to_string(WithCrLf(atLimit).size() / 1024) +
                       " kilobytes; ignoring the message."),
            1);
  EXPECT_EQ(StoredUids().size(), 5u);

  // Handled once: the next pass retrieves nothing.
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(MessageFiles(Outbox()).size(), 2u);
  EXPECT_EQ(CountInLog("No new messages on the server."), 1);

  // Downloaded again (a folder that lost its known UIDs, as a slip of a hand-on would
  // leave it): the record of what the account's autoresponders answered holds the
  // too-large messages, which get no second reply.
  for (const auto& file : fs::directory_iterator(Inbox()))
    if (file.path().filename().string().starts_with("UIDL.DAT")) fs::remove(file.path());
  ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
  EXPECT_EQ(MessageFiles(Outbox()).size(), 2u) << LogText();
  EXPECT_EQ(CountInLog("was handled as too large before; it gets no second reply."), 4) << LogText();
}

// Raises the stop request when the first message has been stored.
class StopOnFirstMessage : public Platform::IStatusSink {
 public:
  void Post(const Platform::StatusPost& post) noexcept override {
    if (post.code == 11) SetServerStopRequested(true);
  }
};

TEST_F(ReceivePassTest, AStopEndsTheDownloadWithEveryStoredMessageKnownAndNothingPruned) {
  StartServer();
  for (int i = 1; i <= 3; ++i) server_->Deliver(std::to_string(i), Message("ann@example.com", "m" + std::to_string(i), "x\n"));
  fs::create_directories(Inbox());
  {
    CUidlStore store((Inbox() / "UIDL.DAT").string(), false);
    store.GetAt(store.AddRecord()).SetUidl("gone-from-the-server");
  }
  StopOnFirstMessage stopper;
  Platform::RegisterStatusSink(&stopper);

  EXPECT_EQ(ReceiveAll({account_, account_}), 0);
  EXPECT_EQ(MessageFiles(Inbox()).size(), 1u);
  EXPECT_EQ(StoredUids().size(), 2u);  // the first message and the old one, unpruned
  EXPECT_EQ(CountInLog("Disconnecting"), 0);
  EXPECT_EQ(CountInLog("Looking for new messages"), 1);

  SetServerStopRequested(false);
  Platform::RegisterStatusSink(&sink_);
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(StoredByNumber(Inbox()).size(), 3u);
  EXPECT_EQ(StoredUids().size(), 3u);
  EXPECT_EQ(CountInLog("Successfully retrieved 2 messages."), 1);
}

TEST_F(ReceivePassTest, AStopWhileAMessageIsOnTheWayCancelsItWithoutATrace) {
  // The server sends message 2's status line and header block, then holds the rest until
  // the stop has been asked: the stop comes while the message is on the way, however the
  // threads are scheduled.
  StartHostileServer("hold-retr-2");
  std::thread stopper([&] {
    // Asked also when the server never held (the test then fails below), so that the
    // download cannot wait for a release that does not come.
    hostile_->WaitFor("HOLDING");
    SetServerStopRequested(true);
  });
  const int result = ReceiveAll({account_});
  stopper.join();
  hostile_->Release();

  EXPECT_EQ(result, 0);
  EXPECT_EQ(hostile_->Count("HOLDING"), 1) << hostile_->Log();
  EXPECT_EQ(hostile_->Count("C: RETR 3"), 0) << hostile_->Log();
  const std::map<int, std::string> stored = StoredByNumber(Inbox());
  EXPECT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored.count(1), 1u);
  EXPECT_EQ(StoredUids(), std::vector<std::string>{"uid-one"});
  EXPECT_EQ(CountInLog("Disconnecting"), 0);
  EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();

  SetServerStopRequested(false);
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(StoredByNumber(Inbox()).size(), 3u);
  EXPECT_EQ(StoredUids().size(), 3u);
}

TEST_F(ReceivePassTest, AFailingAccountIsLoggedAndTheOthersGoOnWhileAnInactiveOneIsNotContacted) {
  StartServer();
  server_->Deliver("1", Message("ann@example.com", "one", "1\n"));
  CAccountInfo wrong = account_;
  wrong.LoginPassword = "not it";
  wrong.AccountFolder = (fs::path(GetAppDataFolder()) / "Mail/Inbox/wrong").string();
  CAccountInfo inactive = wrong;
  inactive.IsActive = 0;
  inactive.HostAddress = "127.0.0.2";

  ASSERT_EQ(ReceiveAll({inactive, wrong, account_}), 1);
  EXPECT_EQ(MessageFiles(Inbox()).size(), 1u);
  EXPECT_EQ(CountInLog("Looking for new messages"), 2);
  EXPECT_EQ(CountInLog("127.0.0.2"), 0);
  EXPECT_EQ(CountInLog("-ERR"), 1) << LogText();

  SetServerStopRequested(true);
  EXPECT_EQ(ReceiveAll({account_}), 0);
  EXPECT_EQ(CountInLog("Looking for new messages"), 2);
}

TEST_F(ReceivePassTest, WhatAServerClaimsOrListsCostsOnlyTheMemoryOfWhatItSends) {
#if defined(QUILLORA_TEST_TSAN)
  GTEST_SKIP() << "the thread sanitizer's shadow memory hides the peak this test measures";
#endif
  // A count of 2147483647 downloads the three messages the listing holds; a listing of
  // 300,000 lines keeps the first 100,000 and serves; one of 40 MB in 5,000 lines (UIDs
  // of 8,000 characters) fails the account at its bound, and the pass goes on.
  struct Case {
    const char* mode;
    size_t stored;
    const char* logged;  // once for each account
  };
  const Case cases[] = {
      {"huge-stat", 3, "The mailbox on the POP3 server \"127.0.0.1\" holds 2147483647 messages;"},
      {"huge-uidl", 3, "Disconnecting"},
      {"wide-uidl", 0, "[ERROR]       The server's answer is too large"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mode);
    SetUp();
    StartHostileServer(test.mode);
    mail_peers::PeakMemory peak;
    const size_t before = mail_peers::PeakMemory::Bytes();
    EXPECT_EQ(ReceiveAll({account_, account_}), 1);
    EXPECT_LT(mail_peers::PeakMemory::Bytes(), before + (64u << 20));
    EXPECT_EQ(MessageFiles(Inbox()).size(), test.stored) << LogText();
    EXPECT_EQ(CountInLog(test.logged), 2) << LogText();
    EXPECT_EQ(CountInLog("Looking for new messages"), 2);
    TearDown();
  }
}

TEST_F(ReceivePassTest, MessagesSharingAUidAreNamedInAWarningAndNotCountedAsRetrieved) {
  StartHostileServer("dup-uid");  // messages 1 and 2 have one UID
  ASSERT_EQ(ReceiveAll({account_}), 1);
  const std::map<int, std::string> stored = StoredByNumber(Inbox());
  EXPECT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored.count(2), 0u);
  EXPECT_EQ(CountInLog("[WARNING]     The POP3 server gives one UID to several messages; only the first of each is "
                       "downloaded: \"uid-one\" (messages 1 2)."),
            1)
      << LogText();
  EXPECT_EQ(CountInLog("Successfully retrieved 2 messages."), 1);
  EXPECT_EQ(Codes(), (std::vector<int>{11, 11}));
  EXPECT_EQ(hostile_->Count("C: RETR 2"), 0);

  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(CountInLog("No new messages on the server."), 1);
}

TEST_F(ReceivePassTest, AServerWithoutUidlFailsTheAccountOnceWithItsAnswer) {
  StartHostileServer("no-uidl");
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_TRUE(MessageFiles(Inbox()).empty());
  EXPECT_EQ(CountInLog("The POP3 server does not support UIDL: -ERR UIDL not supported here"), 1) << LogText();
  EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
  EXPECT_EQ(hostile_->Count("C: RETR 1"), 0);
}

TEST_F(ReceivePassTest, TheShippedTooLargeReplyGoesFromTheMailboxWhenItNamesNoSender) {
  // The shipped reply names no sender: it goes from the mailbox's log-in name when that is
  // an address, and not at all otherwise. The server refuses TOP, so the header lines
  // come from the head of RETR.
  const fs::path shipped = fs::path(std::getenv("QUILLORA_SOURCE_DIR")) / "Quillora/engine/receive/toolarge.dat";
  struct Case {
    const char* login;
    size_t replies;
  };
  for (const Case& test : {Case{"reader@example.com", 3}, Case{"reader", 0}}) {
    SCOPED_TRACE(test.login);
    SetUp();
    fs::remove(fs::path(GetAppDataFolder()) / "toolarge.dat");
    ASSERT_TRUE(CopyShippedTooLargeReply(shipped.string()));
    StartHostileServer("no-top");
    account_.LoginName = test.login;
    WriteIntSetting(1, "Service", "LimitPop3MessageSize");
    WriteIntSetting(10, "Service", "MaxPop3MessageSize");
    ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
    EXPECT_TRUE(MessageFiles(Inbox()).empty());
    const std::vector<fs::path> replies = MessageFiles(Outbox());
    ASSERT_EQ(replies.size(), test.replies) << LogText();
    for (const fs::path& reply : replies) {
      const std::string text = ReadFile(reply);
      EXPECT_NE(text.find("\nFrom: reader@example.com\r"), std::string::npos) << text;
      EXPECT_NE(text.find("larger than this mailbox accepts"), std::string::npos) << text;
    }
    EXPECT_EQ(CountInLog("the reply file names no sender, and the mailbox's log-in name \"reader\" is no address"),
              test.replies == 0 ? 3 : 0)
        << LogText();
    EXPECT_EQ(StoredUids().size(), 3u);
    TearDown();
  }
  // A reply file the user keeps is never replaced.
  const fs::path kept = fs::path(GetAppDataFolder()) / "toolarge.dat";
  std::ofstream(kept, std::ios::binary) << "Subject: mine\r\n\r\nmine\r\n";
  EXPECT_TRUE(CopyShippedTooLargeReply(shipped.string()));
  EXPECT_EQ(ReadFile(kept), "Subject: mine\r\n\r\nmine\r\n");
  fs::remove(kept);
  EXPECT_FALSE(CopyShippedTooLargeReply((fs::path(GetAppDataFolder()) / "missing.dat").string()));
}

TEST_F(ReceivePassTest, TheSettingsOfADownloadAreReadOnceAndAChangeCountsFromTheNextPass) {
  StartServer();
  WriteIntSetting(0, "Execution", "DebugMode");
  server_->Deliver("1", Message("ann@example.com", "first", "1\n"));
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_TRUE(MessageFiles(fs::path(GetAppDataFolder()) / "Received").empty());
  WriteIntSetting(1, "Service", "SaveIncoming");
  server_->Deliver("2", Message("bob@example.com", "second", "2\n"));
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(MessageFiles(fs::path(GetAppDataFolder()) / "Received").size(), 1u);
}

// The log settings hold for a whole download step, from its start: a change made between
// two passes shows in the second.
TEST_F(ReceivePassTest, TheLogSettingsOfTheStepAreThoseAtItsStart) {
  StartServer();
  const std::pair<const char*, int> passes[] = {{"first", 0}, {"second", 1}, {"third", 0}};
  for (const auto& [subject, errorsOnly] : passes) {
    SCOPED_TRACE(subject);
    WriteIntSetting(errorsOnly, "Service", "LogErrorsOnly");
    server_->Deliver(subject, Message("ann@example.com", subject, "1\n"));
    ASSERT_EQ(ReceiveAll({account_}), 1);
    EXPECT_EQ(CountInLog("Receiving message \"" + std::string(subject) + "\""), 1 - errorsOnly) << LogText();
  }
}

// A subject that its sender wrote in Latin-1 without encoding it reaches the event log as
// valid UTF-8: "café", not the raw byte.
TEST_F(ReceivePassTest, AnUnencodedLatin1SubjectIsLoggedAsValidUtf8) {
  StartServer();
  server_->Deliver("1", Message("ann@example.com", "caf\xE9", "1\n"));
  ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
  EXPECT_EQ(CountInLog("Receiving message \"caf\xC3\xA9\" from \"ann@example.com\""), 1) << LogText();
  EXPECT_TRUE(utf8_check::IsValidUtf8(LogText()));
}

// The pass's download step alone, over the accounts given.
class ReceiveOnly : public IPassFunctions {
 public:
  explicit ReceiveOnly(std::vector<CAccountInfo> accounts) : accounts_(std::move(accounts)) {}
  int CountAutoresponders() override { return 1; }
  void GetInAccounts() override {}
  void GetOutAccounts() override {}
  bool RemoveUnusedInboxFolders() override { return true; }
  bool RemoveUnusedOutboxFolders() override { return true; }
  int ReceiveAll() override { return ::ReceiveAll(accounts_); }
  int ApplyRules() override { return 1; }
  int FollowUp() override { return 1; }
  int CleanUpAll() override { return 1; }
  int SendAll() override { return 1; }

 private:
  std::vector<CAccountInfo> accounts_;
};

TEST_F(ReceivePassTest, AnAccountWhoseServerCannotBeReachedEndsThePassWithErrors) {
  StartServer();
  server_->Deliver("1", Message("ann@example.com", "one", "1\n"));
  // The same account, with nothing listening at its port the second time.
  const unsigned port = server_->Port();
  for (const bool reachable : {true, false}) {
    SCOPED_TRACE(reachable ? "reachable" : "unreachable");
    WriteIntSetting(static_cast<int32_t>(reachable ? port : mail_peers::FreePort()), "Service", "Pop3Port");
    SetPassFunctionsFactory([&] { return std::make_unique<ReceiveOnly>(std::vector<CAccountInfo>{account_}); });
    sink_.TakeAll();
    EXPECT_EQ(RunProcessingPass(false), reachable ? PassOutcome::Finished : PassOutcome::FinishedWithErrors)
        << LogText();
    const std::vector<int> codes = Codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), reachable ? 6 : 8);
  }
  SetPassFunctionsFactory(nullptr);
  // The line names the server, its port and the system's reason.
  EXPECT_EQ(CountInLog("[ERROR]       Unable to connect to the server \"127.0.0.1\" at port "), 1) << LogText();
  EXPECT_EQ(CountInLog(": Connection refused"), 1) << LogText();
}

// A message that cannot be downloaded, refused or breaking the connection, is named with
// its number and UID; the messages after it come all the same (on a new connection when
// the old one broke), the pass ends with errors, and the next pass tries that message
// again, and only it.
TEST_F(ReceivePassTest, AMessageThatCannotBeDownloadedIsNamedAndTheOthersComeAllTheSame) {
  struct Case {
    const char* mode;
    const char* reason;
    int connections;  // in the first pass
  };
  const Case cases[] = {
      {"retr-fails", "The server refused the command -> -ERR message 2 is locked", 1},
      {"drop-at-retr-2", "The server closed the connection", 2},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.mode);
    SetUp();
    StartHostileServer(test.mode);
    ASSERT_TRUE(hostile_->WaitFor("CLOSED"));  // the look for the port
    SetPassFunctionsFactory([&] { return std::make_unique<ReceiveOnly>(std::vector<CAccountInfo>{account_}); });
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors) << LogText();
    const std::map<int, std::string> stored = StoredByNumber(Inbox());
    EXPECT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored.count(2), 0u);
    EXPECT_EQ(StoredUids(), (std::vector<std::string>{"uid-one", "uid-three"}));
    EXPECT_EQ(CountInLog("[ERROR]       Message 2 (UID \"uid-two\") could not be downloaded: " + std::string(test.reason)),
              1)
        << LogText();
    EXPECT_EQ(CountInLog("Failed to retrieve 1 messages. Possible reason: " + std::string(test.reason)), 1) << LogText();
    EXPECT_EQ(hostile_->Count("CONNECT"), 1 + test.connections) << hostile_->Log();

    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors) << LogText();
    EXPECT_EQ(hostile_->Count("C: RETR 2"), 2) << hostile_->Log();
    EXPECT_EQ(hostile_->Count("C: RETR 1") + hostile_->Count("C: RETR 3"), 2) << hostile_->Log();
    SetPassFunctionsFactory(nullptr);
    TearDown();
  }
}

// A message that the file system will not take (EFBIG: here a file size limit, below its
// whole text, its header block, or both) would fail again at every pass, for good: it is
// handled once as too large instead. Its sender gets the too-large reply, its UID is
// known, and with [Service] RemoveTooLargePop3Message its header block (the prefix alone
// when that is refused too) lies in the trash for the clean-up. A warning names the
// message, the file and the reason; the pass ends without errors, and neither a later
// pass nor one without the limit downloads it again.
TEST_F(ReceivePassTest, AMessageTheFileSystemWillNotTakeIsHandledOnceAsTooLarge) {
  std::string filler;  // a header block of about 95 KB
  for (int line = 0; line < 1000; ++line)
    filler += "X-Filler-" + std::to_string(line) + ": " + std::string(80, 'f') + "\n";
  struct Case {
    const char* name;
    std::string message;
    rlim_t fileLimit;
    bool sizeLimit;     // [Service] LimitPop3MessageSize on, at 16 KiB: the message is over it
    bool remove;        // [Service] RemoveTooLargePop3Message
    bool headersKept;   // the held file keeps the header block, not the prefix alone
  };
  const Case cases[] = {
      {"body", Message("bob@example.com", "big", std::string(200 * 1024, 'b') + "\n"), 128 * 1024, false, false, true},
      {"body, removed", Message("bob@example.com", "big", std::string(200 * 1024, 'b') + "\n"), 128 * 1024, false,
       true, true},
      {"header block", Message("bob@example.com", "big", std::string(20000, 'b') + "\n", filler), 64 * 1024, true,
       true, false},
      {"both", Message("bob@example.com", "big", std::string(200 * 1024, 'b') + "\n", filler), 64 * 1024, false,
       true, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    SetUp();
    StartServer();
    server_->Deliver("1", Message("ann@example.com", "first", "a\n"));
    server_->Deliver("2", test.message);
    server_->Deliver("3", Message("cy@example.com", "third", "c\n"));
    const std::map<int, std::string> uids = ServerUids(server_->Port());
    WriteIntSetting(0, "Execution", "DebugMode");  // no protocol trace or kept copies of the large message
    WriteIntSetting(test.sizeLimit ? 1 : 0, "Service", "LimitPop3MessageSize");
    WriteIntSetting(16 * 1024, "Service", "MaxPop3MessageSize");
    WriteIntSetting(test.remove ? 1 : 0, "Service", "RemoveTooLargePop3Message");
    WriteStringSetting("toolarge.dat", "Service", "TooLargeReply");
    std::ofstream(fs::path(GetAppDataFolder()) / "toolarge.dat", std::ios::binary)
        << "From: robot@quillora.test\r\nSubject: Too large\r\n\r\nYour message was too large.\r\n";
    SetPassFunctionsFactory([&] { return std::make_unique<ReceiveOnly>(std::vector<CAccountInfo>{account_}); });
    const std::vector<std::string> everyUid = [&] {
      std::vector<std::string> all{uids.at(1), uids.at(2), uids.at(3)};
      std::sort(all.begin(), all.end());
      return all;
    }();
    // What every pass leaves: the others in the inbox, one reply, every UID known.
    const auto expectHandledOnce = [&] {
      const std::map<int, std::string> inbox = StoredByNumber(Inbox());
      EXPECT_EQ(inbox.size(), 2u);
      EXPECT_EQ(inbox.count(2), 0u);
      EXPECT_EQ(StoredUids(), everyUid);
      const std::vector<fs::path> replies = MessageFiles(Outbox());
      ASSERT_EQ(replies.size(), 1u) << LogText();
      EXPECT_NE(ReadFile(replies[0]).find("<bob@example.com>"), std::string::npos);
      const std::map<int, std::string> trashed = StoredByNumber(Trash());
      ASSERT_EQ(trashed.size(), test.remove ? 1u : 0u) << LogText();
      if (test.remove) {
        EXPECT_EQ(trashed.at(2).find("Subject: big\r\n") != std::string::npos, test.headersKept) << trashed.at(2);
      }
    };
    {
      file_limits::FileSizeLimit limit(test.fileLimit);  // the server, started before, keeps its own
      ASSERT_TRUE(limit.Set());
      fs::remove(GetEventLogPath());
      EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << LogText();
      expectHandledOnce();
      EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();
      if (test.sizeLimit) {
        EXPECT_EQ(CountInLog("Message \"big\" is in excess of 16 kilobytes; ignoring the message."), 1) << LogText();
        EXPECT_EQ(CountInLog("cannot be stored"), 0) << LogText();
      } else {
        EXPECT_EQ(CountInLog("[WARNING]     Message 2 \"big\" (UID \"" + uids.at(2) + "\") cannot be stored: Error "
                             "saving file \"" + GetTempFolder()),
                  1)
            << LogText();
        EXPECT_EQ(CountInLog("/2.eml\": The file size exceeds the limit allowed and cannot be saved. It is handled "
                             "as a message too large"),
                  1)
            << LogText();
      }
      EXPECT_EQ(CountInLog("Receiving message \"third\""), 1) << LogText();

      fs::remove(GetEventLogPath());
      EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << LogText();
      EXPECT_EQ(CountInLog("No new messages on the server."), 1) << LogText();
      expectHandledOnce();
    }
    fs::remove(GetEventLogPath());
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished) << LogText();
    EXPECT_EQ(CountInLog("No new messages on the server."), 1) << LogText();
    expectHandledOnce();
    SetPassFunctionsFactory(nullptr);
    TearDown();
  }
}

// A message over the largest the client takes could never be downloaded: with the size
// limit off it is handled as too large all the same, once, and never retried.
TEST_F(ReceivePassTest, AMessageOverTheClientsLargestIsAnsweredAsTooLargeOnce) {
  StartHostileServer("huge-size");  // LIST gives message 2 300,000,000 octets
  WriteIntSetting(1, "Service", "RemoveTooLargePop3Message");
  std::ofstream(fs::path(GetAppDataFolder()) / "toolarge.dat", std::ios::binary)
      << "From: robot@quillora.test\r\nSubject: Too large\r\n\r\nYour message was too large.\r\n";
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
    const std::map<int, std::string> inbox = StoredByNumber(Inbox());
    EXPECT_EQ(inbox.size(), 2u);
    EXPECT_EQ(inbox.count(2), 0u);
    const std::map<int, std::string> trashed = StoredByNumber(Trash());
    ASSERT_EQ(trashed.size(), 1u) << LogText();
    EXPECT_NE(trashed.at(2).find("Subject: message 2\r\n"), std::string::npos);
    const std::vector<fs::path> replies = MessageFiles(Outbox());
    ASSERT_EQ(replies.size(), 1u) << LogText();
    EXPECT_NE(ReadFile(replies[0]).find("<sender2@example.com>"), std::string::npos);
    EXPECT_EQ(CountInLog("Message \"message 2\" is in excess of 262144 kilobytes; ignoring the message."), 1)
        << LogText();
    EXPECT_EQ(hostile_->Count("C: RETR 2"), 0);
    EXPECT_EQ(hostile_->Count("C: TOP 2 0"), 1);
    EXPECT_EQ(StoredUids().size(), 3u);
  }
  EXPECT_EQ(CountInLog("No new messages on the server."), 1);
}

// Octets after a complete answer put every later one behind: nothing read after them is
// stored or recorded. After the listing the account fails; after a message, that message
// fails and the others come on a new connection.
TEST_F(ReceivePassTest, OctetsNobodyAskedForKeepNothingReadAfterThem) {
  {
    StartHostileServer("extra-after-uidl");
    ASSERT_EQ(ReceiveAll({account_}), 1);
    EXPECT_TRUE(MessageFiles(Inbox()).empty());
    EXPECT_TRUE(StoredUids().empty());
    EXPECT_EQ(CountInLog("[ERROR]       The server sent a malformed reply"), 1) << LogText();
    EXPECT_EQ(hostile_->Count("C: RETR 1"), 0) << hostile_->Log();
    TearDown();
  }
  SetUp();
  StartHostileServer("extra-after-retr");
  ASSERT_EQ(ReceiveAll({account_}), 1);
  EXPECT_EQ(StoredUids(), (std::vector<std::string>{"uid-three", "uid-two"}));
  EXPECT_EQ(CountInLog("Message 1 (UID \"uid-one\") could not be downloaded: The server sent a malformed reply"), 1)
      << LogText();
  ASSERT_EQ(ReceiveAll({account_}), 1);
  const std::map<int, std::string> stored = StoredByNumber(Inbox());
  ASSERT_EQ(stored.size(), 3u);
  for (const auto& [number, text] : stored) EXPECT_EQ(text.find("+OK"), std::string::npos) << text;
}

// A maildrop over the bound of one listing is downloaded a part at a time, the messages
// kept on the server included: each pass lists only the new ones, up to the bound, with a
// warning, and no identifier is pruned.
TEST_F(ReceivePassTest, AMaildropOverTheListingBoundComesAPartInEachPass) {
  StartServer();
  for (int i = 1; i <= 25; ++i) server_->Deliver(std::to_string(100 + i), Message("ann@example.com", "m" + std::to_string(i), "x\n"));
  const ListingBound bound(10);
  for (const size_t expected : {10u, 20u, 25u, 25u}) {
    SCOPED_TRACE(expected);
    ASSERT_EQ(ReceiveAll({account_}), 1) << LogText();
    EXPECT_EQ(StoredByNumber(Inbox()).size(), expected) << LogText();
    EXPECT_EQ(StoredUids().size(), expected);
  }
  EXPECT_EQ(CountInLog("[WARNING]     The mailbox on the POP3 server \"127.0.0.1\" holds 25 messages; a pass downloads "
                       "at most 10 new ones, the others wait for the next passes."),
            4)
      << LogText();
  EXPECT_EQ(CountInLog("Successfully retrieved 10 messages."), 2);
  EXPECT_EQ(CountInLog("Successfully retrieved 5 messages."), 1);
  EXPECT_EQ(CountInLog("No new messages on the server."), 1);
  EXPECT_EQ(server_->MessageCount(), 25u);
}

// The process's mapped size in bytes.
size_t MappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) * 1024;
  return 0;
}

TEST_F(ReceivePassTest, AnAllocationThatFailsEndsItsAccountWithAClearLineAndThePassGoesOn) {
#if defined(QUILLORA_TEST_ASAN) || defined(QUILLORA_TEST_TSAN)
  GTEST_SKIP() << "a sanitizer's reserved memory and an address-space limit exclude each other";
#endif
  // A child process with little room left takes a 16 MB listing for each of two accounts.
  StartHostileServer("wide-uidl");
  CAccountInfo second = account_;
  second.AccountFolder = (fs::path(GetAppDataFolder()) / "Mail/Inbox/second").string();
  const pid_t child = ::fork();
  if (child == 0) {
    const rlimit limit{MappedBytes() + (8u << 20), MappedBytes() + (8u << 20)};
    ::setrlimit(RLIMIT_AS, &limit);
    ::_exit(ReceiveAll({account_, second}) == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << LogText();
  EXPECT_EQ(WEXITSTATUS(status), 0) << LogText();
  EXPECT_EQ(CountInLog("[ERROR]       Not enough memory for the download from the POP3 server \"127.0.0.1\""), 2)
      << LogText();
}

class ReceiveFullDiskTest : public ReceiveTest {
 protected:
  void SetUp() override {
    test_home::Root();
    std::string reason;
    place_ = private_mounts::EnterPrivateMounts(reason);
    if (place_ == private_mounts::Place::Unavailable) GTEST_SKIP() << reason;
    ReceiveTest::SetUp();
  }
  // True in the run that does the work (the one inside the mount namespace).
  bool Inside() const { return place_ == private_mounts::Place::Inside; }
  // Every error line says what a full disk is, and none sends the user to support.
  void ExpectOneLineNamingTheFullDisk(const std::string& mailboxLine) {
    EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
    EXPECT_EQ(CountInLog(mailboxLine), 1) << LogText();
    EXPECT_EQ(CountInLog("There is not enough space on the disk."), 1) << LogText();
    EXPECT_EQ(CountInLog("The program could not use its own files"), 1) << LogText();
    EXPECT_EQ(CountInLog("internal error"), 0) << LogText();
    EXPECT_EQ(CountInLog("contact us"), 0) << LogText();
  }

  void DeliverThree() {
    for (int i = 1; i <= 3; ++i)
      server_->Deliver(std::to_string(i), Message("ann@example.com", "m" + std::to_string(i), "x\n"));
  }
  // Once the disk has room again, the next download brings every message once.
  void ExpectEveryMessageOnceWithRoom(const private_mounts::SmallDisk& disk) {
    disk.Free();
    fs::remove(GetEventLogPath());
    ASSERT_EQ(ReceiveAll({account_}), 1);
    EXPECT_EQ(StoredByNumber(Inbox()).size(), 3u);
    EXPECT_EQ(StoredUids().size(), 3u);
    EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();
  }

  private_mounts::Place place_ = private_mounts::Place::Unavailable;
};

// Before the mailbox's first download its store of known UIDs cannot be made: one error
// line names the mailbox, the store and the reason, nothing is downloaded, and the pass
// ends with errors; once there is room, every message comes once.
TEST_F(ReceiveFullDiskTest, AStoreThatCannotBeMadeIsNamedOnceAndTheMessagesWait) {
  if (!Inside()) return;
  StartServer();
  DeliverThree();
  private_mounts::SmallDisk disk(Inbox().parent_path(), 256);
  ASSERT_TRUE(disk.Mounted()) << disk.Failure();
  disk.Fill();

  ASSERT_EQ(ReceiveAll({account_}), 1);
  ExpectOneLineNamingTheFullDisk("The identifiers of the messages downloaded from the mailbox \"reader@127.0.0.1\" "
                                 "cannot be kept in \"" + (Inbox() / "UIDL.DAT").string() + "\": There is not "
                                 "enough space on the disk.");
  EXPECT_TRUE(MessageFiles(Inbox()).empty());

  ExpectEveryMessageOnceWithRoom(disk);
}

// The disk fills between two downloads, and the temporary folder where a message is
// assembled lies on another file system: the copy of the next message into the inbox
// folder's hold meets the full disk. The download of the mailbox ends there with one line
// that names the mailbox, the file and the real reason (not the cross-device rename that
// made a copy necessary); nothing more is stored or recorded, and with room again every
// message comes once.
TEST_F(ReceiveFullDiskTest, ADiskThatFillsStopsTheDownloadWithOneLineAndTheRealReason) {
  if (!Inside()) return;
  StartServer();
  private_mounts::SmallDisk disk(Inbox().parent_path(), 256);
  ASSERT_TRUE(disk.Mounted()) << disk.Failure();
  server_->Deliver("1", Message("ann@example.com", "m1", "x\n"));
  ASSERT_EQ(ReceiveAll({account_}), 1);  // the mailbox's folder and store, while there is room
  ASSERT_EQ(StoredUids().size(), 1u);
  for (int i = 2; i <= 3; ++i) server_->Deliver(std::to_string(i), Message("bob@example.com", "m" + std::to_string(i), "y\n"));
  disk.Fill();
  fs::remove(GetEventLogPath());

  ASSERT_EQ(ReceiveAll({account_}), 1);
  ExpectOneLineNamingTheFullDisk("The download from the mailbox \"reader@127.0.0.1\" stops at message 2: Error "
                                 "saving file \"" + (Inbox() / ".Receiving").string());
  EXPECT_EQ(CountInLog("different disk drive"), 0) << LogText();
  EXPECT_EQ(CountInLog("Receiving message"), 1) << LogText();
  EXPECT_EQ(MessageFiles(Inbox()).size(), 1u);
  EXPECT_EQ(StoredUids().size(), 1u);

  ExpectEveryMessageOnceWithRoom(disk);
}

// The system's temporary folder, where each message is assembled before it moves into the
// inbox folder's hold, fails as a folder: no room for a byte, for a new file, or for the
// download's own folder, or read-only. That is no message's failure: the mailbox's
// download ends with one error line that names the mailbox, the file or folder and the
// reason, nothing is stored or recorded, and once the folder is put right every message
// comes once.
TEST_F(ReceiveFullDiskTest, ATemporaryFolderThatFailsStopsTheDownloadWithOneLineNamingItAndTheReason) {
  if (!Inside()) return;
  StartServer();
  const fs::path temp = test_home::Root() / "system-temp";
  fs::create_directories(temp);
  ::setenv("TMPDIR", temp.c_str(), 1);
  if (GetTempFolder() != temp.string() + "/") GTEST_SKIP() << "the temporary folder was read before the test";
  const std::string newFile = "stops at message %: Error saving file \"" + temp.string() + "/download-";
  const std::string newFolder =
      "cannot begin: The folder for the messages being downloaded cannot be made in \"" + temp.string() + "/\": ";
  struct Case {
    const char* name;
    const char* options;  // more tmpfs options
    bool fill;
    bool readOnly;
    std::string line;  // % stands for the number of the first new message
    const char* reason;
  };
  const Case cases[] = {
      {"full", "", true, false, newFile, "There is not enough space on the disk."},
      {"no new file", "nr_inodes=2", false, false, newFile, "There is not enough space on the disk."},
      {"no new folder", "nr_inodes=1", false, false, newFolder, "There is not enough space on the disk."},
      {"read-only", "", false, true, newFolder, "The media is write protected."},
  };
  size_t delivered = 0;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const int first = static_cast<int>(delivered) + 1;
    for (int i = 0; i < 2; ++i, ++delivered) {
      const std::string name = std::to_string(delivered + 1);
      server_->Deliver(name, Message("ann@example.com", "m" + name, "x\n"));
    }
    std::string line = std::string("The download from the mailbox \"reader@127.0.0.1\" ") + test.line;
    if (const size_t at = line.find('%'); at != std::string::npos) line.replace(at, 1, std::to_string(first));
    {
      private_mounts::SmallDisk disk(temp, 256, test.options);
      ASSERT_TRUE(disk.Mounted()) << disk.Failure();
      if (test.fill) disk.Fill();
      if (test.readOnly) {
        ASSERT_EQ(::mount(nullptr, temp.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=256k"), 0)
            << std::strerror(errno);
      }
      fs::remove(GetEventLogPath());
      ASSERT_EQ(ReceiveAll({account_}), 1);
      EXPECT_EQ(CountInLog("[ERROR]"), 1) << LogText();
      EXPECT_EQ(CountInLog(line), 1) << LogText();
      EXPECT_EQ(CountInLog(test.reason), 1) << LogText();
      EXPECT_EQ(CountInLog("The program could not use its own files"), 1) << LogText();
      EXPECT_EQ(CountInLog("Receiving message"), 0) << LogText();
      EXPECT_EQ(MessageFiles(Inbox()).size(), delivered - 2);
      EXPECT_EQ(StoredUids().size(), delivered - 2);
    }
    fs::remove(GetEventLogPath());
    ASSERT_EQ(ReceiveAll({account_}), 1);
    EXPECT_EQ(CountInLog("[ERROR]"), 0) << LogText();
    EXPECT_EQ(StoredByNumber(Inbox()).size(), delivered);
    EXPECT_EQ(StoredUids().size(), delivered);
  }
}

}  // namespace
}  // namespace receive_test
