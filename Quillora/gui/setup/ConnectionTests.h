// The two connection tests of the mail servers page, without a window: a POP3 log-in and
// one real message through the outgoing path.
//
// Each test runs its network work on a thread of its own, which owns a copy of the values
// and touches no window; the calling (GUI) thread waits for it in the wait dialog and keeps
// dispatching events meanwhile, so the waiting ends only with the thread, which the
// clients' own time-outs bound. The outcome is shown in a message box; a report never
// holds a password (one that a server echoes back is masked).
//
// The SMTP test works in a private folder made for it (mode 0700, under $XDG_RUNTIME_DIR,
// else $TMPDIR, else /tmp) and removes it with everything in it, never following a
// symbolic link, whatever the outcome. A message that did not go because the program's own
// files failed (its temporary folder full, say) is reported with that reason: the
// settings are not blamed for it.
#pragma once

#include <functional>
#include <string>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/gui/setup/MailServerSettings.h"
#include "Quillora/store/AccountInfo.h"

inline constexpr const char* kPop3TestWaitText = "Connecting to POP3 account";
inline constexpr const char* kSmtpTestWaitText = "Sending message";
inline constexpr const char* kPop3TestPassed = "Your POP3 account is configured correctly.";
inline constexpr const char* kPop3TestFailedFormat =
    "There seems to be a problem with your POP3 account settings (\"%s\").";
inline constexpr const char* kSmtpTestPassed = "Message sent successfully.";
inline constexpr const char* kSmtpTestFailed = "Failed to send the message.\n\nYour SMTP settings seem to be incorrect.";
inline constexpr const char* kSmtpTestStorageFailedFormat =
    "Failed to send the message.\n\nThe program could not write its own files (\"%s\").";
inline constexpr const char* kSmtpTestSubject = "Testing SMTP Settings";
inline constexpr const char* kSmtpTestBody = "This is a test message.";
inline constexpr const char* kSmtpTestListNames = "SMTP Verification";

// Runs work on a new thread and waits for it while pumping the GUI's events (through the
// wait dialog's pump); answers what work answered. An exception of work counts as 0.
int RunWhilePumping(const std::function<int()>& work);

// The POP3 log-in with the page's server, account and password, [Service] Pop3Port and
// Pop3Timeout. True on success; otherwise false with the client's reason in error.
bool TryPop3Login(const MailServerValues& values, std::string& error);

// The whole POP3 test: wait dialog, log-in, result box. True when the log-in worked.
bool RunPop3Test(const MailServerValues& values, void* waitParent = nullptr);

// A new folder "quillora-smtp-test-XXXXXX" (0700) in the run-time or temporary folder;
// "" when none can be made, with the reason as the last error.
std::string MakePrivateTempFolder();

// The outgoing account of the SMTP test over the folder.
CAccountInfo BuildSmtpTestAccount(const MailServerValues& values, const std::string& folder);

// The message the test starts from: its subject and plain-text body.
CMimeMessage MakeSmtpTestMessage();

// Lets the user address and change the message; false when cancelled.
using TestMessageEditor = std::function<bool(CMimeMessage& message)>;

// The whole SMTP test: the message through editor (cancel ends the test), then sending in
// the wait dialog and the result box. True when the message went out.
bool RunSmtpTest(const MailServerValues& values, const TestMessageEditor& editor, void* waitParent = nullptr);

// The folder the last SMTP test worked in ("" before any), for tests to see it is gone.
std::string GetLastSmtpTestFolder();

// text with every occurrence of secret replaced by asterisks (text unchanged when the
// secret is empty).
std::string MaskSecret(std::string text, const std::string& secret);
