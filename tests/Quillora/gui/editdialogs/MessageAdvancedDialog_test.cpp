// The message properties box over a composer: what it shows, what OK writes, and that
// Cancel writes nothing.
#include "Quillora/gui/editdialogs/MessageAdvancedDialog.h"

#include <gtest/gtest.h>

#include "Quillora/Shared/Mime/MimeMessageComposer.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

// The extra headers go in front of From, so each must end with its own line break, or the next
// header would run into it. An empty string adds none.
CMimeMessageComposer ComposerWithHeaders(const std::string& headers) {
  CMimeMessage message;
  message.Parse(headers + "From: a@example.org\r\nSubject: Hello\r\n\r\nBody\r\n");
  return CMimeMessageComposer(message, CMimeMessageComposer::RecipientEmailAddressList("b@example.org"));
}

// Answers -1 when no importance button is set, which matches none of the expected values.
int SelectedImportance(const CMessageAdvancedDialog& dialog) {
  int selected = -1;
  for (int importance = kImportanceLow; importance <= kImportanceHigh; ++importance)
    if (dialog.GetImportanceButton(importance)->GetValue()) selected = importance;
  return selected;
}

TEST(MessageAdvancedDialog, OKWritesWhatTheControlsShow) {
  struct Case {
    const char* what;
    const char* headers;
    // shown
    int importance;
    const char* returnPath;
    bool signature;
    // what the user changes: -1 leaves the importance, null leaves the box
    int newImportance;
    const char* newReturnPath;
    // written
    const char* priority;
    const char* senderOverride;
    const char* sign;
  };
  // OK writes the priority even when nothing was touched: low gives 5, normal 3 and high 1. A
  // message with priority 2 therefore shows normal and leaves with 3. An empty string in the last
  // two columns means that the header is absent or empty.
  const Case cases[] = {
      {"no priority shows normal and writes 3", "", kImportanceNormal, "", false, -1, nullptr, "3", "", ""},
      {"an unknown priority shows normal", "X-Priority: 2\r\n", kImportanceNormal, "", false, -1, nullptr, "3", "", ""},
      {"low stays low", "X-Priority: 5\r\n", kImportanceLow, "", false, -1, nullptr, "5", "", ""},
      {"high chosen", "X-Priority: 5\r\n", kImportanceLow, "", false, kImportanceHigh, nullptr, "1", "", ""},
      {"a cleared sender removes the override", "X-Vek-Sender-Override: old@example.org\r\n", kImportanceNormal,
       "old@example.org", false, -1, "", "3", "", ""},
      {"a new sender", "", kImportanceNormal, "", false, -1, "bounces@example.org", "3", "bounces@example.org", ""},
      {"signing kept", "X-Vek-Should-Sign: YES\r\n", kImportanceNormal, "", true, -1, nullptr, "3", "", "YES"},
      {"small letters show unticked and go", "X-Vek-Should-Sign: yes\r\n", kImportanceNormal, "", false, -1, nullptr,
       "3", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh composer for each case, so that no header is carried over from the one before.
    CMimeMessageComposer composer = ComposerWithHeaders(c.headers);
    CMessageAdvancedDialog dialog(composer, nullptr);
    int result = 0;
    wxTEST_DIALOG(result = dialog.ShowModal(),
                  gui_test::ExpectModal<CMessageAdvancedDialog>([&](CMessageAdvancedDialog& shown) {
                    // What the dialog shows is checked before the changes, so a wrong reading of
                    // the headers is not hidden by them.
                    EXPECT_EQ(SelectedImportance(shown), c.importance);
                    EXPECT_EQ(shown.GetReturnPathBox()->GetValue(), c.returnPath);
                    EXPECT_EQ(shown.GetSignatureBox()->GetValue(), c.signature);
                    if (c.newImportance >= 0) shown.GetImportanceButton(c.newImportance)->SetValue(true);
                    // An empty string is a change too: it clears the box, and OK then drops the
                    // sender override.
                    if (c.newReturnPath != nullptr) shown.GetReturnPathBox()->SetValue(c.newReturnPath);
                    gui_test::Click(shown.FindWindow(wxID_OK));
                    return shown.GetReturnCode();
                  }));
    EXPECT_EQ(result, wxID_OK);
    // Read from the composer after the dialog has ended, since that is where OK writes.
    const CMimeMessage& message = composer.GetMessage();
    EXPECT_EQ(message.GetHeader("X-Priority"), c.priority);
    EXPECT_EQ(message.GetHeader("X-Vek-Sender-Override"), c.senderOverride);
    EXPECT_EQ(message.GetHeader("X-Vek-Should-Sign"), c.sign);
  }
}

TEST(MessageAdvancedDialog, TickingSignsAndCancelWritesNothing) {
  CMimeMessageComposer composer = ComposerWithHeaders("X-Priority: 1\r\n");
  // The complete text is kept, so a header that is added, changed or removed by Cancel would show.
  const std::string before = composer.GetMessage().ToString();
  {
    CMessageAdvancedDialog dialog(composer, nullptr);
    // All three settings are changed, so that each would leave a trace if Cancel wrote it.
    dialog.GetSignatureBox()->SetValue(true);
    dialog.GetReturnPathBox()->SetValue("x@example.org");
    dialog.GetImportanceButton(kImportanceLow)->SetValue(true);
    gui_test::Click(dialog.FindWindow(wxID_CANCEL));
  }
  EXPECT_EQ(composer.GetMessage().ToString(), before);

  // A new dialog reads the message afresh. The low importance chosen before Cancel is forgotten,
  // so OK writes 1 again and only the signature is new.
  CMessageAdvancedDialog dialog(composer, nullptr);
  dialog.GetSignatureBox()->SetValue(true);
  gui_test::Click(dialog.FindWindow(wxID_OK));
  EXPECT_EQ(composer.GetMessage().GetHeader("X-Vek-Should-Sign"), "YES");
  EXPECT_EQ(composer.GetMessage().GetHeader("X-Priority"), "1");
  EXPECT_TRUE(dialog.GetProperties().addSignature);
}

TEST(MessageAdvancedDialog, Screenshot) {
  CMimeMessageComposer composer = ComposerWithHeaders("X-Vek-Sender-Override: bounces@example.org\r\n");
  // The composer is a local that outlives the dialog: the pump at the end lets the deferred
  // deletion happen before the composer goes out of scope.
  auto* dialog = new CMessageAdvancedDialog(composer, nullptr);
  dialog->Show();
  gui_test::SaveScreenshot(dialog, "message-properties");
  dialog->Destroy();
  gui_test::Pump(20);
}

}  // namespace
