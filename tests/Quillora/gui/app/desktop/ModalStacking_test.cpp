// A running modal window against a click on another window of the program, as a person
// meets them, one program start per row and window manager (openbox, xfwm4, metacity):
// the modal window (or the help page or event viewer opened beside it, fresh or open
// already as an ordinary window before the dialog came) is open, the person clicks a part
// of another window that still shows (a broadcast draft, the main window, the window
// beneath, an ordinary help window), then types. Sound: the window that takes the keys is
// the active one and lies under no window but its own, the modal windows lie under nothing
// but their own, the clicked draft draws itself anew, and the keys land in that window
// (judged from what they do: a title that changes, a window that ends) and in no draft; a
// help window left open beside the modal ones is an ordinary window again once they end,
// and a window beside them, once closed, leaves the activation with the dialog beneath by
// itself. Judged from the window manager's stacking list and active window, and the
// windows' titles.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"
#include "tests/Quillora/gui/app/desktop/SavedAutoresponder.h"
#include "tests/Quillora/gui/app/desktop/SeriesAutoresponder.h"

namespace {

using namespace desktop;

constexpr const char* kHelp = "Quillora Help";
constexpr const char* kDataField = "^Insert Data Field$";
const std::vector<std::string> kDraftSubjects = {"Draft one", "Draft two"};

std::string DraftTitle(const std::string& subject) { return "^" + subject + " - Message \\(Html\\)$"; }

// The program with its broadcast drafts, as a row finds it.
struct Session {
  const Desktop& screen;
  pid_t program;
  Window main;
  std::vector<Window> drafts;
};

// What a row opened: the modal windows, outermost first, and the window that is to take
// the keys (the innermost of them, or the one opened beside it); none when one did not come.
// A help window opened from the main window before them, left an ordinary window.
struct Opened {
  std::vector<Window> chain;
  Window taker = 0;
  Window ordinaryHelp = 0;
};

// The window the person clicks: the last broadcast draft (its body), the main window, the
// outermost window of the chain (their title bars) or the ordinary help window.
enum class Clicked { Draft, Main, Outermost, OrdinaryHelp };

// The window minimised from outside the program before the click, as a task bar or a pager
// minimises it: none, the window that takes the keys, or the main window.
enum class Minimised { None, Taker, Main };

// What the keys do in the window that takes them: change its title, end it, or leave it
// as it is.
enum class Landing { TakersTitle, TakerEnds, TakerStays };

struct Row {
  std::string name;
  size_t drafts;
  // The event viewer shows from the program's start, an ordinary window.
  bool viewerAtStart;
  std::function<Opened(const Session&)> open;
  Clicked clicked;
  std::string keys;  // key names; typed text when `typed`
  bool typed;
  Landing landing;
  std::string title = {};  // the taker's title afterwards, for TakersTitle
  Minimised minimised = Minimised::None;
};

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

// A point of the area (relative to the window's client area) that no other window lies
// over, with room for the frames of the windows above it; x -1 when all of it is covered.
Rect UncoveredPart(const Desktop& screen, Window window, const Rect& area, int size) {
  const std::vector<WindowInfo> stack = screen.Windows();
  auto at = stack.begin();
  while (at != stack.end() && at->id != window) ++at;
  if (at == stack.end()) return {-1, 0, 0, 0};
  const Rect client = at->rect;
  for (int y = area.y; y + size <= area.y + area.height; y += 8) {
    for (int x = area.x; x + size <= area.x + area.width; x += 8) {
      const Rect part{client.x + x, client.y + y, size, size};
      bool covered = false;
      for (auto above = at + 1; above != stack.end() && !covered; ++above) {
        if (!above->viewable) continue;
        const Rect framed{above->rect.x - 8, above->rect.y - 36, above->rect.width + 16, above->rect.height + 44};
        covered = framed.Overlaps(part);
      }
      if (!covered) return {x, y, size, size};
    }
  }
  return {-1, 0, 0, 0};
}

// Whether the message editor's place holds over a round trip through the window manager:
// an editor opened while another is open moves after it shows, one step down the cascade
// from the other, and a click meant for one of its boxes must wait for that (a loaded
// machine may move it between the pointer's move and the click, which then lands on the
// window beneath).
bool PlaceHolds(const Desktop& screen, Window editor) {
  return WaitUntil([&] {
    const Rect before = screen.Info(editor).rect;
    return screen.Settle() && screen.Info(editor).rect == before;
  });
}

// A broadcast draft opened from the main window by Alt+U, its subject typed; 0 when it
// did not come or did not take the subject.
Window OpenDraft(const Desktop& screen, pid_t program, Window main, const std::string& subject) {
  if (!screen.Activate(main)) return 0;
  const Window draft =
      screen.OpenWindow(program, "^Untitled - Message \\(Html\\)$", [&] { screen.Key("alt+u"); });
  if (draft == 0) return 0;
  if (!PlaceHolds(screen, draft)) return 0;
  const std::vector<Rect> boxes = EditorBoxes(screen, draft, 4);
  if (boxes.size() < 2 || !screen.Activate(draft)) return 0;
  const Rect& box = boxes[boxes.size() - 2];
  screen.Click(draft, box.x + box.width / 2, box.y + box.height / 2);
  screen.Type(subject);
  return screen.WaitForWindow(program, DraftTitle(subject));
}

// A click into the editor's Subject box (the box above its body) and then the keys.
bool KeysInTheSubject(const Desktop& screen, Window editor, const std::string& keys) {
  // Found on the screen: first on top of any other window, at its cascaded place.
  if (!screen.Activate(editor) || !PlaceHolds(screen, editor)) return false;
  const std::vector<Rect> boxes = EditorBoxes(screen, editor, 4);
  if (boxes.size() < 2) return false;
  const Rect& box = boxes[boxes.size() - 2];
  screen.Click(editor, box.x + box.width / 2, box.y + box.height / 2);
  if (!keys.empty()) screen.Key(keys);
  return true;
}

// The windows that the keys open, one after the other from the last one opened (the main
// window for the first); the chain ends at the first that does not come.
Opened OpenByKeys(const Session& at, const std::vector<std::pair<std::string, std::string>>& steps,
                  Opened opened = {}) {
  for (const auto& [keys, title] : steps) {
    const Window from = opened.chain.empty() ? at.main : opened.chain.back();
    if (!at.screen.Activate(from)) return opened;
    const Window window = at.screen.OpenWindow(at.program, title, [&] { at.screen.Key(keys); });
    if (window == 0) return opened;
    opened.chain.push_back(window);
  }
  opened.taker = opened.chain.empty() ? 0 : opened.chain.back();
  return opened;
}

// The last window of the chain is a window beside the modal ones, not one of them.
Opened Beside(Opened opened) {
  if (opened.taker != 0) opened.chain.pop_back();
  return opened;
}

// A sheet of an autoresponder (Home: the saved "Offers", End: the sequential "Series").
Opened OpenSheet(const Session& at, const std::string& which) {
  Opened opened;
  // The click into the list must find the main window on top of the drafts, which a
  // loaded machine may raise it over only after it is active: the click would land on a
  // draft, and the keys meant for the list with it.
  if (!at.screen.Activate(at.main) ||
      !WaitUntil([&] { return at.screen.Settle() && at.screen.WindowsOver(at.main).empty(); }))
    return opened;
  const Window sheet = OpenAutoresponder(at.screen, at.program, at.main, which);
  if (sheet != 0) opened.chain.push_back(sheet);
  opened.taker = sheet;
  return opened;
}

const std::string kToPage4 = "ctrl+Page_Down ctrl+Page_Down ctrl+Page_Down ";

// Series' sheet and its first follow-up's properties.
Opened OpenFollowUpProperties(const Session& at) {
  Opened opened = OpenSheet(at, "End");
  if (opened.taker == 0) return opened;
  // From the first page back round to Follow-Up Messages, whose list has the keys; Home
  // selects the first follow-up, Edit... opens it.
  return OpenByKeys(at, {{"ctrl+Prior ctrl+Prior ctrl+Prior ctrl+Prior Home alt+e", "^Follow Up Properties$"}},
                    opened);
}

// Those properties' message editor, the focus in the editor's Subject box.
Opened OpenFollowUpEditor(const Session& at) {
  Opened opened = OpenFollowUpProperties(at);
  if (opened.chain.size() < 2) return {};
  opened = OpenByKeys(at, {{"alt+m", "Lesson one - Message \\(.*\\)"}}, opened);
  if (opened.chain.size() < 3 || !KeysInTheSubject(at.screen, opened.taker, "")) return {};
  return opened;
}

// The data field dialog of that editor's subject (its "$" button, next after the box).
Opened OpenFollowUpEditorsDataField(const Session& at) {
  Opened opened = OpenFollowUpEditor(at);
  if (opened.taker == 0 || !KeysInTheSubject(at.screen, opened.taker, "Tab space")) return {};
  const Window field = at.screen.WaitForWindow(at.program, kDataField);
  if (field == 0) return {};
  opened.chain.push_back(field);
  opened.taker = field;
  return opened;
}

// The data field dialog of the first draft's subject.
Opened OpenDraftsDataField(const Session& at) {
  if (!KeysInTheSubject(at.screen, at.drafts.front(), "Tab space")) return {};
  const Window field = at.screen.WaitForWindow(at.program, kDataField);
  return field == 0 ? Opened{} : Opened{{field}, field};
}

Opened OpenOptions(const Session& at) { return OpenByKeys(at, {{"alt+o", "^Options$"}}); }

// The options' Other page and its "View Log...".
Opened OpenViewLogBesideOptions(const Session& at) {
  return Beside(OpenByKeys(at, {{"alt+o", "^Options$"}, {"ctrl+Page_Down ctrl+Page_Down alt+v", "^Event Viewer$"}}));
}

Opened OpenHelpOverOptions(const Session& at) {
  return Beside(OpenByKeys(at, {{"alt+o", "^Options$"}, {"F1", kHelp}}));
}

Opened OpenBackupRestore(const Session& at) { return OpenByKeys(at, {{"alt+k", "^Backup/Restore$"}}); }

// Offers' sheet, a new prospect's properties from its Prospects page (Add...).
Opened OpenProspectProperties(const Session& at) {
  Opened opened = OpenSheet(at, "Home");
  if (opened.taker == 0) return opened;
  return OpenByKeys(at, {{kToPage4 + "alt+d", "^Prospect Properties$"}}, opened);
}

Opened OpenHelpOverProspectProperties(const Session& at) {
  Opened opened = OpenProspectProperties(at);
  if (opened.chain.size() < 2) return {};
  return Beside(OpenByKeys(at, {{"F1", kHelp}}, opened));
}

// Help opened from the main window by F1 and left open: an ordinary window.
Opened OpenHelpFromTheMainWindow(const Session& at) {
  Opened opened;
  if (!at.screen.Activate(at.main)) return opened;
  opened.ordinaryHelp = at.screen.OpenWindow(at.program, kHelp, [&] { at.screen.Key("F1"); });
  return opened;
}

// The window of the chain's innermost one taken beside it, by the keys: the window that is
// open already (the ordinary help, the event viewer shown from the start) is re-used, and
// counts once it is owned by that window.
Opened TakeBeside(const Session& at, Opened opened, const std::string& keys, const std::string& title) {
  if (opened.chain.empty() || !at.screen.Activate(opened.chain.back())) return {};
  const std::vector<WindowInfo> open = at.screen.Find(at.program, title);
  if (open.size() != 1) return {};
  at.screen.Key(keys);
  const Window window = open.front().id;
  if (!WaitUntil([&] { return at.screen.Info(window).transientFor == opened.chain.back(); })) return {};
  opened.taker = window;
  return opened;
}

Opened OpenReusedHelpOverProspectProperties(const Session& at) {
  const Opened before = OpenHelpFromTheMainWindow(at);
  if (before.ordinaryHelp == 0) return {};
  Opened opened = OpenProspectProperties(at);
  if (opened.chain.size() < 2) return {};
  return TakeBeside(at, opened, "F1", kHelp);
}

Opened OpenReusedHelpOverFollowUpProperties(const Session& at) {
  if (OpenHelpFromTheMainWindow(at).ordinaryHelp == 0) return {};
  const Opened opened = OpenFollowUpProperties(at);
  if (opened.chain.size() < 2) return {};
  return TakeBeside(at, opened, "F1", kHelp);
}

Opened OpenReusedHelpOverOptions(const Session& at) {
  if (OpenHelpFromTheMainWindow(at).ordinaryHelp == 0) return {};
  return TakeBeside(at, OpenOptions(at), "F1", kHelp);
}

// Prospect Properties' "Full name..." dialog: a third modal window, help over it.
Opened OpenHelpOverNameDetails(const Session& at) {
  Opened opened = OpenProspectProperties(at);
  if (opened.chain.size() < 2) return {};
  return Beside(OpenByKeys(at, {{"alt+f", "^Name Details$"}, {"F1", kHelp}}, opened));
}

Opened OpenReusedViewLogBesideOptions(const Session& at) {
  return TakeBeside(at, OpenOptions(at), "ctrl+Page_Down ctrl+Page_Down alt+v", "^Event Viewer$");
}

// A new sequential autoresponder's sheet from the "New" chooser, a new follow-up's
// properties on its fourth page, and their message editor, the focus in its Subject box.
Opened OpenNewFollowUpEditor(const Session& at) {
  Opened opened = OpenByKeys(at, {{"alt+n", "^New$"},
                                  {"Right Return", kAutoresponderSheet},
                                  {kToPage4 + "alt+d", "^Follow Up Properties$"},
                                  {"alt+m", "Untitled - Message \\(.*\\)"}});
  if (opened.chain.size() < 4 || !KeysInTheSubject(at.screen, opened.taker, "")) return {};
  return opened;
}

// The options over a help window that the main window opened before.
Opened OpenOptionsOverAnOrdinaryHelp(const Session& at) {
  const Opened before = OpenHelpFromTheMainWindow(at);
  if (before.ordinaryHelp == 0) return {};
  Opened opened = OpenOptions(at);
  opened.ordinaryHelp = before.ordinaryHelp;
  return opened;
}

const Row kRows[] = {
    // The follow-up's message editor over two drafts: a click on a draft, text typed.
    {"FollowUpEditorOverTwoDrafts", 2, false, OpenFollowUpEditor, Clicked::Draft, " ZZZQ", true, Landing::TakersTitle,
     "Lesson one ZZZQ - Message \\(.*\\)"},
    // The same with that editor's data field dialog open: the field is chosen.
    {"FollowUpEditorsDataFieldOverTwoDrafts", 2, false, OpenFollowUpEditorsDataField, Clicked::Draft, "Down Return", false,
     Landing::TakerEnds},
    // A draft's own data field dialog, a click on the other draft, Escape.
    {"DraftsDataFieldBesideTheOtherDraft", 2, false, OpenDraftsDataField, Clicked::Draft, "Escape", false,
     Landing::TakerEnds},
    {"DraftsDataFieldAgainstTheMainWindow", 1, false, OpenDraftsDataField, Clicked::Main, "Escape", false,
     Landing::TakerEnds},
    // The options from the main window with a draft beside: a click on the draft, "55".
    {"OptionsBesideADraft", 1, false, OpenOptions, Clicked::Draft, "55", true, Landing::TakerStays},
    {"BackupRestoreBesideADraft", 1, false, OpenBackupRestore, Clicked::Draft, "Escape", false, Landing::TakerEnds},
    // A dialog of a sheet against a draft and against the main window.
    {"ProspectPropertiesBesideADraft", 1, false, OpenProspectProperties, Clicked::Draft, "Escape", false,
     Landing::TakerEnds},
    {"ProspectPropertiesAgainstTheMainWindow", 0, false, OpenProspectProperties, Clicked::Main, "Escape", false,
     Landing::TakerEnds},
    // Help over a dialog of a sheet: a click on the sheet's title bar beneath; the window
    // manager's close key then goes to the help, which is the active window.
    {"HelpOverProspectPropertiesAgainstTheSheet", 0, false, OpenHelpOverProspectProperties, Clicked::Outermost, "alt+F4",
     false, Landing::TakerEnds},
    {"HelpOverProspectPropertiesAgainstADraft", 1, false, OpenHelpOverProspectProperties, Clicked::Draft, "alt+F4", false,
     Landing::TakerEnds},
    {"HelpOverOptionsAgainstADraft", 1, false, OpenHelpOverOptions, Clicked::Draft, "alt+F4", false, Landing::TakerEnds},
    // The event viewer beside the options: a click on the main window beneath; its own
    // Escape closes it.
    {"ViewLogBesideOptionsAgainstTheMainWindow", 0, false, OpenViewLogBesideOptions, Clicked::Main, "Escape", false,
     Landing::TakerEnds},
    {"ViewLogBesideOptionsAgainstADraft", 1, false, OpenViewLogBesideOptions, Clicked::Draft, "Escape", false,
     Landing::TakerEnds},
    // Help open from the main window already, asked for again in a dialog of a sheet and
    // in the options: the same window comes over the dialog and takes the keys.
    {"ReusedHelpOverProspectPropertiesAgainstTheSheet", 0, false, OpenReusedHelpOverProspectProperties,
     Clicked::Outermost, "alt+F4", false, Landing::TakerEnds},
    {"ReusedHelpOverOptionsAgainstTheMainWindow", 0, false, OpenReusedHelpOverOptions, Clicked::Main, "alt+F4",
     false, Landing::TakerEnds},
    {"ReusedHelpOverFollowUpPropertiesAgainstTheSheet", 0, false, OpenReusedHelpOverFollowUpProperties,
     Clicked::Outermost, "alt+F4", false, Landing::TakerEnds},
    // Help at the third depth of dialogs.
    {"HelpOverNameDetailsAgainstADraft", 1, false, OpenHelpOverNameDetails, Clicked::Draft, "alt+F4", false,
     Landing::TakerEnds},
    // The event viewer shown since the start, asked for by the options.
    {"ReusedViewLogBesideOptionsAgainstTheMainWindow", 0, true, OpenReusedViewLogBesideOptions, Clicked::Main,
     "Escape", false, Landing::TakerEnds},
    // The message editor of a new follow-up of a new sequential autoresponder, reached
    // through the "New" chooser: a click on a draft, text typed.
    {"NewFollowUpsEditorThroughTheNewChooser", 2, false, OpenNewFollowUpEditor, Clicked::Draft, "ZZZQ", true,
     Landing::TakersTitle, "ZZZQ - Message \\(.*\\)"},
    // A help window that the main window opened, clicked while the options run.
    {"OptionsAgainstAnOrdinaryHelp", 0, false, OpenOptionsOverAnOrdinaryHelp, Clicked::OrdinaryHelp, "Escape",
     false, Landing::TakerEnds},
    // The window that takes the keys minimised from outside (a task bar's or a pager's
    // request; the window managers' own menus offer no minimise for a dialog): help and the
    // event viewer beside the options, the follow-up's modal message editor over its
    // properties and sheet; then a click on a window of the program.
    {"MinimisedHelpOverOptionsAgainstTheMainWindow", 0, false, OpenHelpOverOptions, Clicked::Main, "alt+F4", false,
     Landing::TakerEnds, "", Minimised::Taker},
    {"MinimisedViewLogBesideOptionsAgainstADraft", 1, false, OpenViewLogBesideOptions, Clicked::Draft, "Escape", false,
     Landing::TakerEnds, "", Minimised::Taker},
    {"MinimisedFollowUpEditorAgainstADraft", 2, false, OpenFollowUpEditor, Clicked::Draft, " ZZZQ", true,
     Landing::TakersTitle, "Lesson one ZZZQ - Message \\(.*\\)", Minimised::Taker},
    // The main window minimised from outside under a dialog of a sheet, a draft beside.
    {"ProspectPropertiesWithTheMainWindowMinimised", 1, false, OpenProspectProperties, Clicked::Main, "Escape", false,
     Landing::TakerEnds, "", Minimised::Main},
};

// A window of the program minimised from outside, then asked back as a person does from
// the task bar when nothing of the program shows: as soon as the program has answered the
// request, the window that takes the keys is on the screen or no window of the program is
// (none shows alive while that one takes its keys); asked back, the main window comes back
// with the window that takes the keys, which is the active one, and every window of the
// program that showed before comes back where it was.
void ExpectTheProgramMinimisedWhole(const Desktop& screen, const Session& at, const Opened& opened,
                                    Minimised minimised) {
  const std::vector<WindowInfo> shown = screen.Find(at.program, ".*");
  const Window target = minimised == Minimised::Taker ? opened.taker : at.main;
  ASSERT_TRUE(screen.RequestMinimise(target));
  // The window manager may refuse (xfwm4 keeps a modal dialog on the screen), minimise the
  // window alone or with the windows it owns; the program answers afterwards.
  const auto sound = [&] {
    return screen.Info(opened.taker).viewable || screen.Find(at.program, ".*").empty();
  };
  EXPECT_TRUE(WaitUntil([&] { return screen.Settle() && sound(); }, 60s))
      << "\"" << screen.Info(opened.taker).name << "\" is minimised while other windows of the program show:\n"
      << screen.Describe() << "see the screenshot " << screen.Screenshot(ShotName("minimised-alone"));
  ExpectSoundWindows(screen, at.program, "minimised");
  if (!screen.Info(at.main).viewable) {
    EXPECT_TRUE(screen.AskBack(at.main, 60s)) << "the main window stays minimised: see the screenshot "
                                              << screen.Screenshot(ShotName("main-minimised"));
  }
  EXPECT_TRUE(WaitUntil([&] {
    return screen.Settle() && screen.Info(opened.taker).viewable && screen.ActiveWindow() == opened.taker;
  }, 60s)) << "back from the task bar, \"" << screen.Info(opened.taker).name
           << "\" does not take the keys: see the screenshot " << screen.Screenshot(ShotName("asked-back"));
  for (const Window window : opened.chain) {
    EXPECT_TRUE(screen.Info(window).viewable) << "\"" << screen.Info(window).name << "\" stayed minimised";
  }
  for (const Window draft : at.drafts) {
    EXPECT_TRUE(screen.Info(draft).viewable) << "a draft stayed minimised";
  }
  // Each where it was: openbox draws a window back from the task bar by moving its frame up
  // from the screen's bottom edge to its place, the window inside it, and only that last
  // step puts it there. The row's click waits for this: a point chosen while a window is on
  // its way lands on another window once it has arrived.
  for (const WindowInfo& before : shown) {
    Rect now;
    EXPECT_TRUE(WaitUntil([&] { return screen.Settle() && (now = screen.Info(before.id).rect) == before.rect; }, 60s))
        << "\"" << before.name << "\" came back at " << now.x << "," << now.y << " " << now.width << "x" << now.height
        << ", not where it was, at " << before.rect.x << "," << before.rect.y << " " << before.rect.width << "x"
        << before.rect.height << ": see the screenshot " << screen.Screenshot(ShotName("elsewhere"));
  }
}

class AModalWindowAgainstAClick : public testing::TestWithParam<std::tuple<Row, WindowManager>> {};

TEST_P(AModalWindowAgainstAClick, StaysAboveAndTakesTheKeysItselfInTheOpen) {
  const Row& row = std::get<0>(GetParam());
  Desktop screen(std::get<1>(GetParam()));
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedAutoresponder(folders, 1, 1, "Answer", "Thanks."));
  ASSERT_TRUE(SeedSeries(folders));
  SetUpWithoutAStartPass(folders);
  if (row.viewerAtStart) {
    folders.SetSetting("Log Details Window", "LoadAtStartup", "1");
    folders.SetSetting("Log Details Window", "ShowAtStartup", "1");
  }

  Child program = StartProgram(screen, folders);
  Session session{screen, program.Pid(), ActiveMainWindow(screen, program.Pid()), {}};
  ASSERT_NE(session.main, 0u) << folders.LogText() << screen.Describe() << screen.Log();
  // The main window in the screen's bottom left corner, the drafts in its top left and
  // bottom right corners: the windows that open later in the middle leave a part of each
  // showing.
  ASSERT_TRUE(screen.Move(session.main, 0, 990 - screen.Info(session.main).rect.height));
  for (size_t i = 0; i < row.drafts; ++i) {
    const Window draft = OpenDraft(screen, program.Pid(), session.main, kDraftSubjects[i]);
    ASSERT_NE(draft, 0u) << "no draft " << i << ": see the screenshot " << screen.Screenshot(ShotName("no-draft"));
    const Rect shown = screen.Info(draft).rect;
    ASSERT_TRUE(i == 0 ? screen.Move(draft, 0, 0) : screen.Move(draft, 1270 - shown.width, 990 - shown.height));
    session.drafts.push_back(draft);
  }
  // The last draft's body, found while nothing lies over it.
  Rect body;
  if (!session.drafts.empty()) {
    ASSERT_TRUE(screen.Activate(session.drafts.back()));
    const std::vector<Rect> boxes = EditorBoxes(screen, session.drafts.back(), 4);
    ASSERT_FALSE(boxes.empty()) << "the draft's boxes do not show";
    // (Found down one column: its width is the window's, but for the edges.)
    body = {8, boxes.back().y, screen.Info(session.drafts.back()).rect.width - 16, boxes.back().height};
  }

  const Opened opened = row.open(session);
  ASSERT_NE(opened.taker, 0u) << "a window did not open: see the screenshot "
                              << screen.Screenshot(ShotName("unopened"));
  ASSERT_TRUE(screen.Settle());
  ASSERT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == opened.taker; }))
      << "the window opened last does not take the keys";
  if (row.minimised != Minimised::None) {
    ASSERT_NO_FATAL_FAILURE(ExpectTheProgramMinimisedWhole(screen, session, opened, row.minimised));
  }

  // The click, where the window shows.
  Window clicked = 0;
  Rect area;
  switch (row.clicked) {
    case Clicked::Draft:
      clicked = session.drafts.back();
      area = body;
      break;
    case Clicked::Main:
      // The outermost window dragged aside, to the screen's top right corner, as a person
      // drags a dialog that lies over the window they want.
      ASSERT_TRUE(screen.Move(opened.chain.front(), 1270 - screen.Info(opened.chain.front()).rect.width, 0));
      clicked = session.main;
      area = {8, 8, screen.Info(clicked).rect.width - 16, screen.Info(clicked).rect.height - 16};
      break;
    case Clicked::Outermost:
      clicked = opened.chain.front();
      // Its title bar, clear of the window menu's icon on the left and the buttons on the right.
      area = {40, -14, screen.Info(clicked).rect.width - 140, 4};
      break;
    case Clicked::OrdinaryHelp:
      clicked = opened.ordinaryHelp;
      // Below its tool bar.
      area = {8, 60, screen.Info(clicked).rect.width - 16, screen.Info(clicked).rect.height - 68};
      break;
  }
  const Rect point = UncoveredPart(screen, clicked, area, 4);
  ASSERT_GE(point.x, 0) << "nothing of the window to click shows: see the screenshot "
                        << screen.Screenshot(ShotName("all-covered"));
  screen.Click(clicked, point.x + 2, point.y + 2);
  ASSERT_TRUE(screen.Settle());

  // The window that takes the keys is the active one, above every window but its own;
  // each modal window lies under nothing but its own windows.
  EXPECT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == opened.taker; }, 30s))
      << "after the click \"" << screen.Info(screen.ActiveWindow()).name << "\" is active, not \""
      << screen.Info(opened.taker).name << "\"";
  std::string over;
  for (const std::string& name : screen.WindowsOver(opened.taker, true)) over += " " + name;
  EXPECT_TRUE(over.empty()) << "\"" << screen.Info(opened.taker).name << "\" lies under" << over;
  ExpectSoundWindows(screen, program.Pid(), "clicked");
  // A blocked draft still draws the part that shows.
  if (row.clicked == Clicked::Draft) {
    const Rect bare = UncoveredPart(screen, clicked, area, 24);
    ASSERT_GE(bare.x, 0) << "nothing of the draft's body shows";
    screen.LayBare(clicked, bare);
    EXPECT_TRUE(WaitUntil([&] { return screen.InkWithin(clicked, bare).width == 0; }))
        << "the draft does not draw itself anew: see the screenshot " << screen.Screenshot(ShotName("undrawn"));
  }

  // The keys, and where they landed.
  if (row.typed) {
    screen.Type(row.keys);
  } else {
    screen.Key(row.keys);
  }
  switch (row.landing) {
    case Landing::TakersTitle: {
      const Window titled = screen.WaitForWindow(program.Pid(), row.title, 120s);
      EXPECT_EQ(titled, opened.taker) << "the text did not reach \"" << screen.Info(opened.taker).name
                                      << "\": see the screenshot " << screen.Screenshot(ShotName("typed"));
      break;
    }
    case Landing::TakerEnds:
      EXPECT_TRUE(WaitUntil([&] { return !screen.Info(opened.taker).viewable; }))
          << "\"" << screen.Info(opened.taker).name << "\" did not take the keys: see the screenshot "
          << screen.Screenshot(ShotName("stayed"));
      for (const Window window : opened.chain) {
        if (window != opened.taker) {
          EXPECT_TRUE(screen.Info(window).viewable) << "a window beneath went";
        }
      }
      // A window beside the modal ones gone, the dialog it was opened from takes the keys
      // again: its Escape ends it.
      if (!opened.chain.empty() && opened.chain.back() != opened.taker) {
        const Window dialog = opened.chain.back();
        // By itself, before any request of the test's: it is the window that takes the
        // keys, and no window beneath it may look active meanwhile.
        EXPECT_TRUE(WaitUntil([&] { return screen.Settle() && screen.ActiveWindow() == dialog; }, 60s))
            << "with the window beside it closed, \"" << screen.Info(screen.ActiveWindow()).name
            << "\" is active, not \"" << screen.Info(dialog).name << "\": see the screenshot "
            << screen.Screenshot(ShotName("handed-back"));
        EXPECT_TRUE(screen.EndWindow(program.Pid(), dialog, "^" + screen.Info(dialog).name + "$", "Escape"))
            << "the dialog beneath did not take Escape: see the screenshot " << screen.Screenshot(ShotName("beneath"));
      }
      break;
    case Landing::TakerStays:
      EXPECT_TRUE(screen.Settle());
      EXPECT_TRUE(screen.Info(opened.taker).viewable);
      EXPECT_EQ(screen.ActiveWindow(), opened.taker);
      break;
  }
  for (size_t i = 0; i < row.drafts; ++i)
    EXPECT_FALSE(screen.Find(program.Pid(), DraftTitle(kDraftSubjects[i])).empty())
        << "the keys reached \"" << kDraftSubjects[i] << "\"";
  ExpectSoundWindows(screen, program.Pid(), "keys");
  // Beside no modal window any more, the help left open is an ordinary window.
  if (opened.ordinaryHelp != 0 && ProgramBox(screen, program.Pid()) == 0 &&
      screen.Find(program.Pid(), "^Options$").empty()) {
    const WindowInfo help = screen.Info(opened.ordinaryHelp);
    EXPECT_TRUE(help.viewable);
    EXPECT_EQ(help.type, "NORMAL");
    EXPECT_FALSE(help.modal) << "the help is still marked modal";
    EXPECT_EQ(help.transientFor, 0u);
  }
  ExpectOrderlyEnd(program);
}

INSTANTIATE_TEST_SUITE_P(EveryKindOfModalWindow, AModalWindowAgainstAClick,
                         testing::Combine(testing::ValuesIn(kRows), testing::ValuesIn(kEveryWindowManager)),
                         [](const testing::TestParamInfo<std::tuple<Row, WindowManager>>& row) {
                           return std::get<0>(row.param).name + Name(std::get<1>(row.param));
                         });

// A help window that the person put aside, dragged against the screen's right edge, before
// a dialog asks for help: it comes over the dialog where it was, not where the window
// manager would place a new window. (Dragged partly off the screen, openbox and xfwm4 bring
// it back whole as it is mapped again, which the program leaves to them.) One program
// start per window manager.
class AHelpWindowPutAside : public testing::TestWithParam<WindowManager> {};

TEST_P(AHelpWindowPutAside, ComesOverTheDialogWhereItWas) {
  Desktop screen(GetParam());
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedOneSavedAutoresponder(folders));
  Child program = StartProgram(screen, folders);
  const Session session{screen, program.Pid(), ActiveMainWindow(screen, program.Pid()), {}};
  ASSERT_NE(session.main, 0u) << folders.LogText() << screen.Describe() << screen.Log();

  const Window help = OpenHelpFromTheMainWindow(session).ordinaryHelp;
  ASSERT_NE(help, 0u) << "F1 opened no help: see the screenshot " << screen.Screenshot(ShotName("no-help"));
  const int againstTheRightEdge = 1270 - screen.Info(help).rect.width;
  ASSERT_TRUE(screen.Move(help, againstTheRightEdge, 0));
  ASSERT_TRUE(screen.Settle());
  const Rect aside = screen.Info(help).rect;

  const Opened opened = TakeBeside(session, OpenProspectProperties(session), "F1", kHelp);
  ASSERT_EQ(opened.taker, help) << "the open help did not come over Prospect Properties: see the screenshot "
                                << screen.Screenshot(ShotName("not-taken"));
  Rect now;
  EXPECT_TRUE(WaitUntil([&] { return screen.Settle() && (now = screen.Info(help).rect) == aside; }, 60s))
      << "the help went from " << aside.x << "," << aside.y << " to " << now.x << "," << now.y
      << ": see the screenshot " << screen.Screenshot(ShotName("moved"));
  EXPECT_TRUE(WaitUntil([&] { return screen.ActiveWindow() == help; })) << "the help does not take the keys";
  ExpectSoundWindows(screen, program.Pid(), "taken");
  ExpectOrderlyEnd(program);
}

INSTANTIATE_TEST_SUITE_P(EveryWindowManager, AHelpWindowPutAside, testing::ValuesIn(kEveryWindowManager),
                         [](const testing::TestParamInfo<WindowManager>& row) { return Name(row.param); });

}  // namespace
