// The POP3 and SMTP connection tests; see ConnectionTests.h.
#include "Quillora/gui/setup/ConnectionTests.h"

#include <stdlib.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <boost/format.hpp>

#include "Platform/MessageBox.h"
#include "Platform/PlatformError.h"
#include "Platform/ThreadLauncher.h"
#include "Quillora/Shared/SendDaemon/PopClient.h"
#include "Quillora/Shared/Utility/Folders.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/engine/send/ImmediateSending.h"

namespace {

std::mutex g_folderLock;
std::string g_lastFolder;

std::string TempRoot() {
  for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && value[0] == '/') return value;
  }
  return "/tmp";
}

// The result box's text: passed; failed, with the reason when the program's own files
// were the cause, else the settings are said to be wrong.
std::string SmtpTestOutcomeText(bool sent, const LastErrorState& failure) {
  if (sent) return kSmtpTestPassed;
  // The settings were not what failed: saying they seem wrong would send the user after
  // the wrong thing.
  if (failure.storageFailure) return (boost::format(kSmtpTestStorageFailedFormat) % failure.text).str();
  return kSmtpTestFailed;
}

}  // namespace

std::string MaskSecret(std::string text, const std::string& secret) {
  if (secret.empty()) return text;
  const std::string stars(8, '*');
  for (size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + stars.size())) {
    text.replace(at, secret.size(), stars);
  }
  return text;
}

int RunWhilePumping(const std::function<int()>& work) {
  std::atomic<bool> done{false};
  int result = 0;
  std::thread thread = Platform::StartLauncherThread([&] {
    try {
      result = work();
    } catch (...) {
      result = 0;
    }
    done.store(true, std::memory_order_release);
  });
  // Only the thread's end stops the wait: a quit request seen by the pump is left to the
  // main loop, which gets it once this returns.
  while (!done.load(std::memory_order_acquire)) {
    (void)IsWaitCancelled();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  thread.join();
  return result;
}

bool TryPop3Login(const MailServerValues& values, std::string& error) {
  const unsigned port = static_cast<unsigned>(ReadIntSettingByKey(kPop3PortKey));
  const unsigned timeout = static_cast<unsigned>(ReadIntSettingByKey(kPop3TimeoutKey));
  std::string reason;
  // The thread gets its own copy of everything it uses.
  const int passed = RunWhilePumping([values, port, timeout, &reason] {
    CPopMessageReceiver receiver;
    receiver.SetConnection(values.pop3Server, values.pop3Login, values.pop3Password, port, timeout);
    if (receiver.Open()) {
      receiver.Disconnect();
      return 1;
    }
    reason = GetLastErrorText();
    return 0;
  });
  error = MaskSecret(reason, values.pop3Password);
  return passed != 0;
}

bool RunPop3Test(const MailServerValues& values, void* waitParent) {
  std::string error;
  bool passed = false;
  {
    CWaitScope wait;
    wait.Show(kPop3TestWaitText, waitParent);
    passed = TryPop3Login(values, error);
  }
  if (passed) {
    (void)AppMessageBox(kPop3TestPassed, Platform::MB_OK | Platform::MB_ICONINFORMATION);
  } else {
    (void)AppMessageBox((boost::format(kPop3TestFailedFormat) % error).str(), Platform::MB_OK | Platform::MB_ICONERROR);
  }
  return passed;
}

std::string MakePrivateTempFolder() {
  const std::string root = TempRoot();
  std::string pattern = root;
  if (pattern.back() != '/') pattern += '/';
  pattern += "quillora-smtp-test-XXXXXX";
  // mkdtemp makes the folder 0700 and never reuses an existing name.
  if (::mkdtemp(pattern.data()) != nullptr) return pattern;
  Platform::PlatformErrorFromErrno(errno, true);
  SetLastFileErrorText("Failed to create a folder in \"" + root +
                       "\": " + Platform::PlatformErrorText(Platform::GetLastPlatformError()));
  return std::string();
}

CAccountInfo BuildSmtpTestAccount(const MailServerValues& values, const std::string& folder) {
  CAccountInfo account;
  account.ListNames = kSmtpTestListNames;
  account.AccountName = NewGuidString();
  account.AccountFolder = folder;
  account.IsActive = 1;
  account.HostAddress = values.smtpServer;
  account.RequiresLogin = values.smtpLogin ? 1 : 0;
  account.LoginName = ReadStringSettingByKey(kOutLoginKey);
  account.LoginPassword = ReadStringSettingByKey(kOutPassKey);
  account.PopBeforeSmtp = values.pop3BeforeSmtp ? 1 : 0;
  account.PopHost = values.pop3Server;
  account.PopLoginName = values.pop3Login;
  account.PopLoginPassword = values.pop3Password;
  account.DirectDelivery = values.delivery == Delivery::kDirect ? 1 : 0;
  account.DirectDnsServer = values.dnsServer;
  return account;
}

CMimeMessage MakeSmtpTestMessage() {
  CMimeMessage message;
  message.SetSubject(kSmtpTestSubject);
  message.SetBody(kSmtpTestBody, false);
  return message;
}

bool RunSmtpTest(const MailServerValues& values, const TestMessageEditor& editor, void* waitParent) {
  const std::string folder = MakePrivateTempFolder();
  LastErrorState failure = GetLastErrorState();
  {
    std::lock_guard<std::mutex> guard(g_folderLock);
    g_lastFolder = folder;
  }
  bool sent = false;
  bool asked = false;
  if (!folder.empty()) {
    const CAccountInfo account = BuildSmtpTestAccount(values, folder);
    CMimeMessage message = MakeSmtpTestMessage();
    try {
      asked = editor && editor(message);
    } catch (...) {
      (void)DeleteFolderTree(folder);
      throw;
    }
    if (asked) {
      CWaitScope wait;
      wait.Show(kSmtpTestWaitText, waitParent);
      // The reason is the sending thread's last error, taken there before the thread ends.
      sent = RunWhilePumping([message, account, &failure]() mutable {
               if (SendMessageNow(message, account) != 0) return 1;
               failure = GetLastErrorState();
               return 0;
             }) != 0;
    }
    // DeleteFolderTree removes a link found inside, never what it points to.
    (void)DeleteFolderTree(folder);
  }
  if (folder.empty() || asked) {
    (void)AppMessageBox(SmtpTestOutcomeText(sent, failure),
                        Platform::MB_OK | (sent ? Platform::MB_ICONINFORMATION : Platform::MB_ICONERROR));
  }
  return sent;
}

std::string GetLastSmtpTestFolder() {
  std::lock_guard<std::mutex> guard(g_folderLock);
  return g_lastFolder;
}
