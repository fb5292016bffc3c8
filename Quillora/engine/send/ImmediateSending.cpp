// Sending one message at once; see ImmediateSending.h.
#include "Quillora/engine/send/ImmediateSending.h"

#include <chrono>
#include <ctime>
#include <cstdio>
#include <string>
#include <thread>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/SendDaemon/SendDaemon.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/MessageIds.h"
#include "Quillora/engine/outgoing/PrepareMessage.h"
#include "Quillora/engine/send/SendAccountConfig.h"
#include "Quillora/store/AccountInfo.h"

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(100);
constexpr auto kBusyPause = std::chrono::milliseconds(1);
// The account's folder name when the account has none (a damaged autoresponder row).
constexpr const char* kFallbackAccountName = "Account";

// Writes the message into a new file of the temporary folder and moves it into the account.
// A file the message was not written into whole stays out of the account: sent, it would
// be an empty message, or fail as if the server had refused it.
bool PutIntoAccount(CMimeMessage& message, SendDaemon::CBatchFolder& rootFolder) {
  std::string file;
  if (!TryCreateUniqueFile(GetTempFolder(), "eml", file)) return false;
  bool saved = false;
  try {
    saved = message.SaveToFile(file);
  } catch (...) {
    (void)std::remove(file.c_str());
    throw;
  }
  if (saved && rootFolder.AddMessage(file, true, true)) return true;
  (void)std::remove(file.c_str());
  return false;
}

bool SendThroughTemporaryDaemon(const std::string& folder, CMimeMessage& message, const CAccountInfo& account) {
  // Made and destroyed here, so its senders are joined before the folder goes.
  SendDaemon::CSendDaemon daemon;
  SendDaemon::CEmptySendDaemonMessageHandler handler;
  if (!daemon.Initialize(folder)) return false;
  std::string name = GetFileName(account.AccountFolder);
  if (name.empty()) name = kFallbackAccountName;
  std::string root = JoinPath(folder, name);
  if (!daemon.RegisterAccount(root) || !ConfigureSendDaemonAccount(root, account, daemon, &handler)) return false;
  SendDaemon::CAccount registered;
  SendDaemon::CBatchFolder rootFolder;
  if (!daemon.FindAccount(root, registered) || !registered.OpenRootFolder(rootFolder)) return false;
  if (!PutIntoAccount(message, rootFolder)) return false;

  while (daemon.Dispatch()) daemon.WaitForSenderIdle(kIdleWait);
  while (daemon.IsBusy()) std::this_thread::sleep_for(kBusyPause);
  int sent = 0;
  daemon.GetSentMessageCount(sent);
  if (sent == 1) return true;
  SetLastErrorText(std::string("Unknown error"));
  return false;
}

}  // namespace

int SendMessageNow(CMimeMessage& message, const CAccountInfo& account) {
  ClearLastErrorText();
  // It leaves like every message of the engine: dated, with its mailer and MIME version,
  // under an identifier of its sender's domain.
  SetStandardHeaders(message, std::time(nullptr));
  SetOwnMessageId(message);
  message.EncodeLongLineParts();
  std::string folder;
  if (!TryCreateUniqueFolder(GetTempFolder(), folder)) return 0;
  const bool sent = TryInvoke([&] { return SendThroughTemporaryDaemon(folder, message, account); });
  // The removal's own failure must not replace the reason of a failed attempt, nor
  // whether it was a failure of the program's own files.
  const LastErrorState reason = GetLastErrorState();
  (void)DeleteFolderTree(folder);
  if (!sent) SetLastErrorState(reason);
  return sent ? 1 : 0;
}
