// A whole processing pass against real servers, as the end-to-end tests and the pass
// benchmark run it: dovecot's POP3 server with one maildir mailbox and postfix's smtp-sink
// (or a strict aiosmtpd) on loopback (free ports, stopped by their process ids), the settings that point the
// autoresponders made "from the setup" at them, the program's start-up (the engine's steps,
// which copy the confirmation shipped beside the program, and the data-field values) and
// a status sink that keeps every post
// with the moment it arrived.
//
// The autoresponders' table is process-wide: a new world deletes every live autoresponder
// first, and empties the data folder's mail folders, settings, event log and confirmation.
#pragma once

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/StatusSink.h"
#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/engine/pass/EnginePassFunctions.h"
#include "Quillora/engine/rulesets/DefaultConfirmation.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/StopRequest.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/DataFieldEngineSource.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Rule.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"

namespace pass_world {

namespace fs = std::filesystem;
using mail_peers::DovecotPop3;
using mail_peers::ReadFile;
using mail_peers::SmtpSink;

// Status posts with the moment each arrived, for the order of a pass and the time of its
// steps.
class TimedStatusSink : public Platform::IStatusSink {
 public:
  using Clock = std::chrono::steady_clock;
  struct Arrival {
    int code;
    intptr_t value;
    Clock::time_point at;
  };
  void Post(const Platform::StatusPost& post) noexcept override {
    std::lock_guard<std::mutex> guard(lock_);
    posts_.push_back(Arrival{post.code, post.value, Clock::now()});
  }
  std::vector<Arrival> TakeAll() {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Arrival> taken;
    taken.swap(posts_);
    return taken;
  }

 private:
  std::mutex lock_;
  std::vector<Arrival> posts_;
};

class PassWorld {
 public:
  // The relay the autoresponders send through: postfix's smtp-sink, or aiosmtpd, which
  // refuses lines over 1000 octets as strict servers do and keeps each message's exact bytes.
  enum class Relay { Sink, Strict };

  explicit PassWorld(Relay relay = Relay::Sink) {
    fs::remove(GetSettingsFilePath());
    fs::remove(GetEventLogPath());
    CMailingLists& lists = GetMailingLists();
    for (int row = 0; row < lists.GetCount(); ++row) {
      CMailingList list = lists.GetAt(row);
      if (!list.IsDeleted()) list.Delete();
    }
    const fs::path data = GetAppDataFolder();
    for (const char* item : {"Mail", "Received", kDefaultConfirmationFileName}) fs::remove_all(data / item);
    SetServerStopRequested(false);
    SetSentMessageSigner(nullptr);

    pop_ = std::make_unique<DovecotPop3>(false);
    if (relay == Relay::Strict)
      strict_ = std::make_unique<mail_peers::AioSmtpServer>(false);
    else
      sink_ = std::make_unique<SmtpSink>(std::vector<std::string>{"-a"}, "pass-sink");
    WriteIntSetting(static_cast<int32_t>(pop_->Port()), "Service", "Pop3Port");
    WriteIntSetting(20, "Service", "Pop3Timeout");
    WriteIntSetting(static_cast<int32_t>(strict_ ? strict_->Port() : sink_->Port()), "Service", "SmtpPort");
    WriteIntSetting(20, "Service", "SmtpTimeout");
    WriteStringSetting("127.0.0.1", "MailServers", "InAddress");
    WriteStringSetting(DovecotPop3::kUser, "MailServers", "InLogin");
    WriteStringSetting(DovecotPop3::kPassword, "MailServers", "InPass");
    WriteStringSetting("127.0.0.1", "MailServers", "OutAddress");
    WriteIntSetting(1, "MailServers", "InboxSharing");
    // Handled mail leaves the server: the clean-up empties the maildrop.
    WriteIntSetting(0, "MailServers", "LeaveCopies");

    // The program's start-up.
    InstallDataFieldValueSource();
    InstallEngine();
    Platform::RegisterStatusSink(&status_);
  }
  ~PassWorld() {
    Platform::RegisterStatusSink(nullptr);
    SetPassFunctionsFactory({});
    SetServerStopRequested(false);
  }
  PassWorld(const PassWorld&) = delete;
  PassWorld& operator=(const PassWorld&) = delete;

  bool Ready() const { return pop_->Ready() && (strict_ ? strict_->Ready() : sink_->Ready()); }
  std::string ServerLogs() const { return pop_->Log() + (strict_ ? strict_->Log() : sink_->Log()); }

  DovecotPop3& Pop() { return *pop_; }
  SmtpSink& Sink() { return *sink_; }
  mail_peers::AioSmtpServer& Strict() { return *strict_; }
  TimedStatusSink& Status() { return status_; }

  // An enabled autoresponder made as the setup makes it, with the built-in set of its kind.
  static CMailingList NewAutoresponder(bool sequential, const std::string& name) {
    CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(sequential, GetMailingLists()));
    list.SetName(name);
    list.SetEnabled(true);
    list.SetComplete(true);
    return list;
  }
  // A simple autoresponder whose "Auto-Reply Rule" replies with the message text, as the
  // response page saves it; configure may add conditions to the rule.
  static CMailingList NewSimpleReplier(const std::string& name, const std::string& reply,
                                       const std::function<void(CRule&)>& configure = {}) {
    CMailingList list = NewAutoresponder(false, name);
    CRule rule;
    if (!LoadAutoReplyRule(list, rule)) std::abort();
    rule.SetReply(1);
    rule.GetReplyMessage().Parse(reply);
    if (configure) configure(rule);
    if (!SaveAutoReplySettings(rule, list)) std::abort();
    return list;
  }

  // Two lessons from course@example.com, the first due at once, the second a day later;
  // the identifier of the first.
  static std::string AddTwoLessons(CMailingList& list) {
    std::unique_ptr<CFollowUps> table = list.GetFollowUps();
    CFollowUpsInMem series(*table);
    for (const auto& [name, hours] : {std::pair<const char*, int>{"Lesson 1", 0}, {"Lesson 2", 24}}) {
      series.emplace_back();
      series.back().SetName(name);
      series.back().SetIntervalHours(hours);
      series.back().GetMessage().Parse(std::string("From: course@example.com\nSubject: ") + name +
                                       "\nContent-Type: text/plain\n\nHello $(First-Name).\n");
    }
    series.Save();
    return table->GetAt(0).GetIdentifier();
  }

  // The incoming account of the mailbox, as the pass builds it.
  static CAccountInfo InAccount() {
    std::vector<CAccountInfo> accounts;
    GetInAccounts(GetMailingLists(), accounts);
    return accounts.empty() ? CAccountInfo{} : accounts.front();
  }

 private:
  std::unique_ptr<DovecotPop3> pop_;
  std::unique_ptr<SmtpSink> sink_;
  std::unique_ptr<mail_peers::AioSmtpServer> strict_;
  TimedStatusSink status_;
};

// A message with LF line ends, as dovecot keeps it.
inline std::string IncomingMessage(const std::string& from, const std::string& subject, const std::string& body,
                                   const std::string& extraHeaders = {}) {
  return "From: " + from + "\nTo: reader@example.com\nSubject: " + subject + "\n" + extraHeaders +
         "Content-Type: text/plain\n\n" + body;
}

}  // namespace pass_world
