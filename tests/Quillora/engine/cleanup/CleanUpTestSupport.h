// What the clean-up tests share: the download tests' world (ReceiveTestSupport.h) with
// messages delivered and downloaded, files trashed as the rules trash them, and the UIDs
// a maildrop lists, asked on a connection of the test's own.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "Quillora/Shared/SendDaemon/BatchFolder.h"
#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/engine/receive/DownloadPrefix.h"
#include "Quillora/engine/receive/ReceivePass.h"
#include "tests/Quillora/engine/receive/ReceiveTestSupport.h"

namespace receive_test {

// The server's UIDs in number order, asked on a connection of their own.
inline std::vector<std::string> ServerUids(unsigned port, const char* user = DovecotPop3::kUser) {
  std::vector<std::string> uids;
  ::CPopMessageReceiver client;
  client.SetConnection("127.0.0.1", user, DovecotPop3::kPassword, port, 20);
  if (!client.Open()) return uids;
  int count = 0;
  client.GetMessageCount(count);
  for (int number = 1; number <= count; ++number) client.GetMessageUid(number, uids.emplace_back());
  client.Disconnect();
  return uids;
}

// The message file's UID as its prefix names it.
inline std::string FileUid(const fs::path& file) {
  std::string uid;
  int number = 0;
  ReadDownloadPrefix(file.string(), uid, number);
  return uid;
}

class CleanUpTest : public ReceiveTest {
 protected:
  // Delivers the messages (subjects "m1", "m2", ...), downloads them, and answers the inbox
  // files by number.
  std::map<int, fs::path> DeliverAndDownload(int count) {
    for (int i = 1; i <= count; ++i)
      server_->Deliver(std::to_string(i), Message("ann@example.com", "m" + std::to_string(i), "body\n"));
    EXPECT_EQ(ReceiveAll({account_}), 1) << LogText();
    std::map<int, fs::path> files;
    for (const fs::path& file : MessageFiles(Inbox())) {
      std::string uid;
      int number = 0;
      ReadDownloadPrefix(file.string(), uid, number);
      files[number] = file;
    }
    sink_.TakeAll();
    return files;
  }
  // Puts the file into ".Trash", as the rules do (a copy when keep).
  void TrashFile(const fs::path& file, bool keep = false) {
    SendDaemon::CBatchFolder trash;
    ASSERT_TRUE(trash.Open(Trash().string()));
    ASSERT_TRUE(trash.AddMessage(file.string(), !keep, true)) << GetLastErrorText();
  }
};

}  // namespace receive_test
