// Help asked for in a dialog that another modal dialog opened, as a person asks: F1 in
// the innermost dialog of a chain opened by keys alone. The help window comes up, takes
// the keys (Alt+F4 closes it), and afterwards the same innermost dialog takes the keys
// again: its Escape ends it alone, while every dialog beneath it stays open. One program
// start per chain. A termination signal that arrives while the help is open over such a
// chain ends the program in order.
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/SavedAutoresponder.h"
#include "tests/Quillora/gui/app/desktop/TaskBarClose.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

constexpr const char* kHelp = "Quillora Help";

// One window of a chain: the keys that open it from the window before (the main window
// for the first) and its title; an Escape ends it unless it ends with the one it opened.
// A window passed on the way (a prospect entered before the search for one) takes its
// text and the keys that end it once it shows, and is no part of the chain; the window
// after it may come by itself (no keys).
struct Step {
  Step(std::string opening, std::string name, bool escapeEndsIt = true, std::string typed = {},
       std::string ending = {}, bool fromTheSubject = false)
      : keys(std::move(opening)),
        title(std::move(name)),
        endsByEscape(escapeEndsIt),
        typedBeforeEnding(std::move(typed)),
        endingKeys(std::move(ending)),
        fromTheEditorsSubject(fromTheSubject) {}
  std::string keys;
  std::string title;
  bool endsByEscape;
  std::string typedBeforeEnding;
  std::string endingKeys;  // none for a window that stays
  // The keys go to the message editor before it with a click into its subject box first.
  bool fromTheEditorsSubject;
};

struct Chain {
  std::string name;
  // A saved autoresponder "Offers" is selected in the main window's list first.
  bool fromTheSavedAutoresponder = false;
  std::vector<Step> steps;  // outermost first; the last one asks for help
};

void PrintTo(const Chain& chain, std::ostream* out) { *out << chain.name; }

// The chain's windows that stay open, outermost first.
std::vector<Step> Staying(const Chain& chain) {
  std::vector<Step> staying;
  for (const Step& step : chain.steps)
    if (step.endingKeys.empty()) staying.push_back(step);
  return staying;
}

// The properties of the selected autoresponder (Return opens them, as a double click
// does); a new sequential autoresponder's, from the "New" chooser (its second kind), which
// stays open under what it made and ends with it.
const Step kSavedSheet{"Return", "Autoresponder Properties"};
const Step kNewChooser{"alt+n", "^New$", false};
const Step kSequentialSheet{"Right Return", "Autoresponder Properties"};
// The fourth page of either kind of sheet (General and Mail Servers come first, then
// Response or Prospects) and the fifth.
const std::string kToPage4 = "ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down ";
const std::string kToPage5 = kToPage4 + "ctrl+Page_Down ";
const Step kProspectProperties{kToPage4 + "alt+d", "Prospect Properties"};
const Step kConditions{"ctrl+Page_Down ctrl+Page_Down alt+n", "^Conditions$"};
const Step kForwardOptions{kToPage5 + "alt+f alt+o space", "Forwarded Message Properties"};
const Step kFollowUp{kToPage4 + "alt+d", "Follow Up Properties"};
const Step kEditor{"alt+m", ".* - Message \\((Html|Plain Text)\\)"};
const Step kDataFieldOfTheSubject{"Tab space", "Insert Data Field", true, {}, {}, true};
// The conditions' "some messages" choice: its letter is Cancel's too, so the arrow moves
// to it from "All".
const std::string kChooseSome = "alt+a Down ";
// A prospect entered on the Prospects page: the address box has the focus, its hint
// selected, and Return is OK.
const Step kEnterAProspect{kToPage4 + "alt+d", "Prospect Properties", true, "p@example.com", "Return"};

const Chain kChains[] = {
    {"ProspectProperties", true, {kSavedSheet, kProspectProperties}},
    // Prospect Properties' "Full name..." button.
    {"NameDetails", true, {kSavedSheet, kProspectProperties, {"alt+f", "Name Details"}}},
    {"ImportProspects", true, {kSavedSheet, {kToPage4 + "alt+i", "^Import$"}}},
    {"FollowUpProperties", false, {kNewChooser, kSequentialSheet, kFollowUp}},
    // The forwarding rule's options, once its box on the Advanced page is ticked (Alt+O
    // only moves to the button: another control of the sheet marks the same letter).
    {"ForwardedMessageProperties", true, {kSavedSheet, kForwardOptions}},
    // The options' Other page.
    {"Maintenance", false, {{"alt+o", "Options"}, {"ctrl+Page_Down ctrl+Page_Down alt+m", "Maintenance"}}},
    // The Response page's conditions, and the word and address lists behind their links
    // (the links show once "some messages" is chosen; a tick moves to the box before
    // its link, and Space follows the link).
    {"Conditions", true, {kSavedSheet, kConditions}},
    {"SubjectWords", true, {kSavedSheet, kConditions, {kChooseSome + "alt+u Tab space", "Subject Words"}}},
    // (The To line's letter is OK's too: its box is reached from the body's by Tab.)
    {"ToAddresses", true, {kSavedSheet, kConditions, {kChooseSome + "alt+b Tab Tab Tab space", "^Addresses$"}}},
    // The header and footer texts of the forwarding rule, behind their links.
    {"MessageHeader", true, {kSavedSheet, kForwardOptions, {"alt+d Tab space", "Message Header Properties"}}},
    {"MessageFooter", true, {kSavedSheet, kForwardOptions, {"alt+a Tab space", "Message Footer Properties"}}},
    // The Mail Servers page's outgoing server login, once its box is ticked.
    {"OutgoingMailServer", true, {kSavedSheet, {"ctrl+Page_Down alt+l alt+g", "Outgoing Mail Server"}}},
    // The Prospects page's search, which waits for a prospect: one is entered first
    // ("Find Next" shares the letter, but waits for a search).
    {"FindProspect", true, {kSavedSheet, kEnterAProspect, {"alt+n", "Find Prospect"}}},
    // The follow-ups' import from another autoresponder (the saved one, beside the new one).
    {"ImportFromAutoresponder", false,
     {kNewChooser, kSequentialSheet, {kToPage4 + "alt+i", "Import From Autoresponder"}}},
    // The follow-up's message editor: the data field that the "$" button beside the
    // subject inserts (a click into the subject, then Tab to the button).
    {"EditorDataField", false, {kNewChooser, kSequentialSheet, kFollowUp, kEditor, kDataFieldOfTheSubject}},
};

// Opens the chain from the active main window; the windows, outermost first (fewer when
// one did not come, with a screenshot named after it).
std::vector<Window> OpenChain(const Desktop& screen, pid_t program, Window mainWindow, const Chain& chain) {
  std::vector<Window> opened;
  for (const Step& step : chain.steps) {
    Window window = 0;
    if (opened.empty() && chain.fromTheSavedAutoresponder) {
      window = ActOnTheFirstListItem(screen, mainWindow, step.keys, [&] {
        const std::vector<WindowInfo> shown = screen.Find(program, step.title);
        return shown.empty() ? Window{0} : shown.front().id;
      });
    } else {
      if (!opened.empty() && !screen.Activate(opened.back())) break;
      if (step.fromTheEditorsSubject) {
        // Its boxes top to bottom: From, To, Reply-To, Cc, Subject, then the body.
        const std::vector<Rect> boxes = EditorBoxes(screen, opened.back(), 4);
        if (boxes.size() < 2) break;
        const Rect& subject = boxes[boxes.size() - 2];
        screen.Click(opened.back(), subject.x + subject.width / 2, subject.y + subject.height / 2);
      }
      if (!step.keys.empty()) screen.Key(step.keys);
      window = screen.WaitForWindow(program, step.title, 120s);
    }
    if (window == 0) {
      screen.Screenshot(ShotName("no-" + std::to_string(opened.size())));
      break;
    }
    if (!step.endingKeys.empty()) {
      if (!screen.Activate(window)) break;
      if (!step.typedBeforeEnding.empty()) screen.Type(step.typedBeforeEnding);
      screen.Key(step.endingKeys);
      if (!screen.WaitForNoWindow(program, step.title, 120s)) {
        screen.Screenshot(ShotName("stayed-" + std::to_string(opened.size())));
        break;
      }
      continue;
    }
    opened.push_back(window);
  }
  return opened;
}

// No window of any program lies over the window but its own; a screenshot either way.
void ExpectUncovered(const Desktop& screen, Window window, const std::string& what, const std::string& step) {
  screen.Screenshot(ShotName(step));
  std::string over;
  for (const std::string& name : screen.WindowsOver(window, true)) over += " " + name;
  EXPECT_TRUE(over.empty()) << step << ": " << what << " lies under" << over;
}

class HelpInADialogOfADialog : public testing::TestWithParam<Chain> {};

TEST_P(HelpInADialogOfADialog, TakesTheKeysAndLeavesThemWithThatDialog) {
  const Chain& chain = GetParam();
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneSavedAutoresponder(folders));

  Child program = StartProgram(screen, folders);
  const Window main = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(main, 0u) << folders.LogText();
  const std::vector<Window> windows = OpenChain(screen, program.Pid(), main, chain);
  const std::vector<Step> steps = Staying(chain);
  ASSERT_EQ(windows.size(), steps.size()) << "\"" << steps[windows.size()].title << "\" did not open";
  const Window inner = windows.back();
  const Step& innerStep = steps.back();
  const Step& outerStep = steps[steps.size() - 2];

  ASSERT_TRUE(screen.Activate(inner));
  screen.Key("F1");
  const Window help = screen.WaitForWindow(program.Pid(), kHelp, 120s);
  ASSERT_NE(help, 0u) << "F1 opened no help: see the screenshot " << screen.Screenshot(ShotName("no-help"));
  EXPECT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == help; })) << "the help window does not take the keys";
  // (The "New" chooser lies under the sheet it made, which is not its own window: the
  // check of every modal window would name it, so only the windows at stake are checked.)
  ExpectUncovered(screen, help, "the help", "help");

  // The dialog beneath the innermost one is asked to close (as a task bar asks), and
  // stays; then the help's close key works: no dialog's grab blocks the help. The window
  // manager handles the request before the key, so the program has the request first.
  const Window outer = windows[windows.size() - 2];
  ASSERT_TRUE(CloseFromTheTaskBar(screen, outer));
  screen.Key("alt+F4");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kHelp, 120s))
      << "Alt+F4 did not close the help: see the screenshot " << screen.Screenshot(ShotName("help-stayed"));
  for (const Step& step : steps)
    ASSERT_FALSE(screen.Find(program.Pid(), step.title).empty()) << "\"" << step.title << "\" went with the help";
  EXPECT_TRUE(screen.Info(outer).viewable) << "\"" << outerStep.title << "\" closed while \"" << innerStep.title
                                           << "\" was open";
  ExpectUncovered(screen, inner, "\"" + innerStep.title + "\"", "help-closed");

  // The innermost dialog takes the keys again: its Escape ends it, not the one beneath.
  ASSERT_TRUE(screen.Activate(inner));
  screen.Key("Escape");
  EXPECT_TRUE(screen.WaitForNoWindow(program.Pid(), innerStep.title, 120s))
      << "\"" << innerStep.title << "\" did not take Escape: see the screenshot "
      << screen.Screenshot(ShotName("inner-stayed"));
  EXPECT_FALSE(screen.Find(program.Pid(), outerStep.title).empty())
      << "\"" << outerStep.title << "\" ended on an Escape meant for \"" << innerStep.title << "\"";

  // The rest of the chain as the user ends it, innermost first.
  for (size_t at = windows.size() - 1; at-- > 0;) {
    if (!steps[at].endsByEscape) continue;
    ASSERT_TRUE(screen.Activate(windows[at])) << "\"" << steps[at].title << "\" cannot be activated";
    screen.Key("Escape");
    EXPECT_TRUE(screen.WaitForNoWindow(program.Pid(), steps[at].title, 120s))
        << "\"" << steps[at].title << "\" did not take Escape: see the screenshot "
        << screen.Screenshot(ShotName("stayed-" + std::to_string(at)));
  }
  EXPECT_TRUE(WaitUntil([&] { return ProgramBox(screen, program.Pid()) == 0 && screen.Find(program.Pid(), "^New$").empty(); }))
      << "a dialog of the chain stayed: see the screenshot " << screen.Screenshot(ShotName("chain-stayed"));
  ExpectOrderlyEnd(program);
}

INSTANTIATE_TEST_SUITE_P(EveryDialogWithHelpThatADialogOpens, HelpInADialogOfADialog, testing::ValuesIn(kChains),
                         [](const testing::TestParamInfo<Chain>& row) { return row.param.name; });

// The session ends while the help is open over Prospect Properties, over the saved
// autoresponder's properties, as the main window's list opened them: every modal loop
// ends, the innermost first, and the program closes in order, its data as it was.
TEST(ATerminationSignal, WhileTheHelpIsOpenOverNestedDialogsEndsTheProgramInOrder) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneSavedAutoresponder(folders));
  const fs::path rules = folders.DataFolder() / "1.RUL";
  ASSERT_TRUE(fs::exists(rules));
  const auto rulesSize = fs::file_size(rules);

  Child program = StartProgram(screen, folders);
  const Window main = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(main, 0u) << folders.LogText();
  const Chain& chain = kChains[0];
  const std::vector<Window> windows = OpenChain(screen, program.Pid(), main, chain);
  ASSERT_EQ(windows.size(), chain.steps.size()) << "\"" << chain.steps[windows.size()].title << "\" did not open";
  ASSERT_TRUE(screen.Activate(windows.back()));
  screen.Key("F1");
  const Window help = screen.WaitForWindow(program.Pid(), kHelp, 120s);
  ASSERT_NE(help, 0u) << "F1 opened no help: see the screenshot " << screen.Screenshot(ShotName("no-help"));
  ASSERT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == help; })) << "the help window does not take the keys";

  ExpectOrderlyEnd(program);
  EXPECT_EQ(folders.Setting("Execution", "WasShutDown"), "1") << "the end was not marked clean";
  ASSERT_TRUE(fs::exists(rules)) << "the autoresponder's files went";
  EXPECT_EQ(fs::file_size(rules), rulesSize);
}

}  // namespace
