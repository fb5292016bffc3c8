// What the download and clean-up tests share: dovecot on loopback with one mailbox (or the
// scripted server that misbehaves), the incoming account that reads it, a clean data folder, settings and event log per test,
// a recording status sink, and the message files of a batch folder.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Platform/StatusSink.h"
#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/UidlStore.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/Shared/SendDaemon/HostilePop3.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace receive_test {

namespace fs = std::filesystem;
using mail_peers::DovecotPop3;
using mail_peers::ReadFile;

// A message with LF line ends, as dovecot keeps it.
inline std::string Message(const std::string& from, const std::string& subject, const std::string& body,
                           const std::string& extraHeaders = {}) {
  return "From: " + from + "\nTo: reader@example.com\nSubject: " + subject + "\n" + extraHeaders + "\n" + body;
}
// The text as a POP3 server hands it out: every line feed as CR LF.
inline std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The ".eml" files under a folder (its batches), in name order; dot-folders are left out
// unless the folder is one.
inline std::vector<fs::path> MessageFiles(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& batch : fs::directory_iterator(folder)) {
    if (!batch.is_directory() || batch.path().filename().string().front() == '.') continue;
    for (const auto& file : fs::directory_iterator(batch.path()))
      if (file.path().extension() == ".eml") files.push_back(file.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A smaller bound of the entries one POP3 listing keeps, for as long as it lives.
struct ListingBound {
  explicit ListingBound(size_t entries) { CPopClient::SetListingBoundForTests(entries); }
  ~ListingBound() { CPopClient::SetListingBoundForTests(0); }
  ListingBound(const ListingBound&) = delete;
  ListingBound& operator=(const ListingBound&) = delete;
};

class ReceiveTest : public ::testing::Test {
 protected:
  // uidlFormat: dovecot's pop3_uidl_format for this test's server.
  void StartServer(const std::string& uidlFormat = "%08Xu%08Xv") {
    server_ = std::make_unique<DovecotPop3>(true, uidlFormat);
    ASSERT_TRUE(server_->Ready()) << server_->Log();
    WriteIntSetting(static_cast<int32_t>(server_->Port()), "Service", "Pop3Port");
    WriteIntSetting(20, "Service", "Pop3Timeout");
  }
  // The scripted server in that mode instead of dovecot.
  void StartHostileServer(const std::string& mode) {
    hostile_ = std::make_unique<mail_peers::HostilePop3>(mode);
    ASSERT_TRUE(hostile_->Ready()) << hostile_->Log();
    WriteIntSetting(static_cast<int32_t>(hostile_->Port()), "Service", "Pop3Port");
    WriteIntSetting(20, "Service", "Pop3Timeout");
  }
  void SetUp() override {
    fs::remove(GetSettingsFilePath());
    fs::remove(GetEventLogPath());
    WriteIntSetting(1, "Execution", "DebugMode");
    const fs::path data = GetAppDataFolder();
    fs::remove_all(data / "Mail");
    fs::remove_all(data / "Received");
    account_.HostAddress = "127.0.0.1";
    account_.LoginName = DovecotPop3::kUser;
    account_.LoginPassword = DovecotPop3::kPassword;
    account_.AccountFolder = (data / "Mail/Inbox/reader@127.0.0.1").string();
    account_.ListNames = "Sales, Support";
    account_.IsActive = 1;
    account_.OutboxFolder = (data / "Mail/Outbox/sales").string();
    SetServerStopRequested(false);
    SetSentMessageSigner(nullptr);
    Platform::RegisterStatusSink(&sink_);
  }
  void TearDown() override {
    Platform::RegisterStatusSink(nullptr);
    SetServerStopRequested(false);
    server_.reset();
    hostile_.reset();
  }

  fs::path Inbox() const { return account_.AccountFolder; }
  fs::path Trash() const { return Inbox() / ".Trash"; }
  fs::path Outbox() const { return account_.OutboxFolder; }
  static std::string LogText() { return ReadFile(GetEventLogPath()); }
  static int CountInLog(const std::string& needle) {
    const std::string log = LogText();
    int count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }
  std::vector<int> Codes() {
    std::vector<int> codes;
    for (const Platform::StatusPost& post : sink_.TakeAll()) codes.push_back(post.code);
    return codes;
  }
  // The account's store learns the identifiers, as the downloads of the messages that a
  // test puts in the trash by hand would have taught it.
  void KnowUids(const std::vector<std::string>& uids) const {
    fs::create_directories(Inbox());
    CUidlStore store((Inbox() / "UIDL.DAT").string(), false);
    for (const std::string& uid : uids) store.GetAt(store.AddRecord()).SetUidl(uid);
  }
  // The live identifiers of the account's store.
  std::vector<std::string> StoredUids() const {
    CUidlStore store((Inbox() / "UIDL.DAT").string(), false);
    std::vector<std::string> uids;
    for (int row = 0; row < store.GetCount(); ++row) {
      CUidlRecord record = store.GetAt(row);
      if (!record.IsDeleted()) uids.push_back(record.GetUidl());
    }
    std::sort(uids.begin(), uids.end());
    return uids;
  }

  std::unique_ptr<DovecotPop3> server_;
  std::unique_ptr<mail_peers::HostilePop3> hostile_;
  CAccountInfo account_;
  Platform::QueuedStatusSink sink_;
};

}  // namespace receive_test
