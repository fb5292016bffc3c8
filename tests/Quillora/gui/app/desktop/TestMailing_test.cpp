// A test mailing as a person sends one from an autoresponder's Follow-Up Messages, with a
// second autoresponder on the same mailbox that answers every message it gets:
// - from a clone whose properties are still open (a new autoresponder, not saved yet),
//   Test... says why it cannot send yet and queues nothing;
// - from the saved autoresponder, the Test Mailing dialog takes the address as soon as it
//   opens, and "Send immediately" brings every follow-up to the tester;
// and at no point does the program mail an address of its own.
#include <chrono>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/Quillora/Shared/SendDaemon/DovecotPeer.h"
#include "tests/Quillora/gui/app/desktop/Desktop.h"
#include "tests/Quillora/gui/app/desktop/ProgramRun.h"

namespace {

using namespace desktop;

constexpr const char* kSheet = kAutoresponderSheet;
constexpr const char* kTestMailing = "^Test Mailing$";
constexpr const char* kTester = "tester@example.com";
// The address Series sends from, one of the program's own ("Offers" sends from
// offers@example.com).
constexpr const char* kSeriesFrom = "series@example.com";
const std::vector<std::string> kLessons = {"Lesson one", "Lesson two"};

// "Series" beside the seeded "Offers": the tester as its one prospect and the lessons as
// its follow-ups.
bool SeedSeries(const ProgramFolders& folders) {
  std::vector<std::string> argv = {QUILLORA_DESKTOP_SEED_SERIES, "Series", kTester, kSeriesFrom};
  argv.insert(argv.end(), kLessons.begin(), kLessons.end());
  Child seed(argv, folders.Environment(), folders.Root() / "seed-series.log");
  int status = -1;
  return seed.WaitForExit(120s, &status) && status == 0;
}

struct SentMail {
  std::string recipient;  // of the envelope
  std::string subject;
};

// Every message the sink took but the ones it held before, once per recipient
// (smtp-sink writes the envelope's recipients as "X-Rcpt-Args: <address>" lines above
// the message).
std::vector<SentMail> Sent(const mail_peers::SmtpSink& sink, const std::set<fs::path>& before) {
  std::vector<SentMail> sent;
  for (const fs::path& dump : sink.Dumps()) {
    if (before.count(dump) != 0) continue;
    const std::string text = mail_peers::ReadFile(dump);
    std::string subject;
    if (const size_t at = text.find("\nSubject: "); at != std::string::npos)
      subject = text.substr(at + 10, text.find('\n', at + 10) - at - 10);
    if (!subject.empty() && subject.back() == '\r') subject.pop_back();
    for (size_t at = text.find("X-Rcpt-Args: <"); at != std::string::npos; at = text.find("X-Rcpt-Args: <", at + 1)) {
      const size_t from = at + 14;
      sent.push_back({text.substr(from, text.find('>', from) - from), subject});
    }
  }
  return sent;
}

std::string Describe(const std::vector<SentMail>& sent) {
  std::string text;
  for (const SentMail& mail : sent) text += "\n  to " + mail.recipient + ": \"" + mail.subject + "\"";
  return text.empty() ? " nothing" : text;
}

// The messages waiting in the mailbox's incoming folders: the "*.eml" files of its batch
// folders. The pass keeps files of its own there too (the UID store, a download's held
// files), which come and go while a scheduled pass runs.
std::vector<fs::path> WaitingInInboxes(const ProgramFolders& folders) {
  const fs::path inbox = folders.DataFolder() / "Mail" / "Inbox";
  std::vector<fs::path> messages;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(inbox, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error))
    if (it->is_regular_file(error) && it->path().extension() == ".eml") messages.push_back(it->path());
  return messages;
}

std::string Names(const std::vector<fs::path>& paths) {
  std::string text;
  for (const fs::path& path : paths) text += "\n  " + path.string();
  return text;
}

// The main window's autoresponders in their table order: Offers, then Series. A click
// into the list's empty corner gives the list the keys, and End selects the last
// autoresponder.
void SelectSeries(const Desktop& screen, Window window) {
  ASSERT_TRUE(screen.Activate(window));
  Rect list;
  ASSERT_TRUE(WaitUntil([&] { return (list = AutoresponderListArea(screen, window)).height > 0; }))
      << "no list: see the screenshot " << screen.Screenshot("no-list");
  screen.Click(window, list.x + list.width - 10, list.y + list.height - 10);
  screen.Key("End");
}

// From the sheet's first page back round to Follow-Up Messages (General, Advanced,
// Opt-Out, Opt-In, Follow-Up Messages), then its Test... button.
void PressTestOnTheFollowUps(const Desktop& screen, Window sheet) {
  ASSERT_TRUE(screen.Activate(sheet));
  for (int page = 0; page < 4; ++page) screen.Key("ctrl+Prior");
  screen.Key("alt+t");
}

// Answers the Test Mailing dialog as a person who starts typing the moment it shows,
// without a click into it: the tester's address, "Send immediately", OK.
void SendToTheTester(const Desktop& screen, pid_t program, Window dialog, const std::string& step) {
  ASSERT_TRUE(screen.Activate(dialog));
  ExpectSoundWindows(screen, program, step);
  screen.Type(kTester);
  screen.Key("alt+s");
  screen.Key("Return");
}

// Closes the clone's properties by Escape, answering on the way what the program shows,
// as a person would: Return to a box, the tester's address to the Test Mailing dialog.
// Each key waits for its window to go (or another to come), so that no key meant for one
// window reaches the next. True when the properties went; askedForAddress tells whether
// the Test Mailing dialog came.
bool CloseAnsweringOnTheWay(const Desktop& screen, pid_t program, Window sheet, bool& askedForAddress) {
  const auto another = [&] {
    return screen.Find(program, kSheet).empty() || ProgramBox(screen, program) != 0 ||
           !screen.Find(program, kTestMailing).empty();
  };
  const auto end = std::chrono::steady_clock::now() + 300s;
  while (std::chrono::steady_clock::now() < end) {
    if (screen.Find(program, kSheet).empty()) return true;
    const std::vector<WindowInfo> dialogs = screen.Find(program, kTestMailing);
    if (!dialogs.empty()) {
      askedForAddress = true;
      SendToTheTester(screen, program, dialogs.front().id, "clone-asked");
      screen.WaitForNoWindow(program, kTestMailing);
    } else if (const Window box = ProgramBox(screen, program); box != 0) {
      ExpectSoundWindows(screen, program, "clone-box");
      screen.Activate(box);
      screen.Key("Return");
      WaitUntil([&] { return ProgramBox(screen, program) != box; });
    } else if (screen.Activate(sheet, 10s) && !another()) {
      screen.Key("Escape");
      WaitUntil(another, 10s);
    }
  }
  return false;
}

TEST(ATestMailing, ReachesItsTesterAndNeverAnAddressOfTheProgram) {
  Desktop screen;
  ASSERT_TRUE(screen.Ready()) << screen.Log();
  mail_peers::DovecotPop3 pop(false);
  mail_peers::SmtpSink sink({}, "desktop-test-mailing-sink");
  ASSERT_TRUE(pop.Ready() && sink.Ready()) << pop.Log() << sink.Log();
  ProgramFolders folders;
  ASSERT_TRUE(SeedAutoresponder(folders, pop.Port(), sink.Port(), "Thanks", "We got your message."));
  ASSERT_TRUE(SeedSeries(folders)) << mail_peers::ReadFile(folders.Root() / "seed-series.log");

  Child program = StartProgram(screen, folders);
  const Window window = ActiveMainWindow(screen, program.Pid());
  ASSERT_NE(window, 0u) << folders.LogText();
  // The start's own pass over the empty mailbox is over before the test begins.
  ASSERT_TRUE(WaitUntil([&] { return folders.LogText().find("Processing finished.") != std::string::npos; }, 180s))
      << folders.LogText();
  // That pass sends Series' first lesson to its prospect, as the series goes; what counts
  // is what the program sends from now on.
  const std::vector<fs::path> startDumps = sink.Dumps();
  const std::set<fs::path> before(startDumps.begin(), startDumps.end());
  const auto sent = [&] { return Sent(sink, before); };

  // Series cloned: its properties open on the clone, which is not saved until OK.
  SelectSeries(screen, window);
  screen.Key("Menu");
  ASSERT_TRUE(WaitUntil([&] { return !screen.Popups().empty(); })) << "no menu came";
  const Window cloneSheet = screen.OpenWindow(program.Pid(), kSheet, [&] { screen.Key("c"); });
  ASSERT_NE(cloneSheet, 0u) << "Clone opened no properties: see the screenshot " << screen.Screenshot("clone-none");
  const size_t cloneAt = folders.LogText().size();
  PressTestOnTheFollowUps(screen, cloneSheet);
  ASSERT_NE(WaitForProgramBox(screen, program.Pid()), 0u)
      << "Test... on the clone said nothing: see the screenshot " << screen.Screenshot("clone-test");
  bool askedForAddress = false;
  ASSERT_TRUE(CloseAnsweringOnTheWay(screen, program.Pid(), cloneSheet, askedForAddress))
      << "the clone's properties stayed" << (askedForAddress ? ", after an address was asked for the clone" : "")
      << ": see the screenshot " << screen.Screenshot("clone-stayed");
  if (askedForAddress) {
    ADD_FAILURE() << "an address was asked for an autoresponder that is not saved yet";
    // What the person sent shows in the sink below, once the pass it asked for is over.
    EXPECT_TRUE(WaitUntil([&] { return folders.LogText().find("Processing finished.", cloneAt) != std::string::npos; },
                          300s));
  } else {
    const std::vector<fs::path> waiting = WaitingInInboxes(folders);
    EXPECT_TRUE(waiting.empty()) << "test messages were queued for the clone:" << Names(waiting) << "\n"
                                 << folders.LogText().substr(cloneAt);
  }

  // The saved Series: the dialog takes the address at once, and the lessons go out.
  const size_t logAt = folders.LogText().size();
  const Window sheet = OpenAutoresponder(screen, program.Pid(), window, "End");
  ASSERT_NE(sheet, 0u) << "Enter opened no properties: see the screenshot " << screen.Screenshot("series-none");
  PressTestOnTheFollowUps(screen, sheet);
  const Window dialog = screen.WaitForWindow(program.Pid(), kTestMailing, 120s);
  ASSERT_NE(dialog, 0u) << "Test... asked for no address: see the screenshot " << screen.Screenshot("series-test");
  SendToTheTester(screen, program.Pid(), dialog, "series-test-mailing");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kTestMailing))
      << "the dialog stayed: see the screenshot " << screen.Screenshot("series-dialog-stayed");
  ASSERT_EQ(ProgramBox(screen, program.Pid()), 0u)
      << "a box came instead of the mailing: see the screenshot " << screen.Screenshot("series-box");

  const auto toTester = [&] {
    std::set<std::string> subjects;
    for (const SentMail& mail : sent())
      if (mail.recipient == kTester) subjects.insert(mail.subject);
    return subjects;
  };
  EXPECT_TRUE(WaitUntil([&] { return toTester() == std::set<std::string>(kLessons.begin(), kLessons.end()); }, 300s))
      << "the sink holds" << Describe(sent()) << "\n" << folders.LogText().substr(logAt);
  // The pass that sent them is over: whatever it would have sent besides is in the sink.
  ASSERT_TRUE(WaitUntil([&] { return folders.LogText().find("Processing finished.", logAt) != std::string::npos; },
                        300s))
      << folders.LogText().substr(logAt);
  ExpectSoundWindows(screen, program.Pid(), "series-sent");
  const std::vector<SentMail> all = sent();
  for (const SentMail& mail : all) {
    EXPECT_EQ(mail.recipient, kTester) << "the program mailed \"" << mail.subject << "\" to " << mail.recipient
                                       << "; the sink holds" << Describe(all);
  }
  EXPECT_EQ(all.size(), kLessons.size()) << "the sink holds" << Describe(all);
  EXPECT_EQ(folders.LogText().find("does not serve this mailbox"), std::string::npos) << folders.LogText();

  ASSERT_TRUE(screen.Activate(sheet));
  screen.Key("Escape");
  ASSERT_TRUE(screen.WaitForNoWindow(program.Pid(), kSheet));
  ExpectOrderlyEnd(program);
}

}  // namespace
