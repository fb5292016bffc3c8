// The first start's duties.
#include "Quillora/gui/shell/FirstStart.h"

#include <mutex>
#include <string>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/gui/shell/StartWithSystem.h"

namespace {

constexpr CSettingKey kTooLargeReply{"Service", "TooLargeReply", "toolarge.dat", 0};

// The reply's text, in the program: the data fields name the sender and quote the
// header of the message that was refused.
constexpr const char* kTooLargeReplyText =
    "From: $(Original-From)\n"
    "Subject: Re: $(Original-Subject)\n"
    "MIME-Version: 1.0\n"
    "Content-Type: text/plain; charset=\"utf-8\"\n"
    "Content-Transfer-Encoding: 8bit\n"
    "\n"
    "Dear $(Original-From-First-Name),\n"
    "\n"
    "Your message to our autoresponder was not processed: it is larger than this\n"
    "mailbox accepts. Please send it again without large attachments.\n"
    "\n"
    "The header of your message was:\n"
    "\n"
    "$(Original-Header)\n"
    "\n"
    "This message was sent automatically.\n";

std::mutex g_lock;
SetupWizardRunner g_wizard;

}  // namespace

void SetSetupWizardRunner(SetupWizardRunner runner) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_wizard = std::move(runner);
}

void PrepareTooLargeReply() {
  const std::string path = JoinPath(GetAppDataFolder(), ReadStringSettingByKey(kTooLargeReply));
  if (IsDirectory(path)) ThrowVekExceptionFromResource(IDS_TOOLARGE_IS_FOLDER);
  if (PathExists(path)) return;
  CMimeMessage reply;
  reply.Parse(kTooLargeReplyText);
  if (!reply.SaveToFile(path)) ThrowVekException(GetLastErrorText());
}

bool RunFirstStart(wxWindow* parent) {
  // The desktop's own setting decides later; a failure here only leaves it off.
  (void)EnableStartWithSystem();
  PrepareTooLargeReply();
  SetupWizardRunner wizard;
  {
    std::lock_guard<std::mutex> guard(g_lock);
    wizard = g_wizard;
  }
  if (wizard) (void)wizard(parent);
  return true;
}
