// Opt-in confirmations of a text import, from the prospects tab of a sequential
// autoresponder to the relay: the user asks for confirmations, edits the message that the
// autoresponder's lead rule replies with, declines one duplicate of a stored prospect and
// presses OK; one processing pass against dovecot and postfix's smtp-sink on loopback then
// delivers exactly one confirmation, as edited, to each imported prospect and none to the
// declined duplicate. An import whose message editor was cancelled leaves nothing to send.
#include <gtest/gtest.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/outgoing/QueueFolders.h"
#include "Quillora/engine/rulesets/DefaultConfirmation.h"
#include "Quillora/engine/rulesets/RulePages.h"
#include "Quillora/engine/worker/ProcessingPass.h"
#include "Quillora/gui/autoresponder/ListMembersProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/WxText.h"
#include "Quillora/gui/editor/EditMessageDialog.h"
#include "Quillora/gui/editor/EditorIds.h"
#include "Quillora/gui/importdlg/ImportFromDialog.h"
#include "Quillora/store/AccountInfo.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"
#include "tests/Quillora/engine/pass/PassWorld.h"
#include "tests/Quillora/gui/autoresponder/ProspectsTabSupport.h"
#include "tests/Quillora/gui/harness/GuiTest.h"

namespace {

namespace fs = std::filesystem;
using pass_world::PassWorld;

constexpr const char* kSender = "Course Desk <course@example.com>";
constexpr const char* kSubject = "Please confirm your place in the course";

// The value of a header of a message as smtp-sink wrote it; "" when it is missing.
std::string HeaderOf(const std::string& message, const std::string& name) {
  const std::regex line("(^|\n)" + name + ": ([^\r\n]*)", std::regex::icase);
  std::smatch found;
  return std::regex_search(message, found, line) ? found[2].str() : std::string();
}

// What stands in angle brackets of an address header value, else the whole value.
std::string AddressOf(const std::string& value) {
  const size_t open = value.find('<');
  const size_t close = value.find('>', open);
  return open == std::string::npos || close == std::string::npos ? value : value.substr(open + 1, close - open - 1);
}

// "address name (active)" or "address (inactive)" of every live prospect, in row order.
std::vector<std::string> Prospects(CMailingList& list) {
  std::vector<std::string> prospects;
  std::unique_ptr<CMembers> members = list.GetMembers();
  for (int row = 0; row < members->GetCount(); ++row) {
    CMember member = members->GetAt(row);
    if (!member.IsDeleted())
      prospects.push_back(member.GetEmail() + " " + member.GetFullName() +
                          (member.IsInactive() ? " (inactive)" : " (active)"));
  }
  return prospects;
}

// The messages waiting in the autoresponder's incoming folder for the next pass.
size_t Waiting(CMailingList& list) {
  const fs::path folder = GetInboxFolder(list);
  if (!fs::exists(folder)) return 0;
  size_t count = 0;
  // The folder's own records of its mailbox (its owners, known UIDs, when its server was
  // last reached) are no messages.
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    count += entry.is_regular_file() && entry.path().extension() == ".eml" ? 1 : 0;
  return count;
}

class ImportConfirmationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
    // The program's first start puts the shipped confirmation into the data folder; the
    // lead rule of a new sequential autoresponder replies with it.
    const char* source = std::getenv("QUILLORA_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(CopyShippedDefaultConfirmation(
        (fs::path(source) / "Quillora/engine/rulesets" / kDefaultConfirmationFileName).string()));
    files_ = gui_test::TempRoot() / "import-confirmations";
    fs::create_directories(files_);
  }
  void TearDown() override {
    if (sheet_ != nullptr) sheet_->Destroy();
    gui_test::Pump(20);
    world_.reset();
  }

  std::unique_ptr<PassWorld> world_;
  CListPropertySheet* sheet_ = nullptr;
  fs::path files_;
};

TEST_F(ImportConfirmationsTest, EachKeptProspectGetsOneConfirmationAndTheDeclinedDuplicateNone) {
  CMailingList list = PassWorld::NewAutoresponder(true, "Course");
  ASSERT_TRUE(SetConfirmedOptInEnabled(true, list));
  // The sender the user gave the confirmation when confirmed opt-in was set up.
  {
    CRule addRule;
    CRule finalizeRule;
    ASSERT_TRUE(LoadAddLeadSettings(list, addRule, finalizeRule));
    addRule.GetReplyMessage().SetFrom(kSender);
    ASSERT_TRUE(SaveAddLeadSettings(addRule, finalizeRule, list));
  }
  ASSERT_GE(list.GetMembers()->Add("bob@example.com", "Bob Ray"), 0);
  const fs::path file = files_ / "people.csv";
  std::ofstream(file) << "Email,Name\r\nann@example.com,Ann Lee\r\nBob@Example.com,Bob Two\r\n"
                         "dee@example.com,\"Dee, Jr.\"\r\n";
  CListMembersProp* page = prospects_tab::OpenOnProspects(list, sheet_);
  ASSERT_NE(page, nullptr);

  // First the editor is cancelled: no import starts and nothing waits to be sent.
  auto fromFile = gui_test::ExpectModal<CImportFromDialog>([](CImportFromDialog& dialog) {
    dialog.SetChoice(CImportFromDialog::kTextFile);
    return static_cast<int>(wxID_OK);
  });
  std::string refused;
  wxTEST_DIALOG(
      try { page->Import(); } catch (const CVekException& error) { refused = error.GetMessage(); },
      fromFile, gui_test::ExpectMessageBox(wxID_YES, nullptr),
      gui_test::ExpectModal<CEditMessageDialog>([](CEditMessageDialog&) { return static_cast<int>(wxID_CANCEL); }));
  EXPECT_EQ(refused, "No opt-in confirmation message specified.");
  EXPECT_EQ(page->GetWorkTable().GetCount(), 0);
  EXPECT_EQ(page->GetList()->GetItemCount(), 1);
  EXPECT_EQ(Waiting(list), 0u);

  // Then with the message edited, and No for the stored Bob.
  std::string question;
  auto confirm = gui_test::ExpectMessageBox(wxID_YES, [&](wxMessageDialog& box) { question = ToUtf8(box.GetMessage()); });
  std::string offered;
  auto editor = gui_test::ExpectModal<CEditMessageDialog>([&](CEditMessageDialog& dialog) {
    dialog.Show();
    offered = ToUtf8(static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_EDITOR_FROM))->GetValue()) + " / " +
              ToUtf8(static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_EDITOR_SUBJECT))->GetValue());
    static_cast<wxTextCtrl*>(dialog.FindWindow(IDC_EDITOR_SUBJECT))->SetValue(kSubject);
    dialog.RunCommand(ID_EDITOR_FINISH);
    const int code = dialog.GetReturnCode();
    dialog.Hide();
    return code;
  });
  std::vector<std::string> asked;
  prospects_tab::ImportText(page, file, {wxID_NO}, &asked, {&confirm, &editor});
  EXPECT_EQ(question.rfind("Would you like to send opt-in confirmations to the new prospects?", 0), 0u) << question;
  EXPECT_EQ(offered, std::string(kSender) + " / Please confirm your subscription");
  EXPECT_EQ(asked, (std::vector<std::string>{"bob@example.com"}));
  EXPECT_EQ(Waiting(list), 2u);
  ASSERT_TRUE(sheet_->PressOK());
  EXPECT_EQ(Prospects(list), (std::vector<std::string>{"bob@example.com Bob Ray (active)",
                                                      "ann@example.com Ann Lee (inactive)",
                                                      "dee@example.com Dee, Jr. (inactive)"}));

  ASSERT_EQ(RunProcessingPass(false), PassOutcome::Finished) << pass_world::ReadFile(GetEventLogPath());
  // smtp-sink writes a message's file while it comes in: whole once its last line is there.
  // Each confirmation is signed with its own identifier at the end of the subject, which
  // the prospect's reply brings back.
  std::map<std::string, int> received;
  std::set<std::string> identifiers;
  auto whole = [&] {
    received.clear();
    identifiers.clear();
    bool all = !world_->Sink().Dumps().empty();
    for (const fs::path& dump : world_->Sink().Dumps()) {
      const std::string text = pass_world::ReadFile(dump);
      all = all && text.find("Thank you.") != std::string::npos;
      std::string subject = HeaderOf(text, "Subject");
      std::smatch signature;
      if (std::regex_search(subject, signature, std::regex(R"( \[(\d+)\]$)"))) {
        identifiers.insert(signature[1].str());
        subject.erase(static_cast<size_t>(signature.position(0)));
      }
      ++received[AddressOf(HeaderOf(text, "To")) + " / " + HeaderOf(text, "From") + " / " + subject];
    }
    return all;
  };
  EXPECT_TRUE(gui_test::WaitFor(whole)) << world_->ServerLogs();
  const std::string sent = std::string(" / ") + kSender + " / " + kSubject;
  EXPECT_EQ(received, (std::map<std::string, int>{{"ann@example.com" + sent, 1}, {"dee@example.com" + sent, 1}}))
      << world_->ServerLogs();
  EXPECT_EQ(identifiers.size(), 2u);
  EXPECT_EQ(Waiting(list), 0u);
  // The lead rule itself still replies with what it had.
  CRule addRule;
  CRule finalizeRule;
  ASSERT_TRUE(LoadAddLeadSettings(list, addRule, finalizeRule));
  EXPECT_EQ(addRule.GetReplyMessage().GetSubject(), "Please confirm your subscription");
}

}  // namespace
