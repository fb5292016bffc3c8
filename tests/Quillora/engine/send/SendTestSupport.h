// What the send-step tests share: a clean settings file and event log per test, a
// recording status sink, an autoresponder whose relay is a server on loopback, and the
// messages and activity entries to look at afterwards.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/StatusSink.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/ActivityLog.h"
#include "Quillora/store/MailingLists.h"
#include "tests/Quillora/Shared/SendDaemon/MailPeers.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace send_test {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "*.eml" files below a folder, at any depth, in name order.
inline std::vector<fs::path> EmlFilesBelow(const fs::path& folder) {
  std::vector<fs::path> files;
  if (!fs::is_directory(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().extension() == ".eml") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

// "address | source | kind" of every entry of the autoresponder's activity log.
inline std::vector<std::string> ActivityOf(CMailingList& list) {
  std::vector<std::string> entries;
  std::unique_ptr<CActivityLog> log = list.GetActivityLog();
  for (int row = 0; row < log->GetCount(); ++row) {
    CActivityRecord entry = log->GetAt(row);
    entries.push_back(entry.GetAddress() + " | " + entry.GetSource() + " | " + std::to_string(entry.GetKind()));
  }
  return entries;
}

class SendTest : public test_home::FolderPerTest {
 protected:
  void SetUp() override {
    FolderPerTest::SetUp();
    fs::remove(GetSettingsFilePath());
    fs::remove(GetEventLogPath());
    SetServerStopRequested(false);
    SetSentMessageSigner(nullptr);
    Platform::RegisterStatusSink(&sink_);
  }
  void TearDown() override {
    Platform::RegisterStatusSink(nullptr);
    SetServerStopRequested(false);
  }

  // A new autoresponder that sends through 127.0.0.1 at the port ([Service] SmtpPort).
  CMailingList NewAutoresponder(const std::string& name, unsigned port) {
    CMailingLists& lists = GetMailingLists();
    CMailingList list = lists.GetAt(lists.Add());
    list.SetName(name);
    list.SetSmtpServer("127.0.0.1");
    list.SetSmtpLogin("relay-user");
    list.SetSmtpPassword("relay secret 7");
    WriteIntSetting(static_cast<int32_t>(port), "Service", "SmtpPort");
    WriteIntSetting(10, "Service", "SmtpTimeout");
    return list;
  }
  static CAccountInfo OutAccountOf(CMailingList& list) {
    CAccountInfo account;
    GetOutAccountInfo(list, account);
    return account;
  }
  // A message from the autoresponder, prepared and queued as the engine queues replies.
  static void QueueFrom(CMailingList& list, const std::string& to, const std::string& hint) {
    CMessage message;
    message.Parse("From: auto@example.com\nTo: " + to + "\nSubject: For " + to +
                  "\nContent-Type: text/plain\n\nHello.\n");
    message.SetOriginListId(list.GetGuid());
    if (!hint.empty()) message.SetSourceHint(hint);
    PrepareAndQueueMessage(message, GetOutboxFolder(list));
  }

  std::vector<Platform::StatusPost> Posts() { return sink_.TakeAll(); }
  static std::string LogText() { return ReadText(GetEventLogPath()); }
  static int CountInLog(const std::string& needle) {
    const std::string log = LogText();
    int count = 0;
    for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
    return count;
  }

  Platform::QueuedStatusSink sink_;
};

}  // namespace send_test
