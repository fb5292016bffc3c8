// Broadcast editor windows over the real table of autoresponders: what Send and Test hand
// to which autoresponder's incoming folder, and when the window closes.
#include "Quillora/gui/newitem/BroadcastEditors.h"

#include <gtest/gtest.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include <filesystem>
#include <fstream>

#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/engine/rulespass/PublishedMessages.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/setup/TestRecipient.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

namespace fs = std::filesystem;
using Lists = CMimeMessageComposer::RecipientMailingLists;

class BroadcastTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CMailingLists& lists = GetMailingLists();
    for (int row = 0; row < lists.GetCount(); ++row) lists.GetAt(row).Delete();
    for (const char* name : {"Alpha", "Beta"}) {
      const int row = CreateAutoresponderFromSetup(false, lists);
      ASSERT_GE(row, 0);
      CMailingList list = lists.GetAt(row);
      list.SetName(name);
      // Someone to reach, so that sending asks nothing.
      ASSERT_GE(list.GetMembers()->Add("prospect@example.com", "Prospect"), 0);
      rows_.push_back(row);
      guids_.push_back(list.GetGuid());
      folders_.push_back(GetInboxFolder(list));
      fs::remove_all(folders_.back());
    }
  }
  void TearDown() override {
    editors_.DestroyAll();
    gui_test::Pump(20);
  }

  // A window whose message goes to the autoresponders, From and Subject typed.
  CMessageEditorWindow* Compose(const Lists& to) {
    CMessageEditorWindow* window = editors_.Open();
    window->GetComposer().SetRecipient(to);
    window->ShowMessage();
    EXPECT_TRUE(gui_test::WaitFor([&] { return window->IsPageLoaded(); }));
    Box(window, IDC_EDITOR_FROM)->SetValue("news@example.com");
    Box(window, IDC_EDITOR_SUBJECT)->SetValue("Spring news");
    return window;
  }
  static wxTextCtrl* Box(CMessageEditorWindow* window, int id) {
    return static_cast<wxTextCtrl*>(window->FindWindow(id));
  }
  // Every message queued below the folder.
  static std::vector<CMessage> Queued(const fs::path& folder) {
    std::vector<CMessage> messages;
    if (!fs::exists(folder)) return messages;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.path().extension() != ".eml") continue;
      CMessage message;
      EXPECT_TRUE(message.LoadFromFile(entry.path().string()));
      messages.push_back(message);
    }
    return messages;
  }

  CBroadcastEditors editors_;
  std::vector<int> rows_;
  std::vector<std::string> guids_;
  std::vector<fs::path> folders_;
};

TEST_F(BroadcastTest, SendGoesToTheLiveAutorespondersOnlyAndThenTheWindowCloses) {
  const struct {
    bool inboxTest;
    bool marked;  // a broadcast names its autoresponder; the inbox test is plain received mail
  } cases[] = {{false, true}, {true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.inboxTest);
    CMessageEditorWindow* window = Compose(Lists({guids_[0], guids_[1]}, c.inboxTest));
    wxWeakRef<CMessageEditorWindow> ref(window);
    GetMailingLists().GetAt(rows_[0]).Delete();  // Alpha goes while the message is written
    window->RunCommand(ID_EDITOR_FINISH);
    EXPECT_TRUE(gui_test::WaitFor([&] { return !ref; }));
    EXPECT_EQ(editors_.GetCount(), 0);
    const std::vector<CMessage> queued = Queued(folders_[1]);
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].GetSubject(), "Spring news");
    EXPECT_EQ(queued[0].GetHeader(kListGuidHeader), c.marked ? guids_[1] : std::string());
    if (folders_[0] != folders_[1]) {
      EXPECT_TRUE(Queued(folders_[0]).empty());
    }
    // Both autoresponders again for the next case.
    TearDown();
    rows_.clear();
    guids_.clear();
    folders_.clear();
    SetUp();
  }
}

// A broadcast whose autoresponders have no active prospect would reach nobody: Send says
// so and asks. No keeps the window with its message and queues nothing; Yes sends. One
// active prospect in any of them, or the inbox-test form (received mail), asks nothing.
TEST_F(BroadcastTest, ABroadcastThatWouldReachNobodySaysSoBeforeItGoes) {
  const auto prospects = [](int row) { return GetMailingLists().GetAt(row).GetMembers(); };
  prospects(rows_[0])->Delete(0);                           // Alpha: nobody
  prospects(rows_[1])->GetAt(0).SetInactive(true);          // Beta: only an inactive prospect
  const struct {
    bool inboxTest;
    int answer;       // wxID_NONE: no question
    bool sent;
  } cases[] = {{false, wxID_NO, false}, {false, wxID_YES, true}, {true, wxID_NONE, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.inboxTest << " " << c.answer);
    CMessageEditorWindow* window = Compose(Lists({guids_[0], guids_[1]}, c.inboxTest));
    wxWeakRef<CMessageEditorWindow> ref(window);
    if (c.answer == wxID_NONE) {
      window->RunCommand(ID_EDITOR_FINISH);
    } else {
      wxTEST_DIALOG(window->RunCommand(ID_EDITOR_FINISH),
                    gui_test::ExpectMessageBox(c.answer, [](wxMessageDialog& box) {
                      EXPECT_EQ(box.GetMessage(), "This broadcast would reach nobody: \"Alpha\", \"Beta\" have no "
                                                  "active prospects.\n\nSend it anyway? Prospects added before the "
                                                  "next pass will receive it.");
                    }));
    }
    EXPECT_EQ(gui_test::WaitFor([&] { return !ref; }, c.sent ? 30000 : 500), c.sent);
    EXPECT_EQ(Queued(folders_[1]).size(), c.sent ? 1u : 0u);
    editors_.DestroyAll();
    fs::remove_all(folders_[1]);
  }

  // An active prospect in one of them: the broadcast goes without a question.
  prospects(rows_[1])->GetAt(0).SetInactive(false);
  CMessageEditorWindow* window = Compose(Lists({guids_[0], guids_[1]}, false));
  wxWeakRef<CMessageEditorWindow> ref(window);
  window->RunCommand(ID_EDITOR_FINISH);
  EXPECT_TRUE(gui_test::WaitFor([&] { return !ref; }));
  EXPECT_EQ(Queued(folders_[1]).size(), 1u);
}

TEST_F(BroadcastTest, AFailingQueueKeepsTheWindowWithItsMessage) {
  CMessageEditorWindow* window = Compose(Lists({guids_[1]}, false));
  // The incoming folder cannot be made: a file stands in its place.
  fs::create_directories(folders_[1].parent_path());
  std::ofstream(folders_[1]) << "in the way";
  std::string shown;
  wxTEST_DIALOG(window->RunCommand(ID_EDITOR_FINISH),
                gui_test::ExpectMessageBox(wxID_OK, [&](wxMessageDialog& box) { shown = ToUtf8(box.GetMessage()); }));
  EXPECT_FALSE(shown.empty());
  gui_test::Pump(50);
  ASSERT_EQ(editors_.GetCount(), 1);
  EXPECT_EQ(editors_.GetEditor(0), window);
  EXPECT_TRUE(window->IsShown());
  EXPECT_EQ(Box(window, IDC_EDITOR_SUBJECT)->GetValue(), "Spring news");
  EXPECT_EQ(window->GetComposer().GetSubject(), "Spring news");

  // Once the folder can be written, the same window sends and closes.
  fs::remove(folders_[1]);
  wxWeakRef<CMessageEditorWindow> ref(window);
  window->RunCommand(ID_EDITOR_FINISH);
  EXPECT_TRUE(gui_test::WaitFor([&] { return !ref; }));
  EXPECT_EQ(Queued(folders_[1]).size(), 1u);
}

TEST_F(BroadcastTest, TestCopiesGoToTheNamedProspectOnlyAndKeepTheWindow) {
  CMailingList beta = GetMailingLists().GetAt(rows_[1]);
  ASSERT_GE(beta.GetMembers()->Add("reader@example.com", "Reader"), 0);
  CMessageEditorWindow* window = Compose(Lists({guids_[0], guids_[1]}, false));
  GetMailingLists().GetAt(rows_[0]).Delete();

  // Cancel in the address dialog: nothing.
  wxTEST_DIALOG(window->RunCommand(ID_EDITOR_TEST),
                gui_test::ExpectModal<CTestRecipientDialog>([](CTestRecipientDialog&) { return wxID_CANCEL; }));
  EXPECT_TRUE(Queued(folders_[1]).empty());
  EXPECT_EQ(editors_.GetCount(), 1);

  // An address of a prospect: one copy, to that prospect, and the window stays.
  wxTEST_DIALOG(window->RunCommand(ID_EDITOR_TEST),
                gui_test::ExpectModal<CTestRecipientDialog>([](CTestRecipientDialog& dialog) {
                  dialog.GetAddressEdit()->SetValue("reader@example.com");
                  dialog.GetSendNowBox()->SetValue(false);
                  return wxID_OK;
                }));
  const std::vector<CMessage> queued = Queued(folders_[1]);
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].GetTo(), "reader@example.com");
  EXPECT_EQ(queued[0].GetHeader(kListGuidHeader), guids_[1]);
  gui_test::Pump(50);
  ASSERT_EQ(editors_.GetCount(), 1);
  EXPECT_TRUE(window->IsShown());
}

}  // namespace
