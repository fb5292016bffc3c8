// The forward options dialog and its header and footer dialogs over a rule in memory.
#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "Quillora/gui/editor/AddressEdit.h"
#include "Quillora/gui/ruledialogs/ForwardOptionsDialog.h"
#include "Quillora/gui/ruledialogs/HeaderFooterDialogs.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

using Dialog = CForwardOptionsDialog;

// SetValue changes the box without sending an event, so the click is built and processed by hand.
// That lets the dialog's handler enable or disable the edit line. SetInt carries the new state,
// which is what a handler reads through IsChecked().
void Tick(wxCheckBox* box, bool on) {
  box->SetValue(on);
  wxCommandEvent click(wxEVT_CHECKBOX, box->GetId());
  click.SetEventObject(box);
  click.SetInt(on);
  box->GetEventHandler()->ProcessEvent(click);
}

// Ok() stops at the first ticked address line that is blank, From before To, and shows one message
// for it. Blanks alone count as empty.
TEST(ForwardOptionsDialog, ABlankFromOrToIsRefusedFromFirst) {
  CRule rule;
  Dialog dialog(rule, nullptr);
  dialog.Show();
  for (int line = 0; line < Dialog::kOverrideCount; ++line)
    EXPECT_FALSE(dialog.GetOverrideEdit(static_cast<Dialog::Override>(line))->IsEnabled()) << line;
  Tick(dialog.GetOverrideBox(Dialog::kFrom), true);
  EXPECT_TRUE(dialog.GetOverrideEdit(Dialog::kFrom)->IsEnabled());  // at once
  Tick(dialog.GetOverrideBox(Dialog::kTo), true);
  dialog.GetOverrideEdit(Dialog::kFrom)->ChangeValue("   ");

  const struct {
    const char* from;
    const char* shown;
  } steps[] = {
      {"   ", "The From field cannot be empty. Please enter an email address."},
      {"desk@example.com", "The To field cannot be empty. Please enter an email address."},
  };
  // The second step fills in only From, so the same call to Ok() gets one check further and stops
  // at To.
  for (const auto& step : steps) {
    dialog.GetOverrideEdit(Dialog::kFrom)->ChangeValue(step.from);
    std::string shown;
    // Starts as true, so the check below can pass only through what Ok() returned.
    bool ended = true;
    wxTEST_DIALOG(ended = dialog.Ok(),
                  gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { shown = box.GetMessage().ToStdString(); }));
    EXPECT_FALSE(ended);
    EXPECT_EQ(shown, step.shown);
    EXPECT_TRUE(dialog.IsShown());
  }
  // From was valid in the last step and still did not reach the rule: the checks on all lines come
  // before the first write.
  EXPECT_EQ(rule.GetOverrideFrom(), 0);  // nothing written
  gui_test::SaveScreenshot(&dialog, "forward_options");
}

TEST(ForwardOptionsDialog, OkWritesEveryFieldTrimmingOnlyTheAddresses) {
  CRule rule;
  // Starts the switch at 1, so that unticking box 1017 below proves that OK also writes a 0 over
  // an earlier value.
  rule.SetStripAttachments(1);
  Dialog dialog(rule, nullptr);
  EXPECT_TRUE(dialog.GetBox(1017)->GetValue());
  Tick(dialog.GetOverrideBox(Dialog::kFrom), true);
  dialog.GetOverrideEdit(Dialog::kFrom)->ChangeValue("  desk@example.com ");
  Tick(dialog.GetOverrideBox(Dialog::kReplyTo), true);  // empty, and still taken
  Tick(dialog.GetOverrideBox(Dialog::kSubject), true);
  dialog.GetOverrideEdit(Dialog::kSubject)->ChangeValue(" Fwd: $(Original-Subject) ");
  // The box of this line stays unticked. Its text is stored all the same, while the switch remains
  // 0.
  dialog.GetOverrideEdit(Dialog::kReturnPath)->ChangeValue(" bounces@example.com");
  // These boxes are set without an event, so Ok() must read their state from the controls.
  dialog.GetBox(1013)->SetValue(true);
  dialog.GetBox(1017)->SetValue(false);
  dialog.GetBox(1018)->SetValue(true);
  ASSERT_TRUE(dialog.Ok());
  EXPECT_EQ(rule.GetOverrideFrom(), 1);
  EXPECT_EQ(rule.GetOverrideFromText(), "desk@example.com");
  EXPECT_EQ(rule.GetOverrideReplyTo(), 1);
  EXPECT_EQ(rule.GetOverrideReplyToText(), "");
  EXPECT_EQ(rule.GetOverrideTo(), 0);
  EXPECT_EQ(rule.GetOverrideSubject(), 1);
  EXPECT_EQ(rule.GetSubjectTemplate(), " Fwd: $(Original-Subject) ");
  EXPECT_EQ(rule.GetOverrideReturnPath(), 0);
  // The return path keeps its leading blank: only the address lines, such as From above, are
  // trimmed.
  EXPECT_EQ(rule.GetReturnPath(), " bounces@example.com");
  EXPECT_EQ(rule.GetSignForwardedMessage(), 1);
  EXPECT_EQ(rule.GetStripAttachments(), 0);
  EXPECT_EQ(rule.GetTrimForWireless(), 1);
  EXPECT_EQ(dialog.GetReturnCode(), wxID_OK);
}

TEST(ForwardOptionsDialog, AFooterEditedThroughItsLinkStaysWhenTheDialogIsCancelled) {
  CRule rule;
  Dialog dialog(rule, nullptr);
  wxTEST_DIALOG(dialog.EditFooter(), gui_test::ExpectModal<CFooterDialog>([](CFooterDialog& footer) {
                  footer.GetTextEdit()->ChangeValue("Kind regards,\r\nThe desk");
                  gui_test::SaveScreenshot(&footer, "footer");
                  // TransferDataFromWindow does the writing that OK would do, and the returned id
                  // tells EditFooter whether the text was accepted.
                  return footer.TransferDataFromWindow() ? wxID_OK : wxID_CANCEL;
                }));
  // The CR LF typed into the box is stored as a single line feed.
  EXPECT_EQ(rule.GetFooter().GetBody(), "Kind regards,\nThe desk");
  EXPECT_TRUE(rule.GetFooter().IsPlainText());
  // Accepting a footer text ticks its box in the open dialog.
  EXPECT_TRUE(dialog.GetBox(1019)->GetValue());
  EXPECT_EQ(rule.GetAddFooter(), 0);  // the switch waits for OK

  // Cancel in the footer's own dialog changes nothing.
  wxTEST_DIALOG(dialog.EditHeader(), gui_test::ExpectModal<CHeaderDialog>([](CHeaderDialog& header) {
                  // The lambda returns without a transfer, so the typed text never leaves the edit
                  // box and the header's box stays unticked.
                  header.GetTextEdit()->ChangeValue("never kept");
                  return static_cast<int>(wxID_CANCEL);
                }));
  EXPECT_EQ(rule.GetHeader().GetBody(), "");
  EXPECT_FALSE(dialog.GetBox(1020)->GetValue());
}

TEST(ForwardOptionsDialog, TheAddressLinesCompleteFromTheAddressHistory) {
  // The history is reached through a static method and belongs to no dialog, so an address added
  // here is available to the dialog made afterwards.
  CAddressEdit::AddToAddressHistory("desk@example.com");
  CRule rule;
  Dialog dialog(rule, nullptr);
  const struct {
    Dialog::Override line;
    bool address;
  } lines[] = {{Dialog::kFrom, true},     {Dialog::kReplyTo, true},    {Dialog::kTo, true},
               {Dialog::kSubject, false}, {Dialog::kReturnPath, false}};
  for (const auto& line : lines) {
    // The cast tells the two kinds of line apart: it gives null for Subject and Return-Path, which
    // are not address boxes.
    auto* edit = dynamic_cast<CAddressEdit*>(dialog.GetOverrideEdit(line.line));
    ASSERT_EQ(edit != nullptr, line.address) << line.line;
    if (edit == nullptr) continue;
    // Focus takes the history as the box's entries.
    wxFocusEvent focus(wxEVT_SET_FOCUS, edit->GetId());
    focus.SetEventObject(edit);
    // The event goes straight to the handler, so the dialog need not be shown or hold the real
    // keyboard focus.
    edit->GetEventHandler()->ProcessEvent(focus);
    const std::vector<std::string>& entries = edit->GetEntries().GetEntries();
    // Looks for the one address instead of comparing the whole list, since the shared history may
    // hold others.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "desk@example.com"), entries.end()) << line.line;
  }
}

TEST(HeaderFooterDialogs, TheHtmlFormIsShownAndCanBeTurnedOff) {
  CMimeMessage footer;
  footer.SetBody("<b>Thanks</b>\nfor writing", true);
  CFooterDialog dialog(footer, nullptr);
  EXPECT_EQ(dialog.GetTitle(), "Message Footer Properties");
  EXPECT_TRUE(dialog.GetHtmlBox()->GetValue());
  EXPECT_EQ(dialog.GetTextEdit()->GetValue(), "<b>Thanks</b>\nfor writing");
  // Unticking changes only the type of the message. The tags stay in the body as literal text and
  // are not stripped.
  dialog.GetHtmlBox()->SetValue(false);
  ASSERT_TRUE(dialog.TransferDataFromWindow());
  EXPECT_TRUE(footer.IsPlainText());
  EXPECT_EQ(footer.GetBody(), "<b>Thanks</b>\nfor writing");
  // The header dialog takes a message just as the footer dialog does, so the same object serves
  // for checking its title.
  CHeaderDialog header(footer, nullptr);
  EXPECT_EQ(header.GetTitle(), "Message Header Properties");
}

}  // namespace
