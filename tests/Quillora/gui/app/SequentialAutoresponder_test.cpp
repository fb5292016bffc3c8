// A sequential autoresponder as a user makes it in the real program against dovecot and
// smtp-sink on loopback, and a prospect's way through it: New and the sheet with opt-in
// switched on and its reply typed, opt-out switched on for messages whose subject asks
// for it with its own reply typed, and two follow-ups typed in the editor, the first (in
// HTML) due at once. A pass with a request to subscribe and another message of the same sender
// waiting makes her an active prospect (read back from the prospect table) and sends, once
// each, what the stored opt-in settings call for and then the first follow-up, with the
// typed texts; a pass with a request to leave takes the prospect out again and answers
// with the typed reply, and the second follow-up never goes out.
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/gui/autoresponder/ListAddLeadProp.h"
#include "Quillora/gui/autoresponder/ListFollowUpsProp.h"
#include "Quillora/gui/autoresponder/ListGeneralProp.h"
#include "Quillora/gui/autoresponder/ListLeadRemovalProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/autoresponder/MailListView.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/followupdlg/FollowUpOptionsDialog.h"
#include "Quillora/gui/ruledialogs/ConditionsDialog.h"
#include "Quillora/gui/ruledialogs/WordsDialog.h"
#include "Quillora/gui/shell/MainFrame.h"
#include "Quillora/gui/shell/ProgramShell.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"
#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/app/ProgramTestSupport.h"
#include "tests/Quillora/gui/autoresponder/SheetTestSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

using mail_peers::DovecotPop3;
using mail_peers::SmtpSink;
using program_test::DumpsWith;
using program_test::TypeAndSave;
using program_test::TypedMessage;

constexpr const char* kSubscriber = "ann@example.com";
// How the sink shows the envelope's recipient of a message to the subscriber.
constexpr const char* kToSubscriber = "X-Rcpt-Args: <ann@example.com>";

// What the user types into the editor on the three pages.
const TypedMessage kWelcome{"course@example.com", "Welcome to the course", "You are in and the lessons follow."};
const TypedMessage kFarewell{"course@example.com", "You have left the course", "No more lessons will come."};
// Written as HTML: what the sink gets is the program's HTML message with the typed text.
const TypedMessage kLessonOne{"course@example.com", "Lesson one for $(To-First-Name)", "Start with the basics.", true};
const TypedMessage kLessonTwo{"course@example.com", "Lesson two", "Now go further."};

// Adds a follow-up on the page as the user does: its name, interval and unit (0 hours,
// 1 days, 2 weeks), the message typed in the editor, OK.
void AddFollowUp(CListFollowUpsProp& page, const char* name, const char* interval, int unit,
                 const TypedMessage& message) {
  wxTEST_DIALOG(page.Add(), gui_test::ExpectModal<CFollowUpOptionsDialog>([&](CFollowUpOptionsDialog& dialog) {
                  dialog.GetNameEdit()->SetValue(name);
                  dialog.GetIntervalEdit()->SetValue(interval);
                  dialog.GetUnitList()->SetSelection(unit);
                  wxTEST_DIALOG(dialog.EditMessage(), TypeAndSave(message));
                  dialog.Confirm();
                  return dialog.GetReturnCode();
                }));
}

// The prospect's record, or nothing when the address is not (or no longer) a prospect.
struct Prospect {
  bool found = false;
  bool inactive = false;
  std::string firstName;
  std::string lastFollowUp;
};

Prospect ReadProspect(CMailingList& list, const std::string& email) {
  std::unique_ptr<CMembers> members = list.GetMembers();
  const int record = members->FindByEmail(email);
  if (record < 0) return {};
  CMember member = members->GetAt(record);
  if (member.IsDeleted()) return {};
  return {true, member.IsInactive(), member.GetFirstName(), member.GetLastFollowUpId()};
}

TEST(SequentialAutoresponder, MadeOnItsPagesItTakesInAProspectFollowsUpAndLetsItGo) {
  DovecotPop3 pop(false);
  SmtpSink sink({}, "sequential-sink");
  ASSERT_TRUE(pop.Ready() && sink.Ready()) << pop.Log() << sink.Log();

  CProgramShell shell;
  // An hour between timed passes: the passes that matter are the ones asked for.
  ASSERT_NO_FATAL_FAILURE(program_test::FirstStart(shell, pop, sink.Port(), "60"));
  CMainFrame* frame = shell.GetMainFrame();
  ASSERT_NE(frame, nullptr);
  auto summary = [&] { return program_test::Summary(*frame); };

  // New, Sequential Autoresponder, and its sheet worked page by page.
  ASSERT_EQ(frame->GetActiveViewIndex(), CMainFrame::kViewAutoresponders);
  long preselected = -1;
  program_test::MakeThroughNew(
      *frame, "Sequential Autoresponder",
      [](CListPropertySheet& sheet) {
        EXPECT_FALSE(sheet.IsSimple());
        auto* general = static_cast<CListGeneralProp*>(sheet.FindPage(ListPageKind::kGeneral));
        general->GetNameEdit()->SetValue("Course");
        sheet_test::Tick(static_cast<wxCheckBox*>(general->FindWindow(IDC_LIST_ENABLED)), true);

        auto* optIn = static_cast<CListAddLeadProp*>(sheet.FindPage(ListPageKind::kOptIn));
        sheet_test::Tick(optIn->GetBox(IDC_ADD_LEAD_ENABLED), true);
        sheet_test::Tick(optIn->GetBox(IDC_ADD_LEAD_REPLY), true);
        wxTEST_DIALOG(optIn->EditReplyMessage(), TypeAndSave(kWelcome));

        // Only a message whose subject says "unsubscribe" asks to leave.
        auto* optOut = static_cast<CListLeadRemovalProp*>(sheet.FindPage(ListPageKind::kOptOut));
        sheet_test::Tick(optOut->GetBox(IDC_LEAD_REMOVAL_ENABLED), true);
        wxTEST_DIALOG(optOut->EditConditions(),
                      gui_test::ExpectModal<CConditionsDialog>([](CConditionsDialog& conditions) {
                        conditions.GetSomeButton()->SetValue(true);
                        wxTEST_DIALOG(conditions.EditList(CConditionsDialog::kSubject),
                                      gui_test::ExpectModal<CSubjectWordsDialog>([](CSubjectWordsDialog& words) {
                                        words.GetEdit()->SetValue("unsubscribe");
                                        words.Add();
                                        words.Ok();
                                        return words.GetReturnCode();
                                      }));
                        conditions.Ok();
                        return conditions.GetReturnCode();
                      }));
        sheet_test::Tick(optOut->GetBox(IDC_LEAD_REMOVAL_REPLY), true);
        wxTEST_DIALOG(optOut->EditReplyMessage(), TypeAndSave(kFarewell));

        auto* followUps = static_cast<CListFollowUpsProp*>(sheet.FindPage(ListPageKind::kFollowUps));
        AddFollowUp(*followUps, "Lesson one", "0", 0, kLessonOne);
        AddFollowUp(*followUps, "Lesson two", "1", 1, kLessonTwo);
        EXPECT_EQ(followUps->CollectNames(), (std::vector<std::string>{"Lesson one", "Lesson two"}));
      },
      preselected);

  // What the sheet stored.
  ASSERT_EQ(frame->GetListView()->GetItemCount(), 1);
  CMailingList list = GetMailingLists().GetAt(frame->GetListView()->GetItemRow(0));
  EXPECT_EQ(list.GetName(), "Course");
  EXPECT_FALSE(list.IsSimple());
  EXPECT_TRUE(list.IsComplete());
  EXPECT_TRUE(IsAddLeadEnabled(list));
  // The page keeps double opt-in as stored, and a new autoresponder has it off: a
  // request adds the sender at once and gets the typed reply, not a confirmation.
  ASSERT_FALSE(IsConfirmedOptInEnabled(list));
  CRule optOutRule;
  ASSERT_TRUE(LoadLeadRemovalRule(list, optOutRule));
  EXPECT_EQ(optOutRule.GetEnabled(), 1);
  EXPECT_EQ(optOutRule.GetSubjectWords(), (CStringArray{"unsubscribe"}));
  std::vector<std::string> followUpIds;
  {
    std::unique_ptr<CFollowUps> table = list.GetFollowUps();
    ASSERT_EQ(table->GetCount(), 2);
    for (int row = 0; row < 2; ++row) followUpIds.push_back(table->GetAt(row).GetIdentifier());
    EXPECT_EQ(table->GetAt(0).GetInterval(), 0);
    EXPECT_EQ(table->GetAt(1).GetInterval(), 24);
  }

  // A request to subscribe and a question from the same sender, then a pass. Whichever
  // comes first makes her a prospect; the other, from a prospect now, neither asks to
  // leave (no "unsubscribe" in its subject) nor makes her subscribe again.
  pop.Deliver("1", "From: Ann Reader <ann@example.com>\nTo: course@example.com\nSubject: Sign me up\n"
                   "Content-Type: text/plain\n\nI would like the lessons.\n");
  pop.Deliver("2", "From: Ann Reader <ann@example.com>\nTo: course@example.com\nSubject: When do we start\n"
                   "Content-Type: text/plain\n\nIs there a date?\n");
  ASSERT_TRUE(gui_test::WaitFor([&] { return frame->IsCommandEnabled(ID_SEND_RECEIVE); }, 120000)) << summary();
  frame->RunCommand(ID_SEND_RECEIVE);
  const std::vector<std::string> welcome = {"Subject: " + kWelcome.subject, kWelcome.body, kToSubscriber};
  const std::vector<std::string> lessonOne = {"Subject: Lesson one for Ann", "Content-Type: text/html", kLessonOne.body,
                                              kToSubscriber};
  ASSERT_TRUE(gui_test::WaitFor(
      [&] { return DumpsWith(sink, welcome).size() == 1 && DumpsWith(sink, lessonOne).size() == 1; }, 120000))
      << summary() << pop.Log() << sink.Log() << sink.Dumps().size() << " messages";
  ASSERT_TRUE(gui_test::WaitFor([&] { return summary().rfind("Mail processing complete.", 0) == 0; }, 120000))
      << summary();
  EXPECT_EQ(sink.Dumps().size(), 2u);
  const Prospect added = ReadProspect(list, kSubscriber);
  EXPECT_TRUE(added.found);
  EXPECT_FALSE(added.inactive);
  EXPECT_EQ(added.firstName, "Ann");
  EXPECT_EQ(added.lastFollowUp, followUpIds[0]);

  // A request to leave, then the next pass, once the summary has gone back to "Ready" so
  // that its end is told apart from the first one's.
  ASSERT_TRUE(gui_test::WaitFor([&] { return summary() == "Ready"; }, 60000)) << summary();
  pop.Deliver("3", "From: Ann Reader <ann@example.com>\nTo: course@example.com\nSubject: Please unsubscribe me\n"
                   "Content-Type: text/plain\n\nNo more, thank you.\n");
  ASSERT_TRUE(gui_test::WaitFor([&] { return frame->IsCommandEnabled(ID_SEND_RECEIVE); }, 120000)) << summary();
  frame->RunCommand(ID_SEND_RECEIVE);
  const std::vector<std::string> farewell = {"Subject: " + kFarewell.subject, kFarewell.body, kToSubscriber};
  ASSERT_TRUE(gui_test::WaitFor([&] { return DumpsWith(sink, farewell).size() == 1; }, 120000))
      << summary() << pop.Log() << sink.Log();
  ASSERT_TRUE(gui_test::WaitFor([&] { return !ReadProspect(list, kSubscriber).found; })) << summary();
  ASSERT_TRUE(gui_test::WaitFor([&] { return summary().rfind("Mail processing complete.", 0) == 0; }, 120000))
      << summary();
  EXPECT_TRUE(DumpsWith(sink, {"Subject: " + kLessonTwo.subject}).empty());
  EXPECT_EQ(sink.Dumps().size(), 3u);
  EXPECT_EQ(pop.MessageCount(), 0u) << "the messages handled are taken off the server";

  wxTEST_DIALOG(frame->Close(false), gui_test::ExpectMessageBox(wxID_YES, {}));
  ASSERT_TRUE(gui_test::WaitFor([&] { return shell.GetMainFrame() == nullptr; }));
  shell.Stop();
}

}  // namespace
