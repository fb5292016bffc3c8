// The attachments box on a message: deleting with and without the question, adding a
// file (twice), the reload box, and keys that must not end it.
#include "Quillora/gui/editdialogs/AttachmentsDialog.h"

#include <fstream>

#include <gtest/gtest.h>
#include <wx/filedlg.h>
#include <wx/uiaction.h>

#include "Quillora/Shared/Mime/MimeMessage.h"
#include "Quillora/gui/base/HelpRouting.h"
#include "Quillora/gui/base/MessageDialog.h"
#include "Quillora/gui/editdialogs/AttachmentEdits.h"
#include "tests/Quillora/gui/harness/GuiTest.h"
#include "tests/Quillora/store/StoreTestSupport.h"

namespace {

// The dialog edits message_ directly, so the tests compare the list on screen with the message
// itself. TearDown destroys the dialog while message_ and the folder are still alive, because
// members are destroyed only after it has run.
class AttachmentsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallMessageDialogs();
    message_.Parse("From: a@example.org\r\nSubject: Files\r\n\r\nBody\r\n");
  }
  void TearDown() override {
    // The pointer stays null in a test that ends before Open. The pump that follows lets the
    // deferred deletion happen before the message boxes are uninstalled.
    if (dialog_ != nullptr) dialog_->Destroy();
    gui_test::Pump(20);
    UninstallMessageDialogs();
  }

  std::string File(const std::string& name) {
    const std::string path = folder_ / name;
    std::ofstream(path, std::ios::binary) << "content of " << name;
    return path;
  }
  void Attach(int count) {
    // The files are numbered from 0 in the order they are attached, so after a deletion the names
    // still tell which original entries are left. This goes straight to the message, not through
    // the dialog, so the tests call it before Open.
    for (int i = 0; i < count; ++i) AddAttachmentFile(message_, File("file" + std::to_string(i) + ".txt"));
  }
  CAttachmentsDialog& Open() {
    // Only the latest dialog is remembered for TearDown, so call this once per test.
    dialog_ = new CAttachmentsDialog(message_, nullptr);
    dialog_->Show();
    gui_test::Pump(50);
    return *dialog_;
  }
  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    for (long i = 0; i < dialog_->GetList()->GetItemCount(); ++i)
      entries.push_back(dialog_->GetList()->GetItemText(i).ToStdString());
    return entries;
  }
  void Select(std::initializer_list<long> items) {
    // Adds to the selection: entries that were selected before stay selected.
    for (long item : items) dialog_->GetList()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  }
  // Answers -1 when no entry has the focus.
  long Focused() const { return dialog_->GetList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED); }
  void PressDelete() { gui_test::Click(dialog_->GetDeleteButton()); }

  CTestFolder folder_;
  CMimeMessage message_;
  CAttachmentsDialog* dialog_ = nullptr;
};

TEST_F(AttachmentsDialogTest, DeletingTwoOfFiveAsksAndKeepsListAndMessageInStep) {
  Attach(5);
  Open();
  EXPECT_FALSE(dialog_->GetDeleteButton()->IsEnabled());
  Select({1, 3});
  EXPECT_TRUE(dialog_->GetDeleteButton()->IsEnabled());

  // No keeps everything.
  wxTEST_DIALOG(PressDelete(), gui_test::ExpectMessageBox(wxID_NO, [](wxMessageDialog& box) {
                  EXPECT_EQ(box.GetMessage(), kRemoveAttachmentsQuestion);
                  // With No as the default button, a hasty Enter keeps the attachments.
                  EXPECT_TRUE(box.GetMessageDialogStyle() & wxNO_DEFAULT);
                }));
  EXPECT_EQ(message_.GetAttachmentCount(), 5u);
  EXPECT_EQ(Entries().size(), 5u);

  wxTEST_DIALOG(PressDelete(), gui_test::ExpectMessageBox(wxID_YES, {}));
  const std::vector<std::string> left = {"file0.txt", "file2.txt", "file4.txt"};
  // Rows 1 and 3 of five are gone, so the old rows 0, 2 and 4 are now rows 0, 1 and 2.
  EXPECT_EQ(Entries(), left);
  EXPECT_EQ(AttachmentNames(message_), left);
  EXPECT_EQ(Focused(), 2);  // the old entry 4
  // The focus moves but nothing gets selected, so pressing Delete again cannot take the next
  // attachment by accident.
  EXPECT_EQ(dialog_->GetList()->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED), -1);
  EXPECT_FALSE(dialog_->GetDeleteButton()->IsEnabled());

  // One selected entry of several still asks.
  Select({0});
  wxTEST_DIALOG(PressDelete(), gui_test::ExpectMessageBox(wxID_YES, {}));
  EXPECT_EQ(AttachmentNames(message_), (std::vector<std::string>{"file2.txt", "file4.txt"}));
  // Row 0 of three was removed, and file2.txt moved up into its place and took the focus.
  EXPECT_EQ(Focused(), 0);
}

TEST_F(AttachmentsDialogTest, TheOnlyAttachmentGoesWithoutAQuestion) {
  Attach(1);
  Open();
  Select({0});
  PressDelete();  // a box here would fail the test through the harness's fall-back hook
  EXPECT_EQ(message_.GetAttachmentCount(), 0u);
  EXPECT_TRUE(Entries().empty());
  EXPECT_FALSE(dialog_->GetDeleteButton()->IsEnabled());
  // Nothing selected: nothing happens.
  PressDelete();
}

TEST_F(AttachmentsDialogTest, AFileAddedTwiceIsAttachedTwiceWithItsPath) {
  Attach(1);
  Open();
  const std::string path = File("price list.pdf");
  for (int i = 0; i < 2; ++i) {
    wxTEST_DIALOG(gui_test::Click(dialog_->FindWindow(IDC_ATTACHMENT_ADD)),
                  wxExpectModal<wxFileDialog>(path).Describe("the Browse dialog"));
  }
  const std::vector<std::string> names = {"file0.txt", "price list.pdf", "price list.pdf"};
  EXPECT_EQ(Entries(), names);
  EXPECT_EQ(AttachmentNames(message_), names);
  // Index 2 is the second copy: file0.txt is at 0 and the first copy at 1.
  EXPECT_EQ(message_.GetAttachment(2)->GetHeader("X-Qo-Attachment-Path"), path);
  // A cancelled Browse adds nothing.
  wxTEST_DIALOG(gui_test::Click(dialog_->FindWindow(IDC_ATTACHMENT_ADD)),
                gui_test::ExpectModal<wxFileDialog>([](wxFileDialog&) { return static_cast<int>(wxID_CANCEL); }));
  EXPECT_EQ(message_.GetAttachmentCount(), 3u);
}

TEST_F(AttachmentsDialogTest, HelpAsksForTheDialogsPage) {
  std::vector<uint32_t> asked;
  SetHelpRequestHandler([&](uint32_t id) { asked.push_back(id); });
  gui_test::Click(Open().FindWindow(wxID_HELP));
  // The handler refers to a local vector, so it is taken out again before the test returns.
  SetHelpRequestHandler({});
  EXPECT_EQ(asked, std::vector<uint32_t>{DialogHelpId(IDD_ATTACHMENTS)});
  EXPECT_TRUE(dialog_->IsShown());
}

TEST_F(AttachmentsDialogTest, TheReloadBoxWritesTheFieldAtOnce) {
  message_.SetHeader("X-Qo-Update-Attachments", "Yes");
  Open();
  EXPECT_TRUE(dialog_->GetReloadBox()->GetValue());
  // The field starts as on, so the three rounds remove it, write it and remove it again, and the
  // test ends with it gone.
  for (bool on : {false, true, false}) {
    dialog_->GetReloadBox()->SetValue(on);
    // SetValue sends no event in wxWidgets, so the click is built by hand and handled before
    // ProcessEvent returns.
    wxCommandEvent click(wxEVT_CHECKBOX, IDC_ATTACHMENT_RELOAD);
    click.SetInt(on);
    dialog_->GetReloadBox()->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(message_.GetHeader("X-Qo-Update-Attachments"), on ? "Yes" : "");
  }
  // GetHeader answers an empty string in the off state, which could also mean a field without a
  // value. Searching the message text proves that the field itself is gone.
  EXPECT_EQ(message_.ToString().find("X-Qo-Update-Attachments"), std::string::npos);
}

// Esc, pressed as the user presses it, leaves the dialog open with the changes made;
// Close ends it with OK, and so does the close box.
TEST_F(AttachmentsDialogTest, EscKeepsTheDialogAndCloseEndsIt) {
  Attach(2);
  int result = 0;
  // Kept apart from dialog_, so that TearDown does not destroy a dialog that lives on the stack.
  CAttachmentsDialog dialog(message_, nullptr);
  wxTEST_DIALOG(result = dialog.ShowModal(), gui_test::ExpectModal<CAttachmentsDialog>([&](CAttachmentsDialog& shown) {
                  // The test hook runs in place of the modal loop and the dialog is not on screen
                  // yet. It has to be shown, raised and given the focus here, because simulated
                  // keys go to whichever window has the focus.
                  shown.Show();
                  shown.Raise();
                  shown.GetList()->SetFocus();
                  gui_test::Pump(100);
                  shown.GetList()->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
                  wxTEST_DIALOG(gui_test::Click(shown.GetDeleteButton()), gui_test::ExpectMessageBox(wxID_YES, {}));
                  gui_test::SaveScreenshot(&shown, "attachments");
                  wxUIActionSimulator keys;
                  keys.Char(WXK_ESCAPE);
                  // Alt+R after it ticks the reload box: once that shows, the Esc before it
                  // has been handled too.
                  keys.Char('r', wxMOD_ALT);
                  EXPECT_TRUE(gui_test::WaitFor([&] { return IsAttachmentReloadOn(message_); }));
                  EXPECT_TRUE(shown.IsShown());
                  gui_test::Click(shown.FindWindow(wxID_OK));
                  EXPECT_FALSE(shown.IsShown());
                  // What the hook returns becomes the result of ShowModal, so the check below sees
                  // the code that the Close button set.
                  return shown.GetReturnCode();
                }));
  EXPECT_EQ(result, wxID_OK);
  EXPECT_EQ(AttachmentNames(message_), std::vector<std::string>{"file0.txt"});

  // A second dialog over the same message, this time modeless and ended through the window's close
  // box.
  CAttachmentsDialog& again = Open();
  again.Close();
  EXPECT_FALSE(again.IsShown());
  EXPECT_EQ(again.GetReturnCode(), wxID_OK);
}

}  // namespace
