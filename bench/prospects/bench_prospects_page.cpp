// The prospects tab over 100,000 prospects: opening it (the sheet, the tab and its list),
// scrolling to the end (the texts of the last page drawn), and applying 1,000 staged edits
// (each an edit confirmed in the prospect dialog, answered by a hook), with the wall time
// of each step and the peak memory of the process.
// Usage: bench_prospects_page [prospects] [edits]   (default 100000 1000)
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <wx/app.h>
#include <wx/init.h>
#include <wx/modalhook.h>

#include "Quillora/Shared/Utility/Settings.h"
#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/gui/autoresponder/ListMembersProp.h"
#include "Quillora/gui/autoresponder/ListPropertySheet.h"
#include "Quillora/gui/base/GuiApp.h"
#include "Quillora/gui/controls/ListCtrlEx.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

namespace {

using Clock = std::chrono::steady_clock;

// Reads the monotonic clock, so a change of the system time during a run does not distort a
// figure.
double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

// Answers every dialog with OK, as a user confirming each edit unchanged would.
class ConfirmAll : public wxModalDialogHook {
 protected:
  // Any result other than wxID_NONE makes ShowModal return it at once without showing the dialog,
  // so no edit waits for a user.
  int Enter(wxDialog*) override { return wxID_OK; }
  void Exit(wxDialog*) override {}
};

// main starts wx but never enters its main loop, so queued events are handled here. Several
// rounds, because events can leave idle work behind and idle handlers can queue new events.
void Pump() {
  for (int round = 0; round < 5; ++round) {
    wxTheApp->Yield(true);
    wxTheApp->ProcessIdle();
  }
}

// The three dashes stand in the columns where the fetchmail comparison puts the peer's name, its
// figure and the ratio.
void Summary(const char* figure, double value, const char* unit) {
  std::printf("SUMMARY|%s|%.3f %s|-|-|-\n", figure, value, unit);
}

int Run(int prospects, int edits) {
  CMailingLists& lists = GetMailingLists();
  CMailingList list = lists.GetAt(CreateAutoresponderFromSetup(false, lists));
  {
    // The block ends before the first timing. inMemory is destroyed before members, whose index it
    // was given.
    std::unique_ptr<CMembers> members = list.GetMembers();
    members->GetIndex()->CreateInMem();
    CMemoryIndexRef<CMembersByEmail> inMemory(members->GetIndex());
    for (int i = 0; i < prospects; ++i)
      members->Add("user" + std::to_string(i) + "@example.org", "Anna Berg " + std::to_string(i));
  }

  // Started before the constructor, so the figure covers building, showing, switching to the tab
  // and the events handled by Pump.
  Clock::time_point start = Clock::now();
  auto* sheet = new CListPropertySheet(list, nullptr, 0, false);
  sheet->Build();
  sheet->Show();
  auto* page = static_cast<CListMembersProp*>(sheet->FindPage(ListPageKind::kProspects));
  for (size_t index = 0; index < sheet->GetPageCount(); ++index)
    if (sheet->GetPage(index) == page) sheet->SetActivePage(index);
  Pump();
  const double open = Seconds(start);
  const long count = page->GetList()->GetItemCount();

  start = Clock::now();
  // Rows count from 0, so the last of 100000 is 99999.
  page->GetList()->EnsureVisible(count - 1);
  page->GetList()->Update();
  Pump();
  const double scroll = Seconds(start);

  // Stays registered through ApplyChanges, so a dialog raised there is answered too.
  ConfirmAll hook;
  hook.Register();
  start = Clock::now();
  for (int i = 0; i < edits && i < count; ++i) {
    page->GetList()->DeselectAll();
    // Spreads the edits evenly over the list: 100000 rows and 1000 edits give a step of 100, so
    // rows 0, 100, up to 99900. max avoids a division by zero.
    const long item = static_cast<long>(i) * (count / std::max(edits, 1));
    page->GetList()->SetItemState(item, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    page->Edit();
  }
  const double stage = Seconds(start);
  // Counted before ApplyChanges, so the figure holds whatever applying does to the staging.
  const size_t staged = page->GetStaging().Pairs().size();
  start = Clock::now();
  page->ApplyChanges(true);
  Pump();
  const double apply = Seconds(start);
  hook.Unregister();
  sheet->PressCancel();
  // wx defers deleting a top-level window to idle time; the Pump below lets that happen while the
  // application object still exists.
  sheet->Destroy();
  Pump();

  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("prospects %d, shown %ld, staged edits %zu\n", prospects, count, staged);
  // Whole thousands only: 100000 gives "100k", 1500 gives "1k".
  const std::string n = std::to_string(prospects / 1000) + "k";
  Summary(("prospects tab, open over " + n + " prospects (s)").c_str(), open, "s");
  Summary(("prospects tab, scroll to the end of " + n + " (s)").c_str(), scroll, "s");
  Summary(("prospects tab, stage " + std::to_string(staged) + " edits (s)").c_str(), stage, "s");
  Summary(("prospects tab, apply " + std::to_string(staged) + " edits over " + n + " (s)").c_str(), apply, "s");
  // Linux reports ru_maxrss in KiB. It is the peak of the whole process, so filling the store
  // counts as well.
  Summary("prospects tab, peak memory (MB)", static_cast<double>(usage.ru_maxrss) / 1024.0, "MB");
  // Fewer staged edits than asked for fails the run: 1000 edits over 500 prospects make at most
  // 500 passes and return 1.
  return staged == static_cast<size_t>(edits) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The variable set below survives the exec and stops the second start from launching xvfb-run
  // again.
  if (std::getenv("DISPLAY") == nullptr && std::getenv("QUILLORA_BENCH_XVFB") == nullptr) {
    // A windowed program needs an X server: run again under a private one.
    setenv("QUILLORA_BENCH_XVFB", "1", 1);
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    // Replaces this process on success, so the lines after it run only when xvfb-run could not be
    // started.
    execvp("xvfb-run", args.data());
    std::perror("xvfb-run");
    return 1;
  }
  const int prospects = argc > 1 ? std::atoi(argv[1]) : 100000;
  const int edits = argc > 2 ? std::atoi(argv[2]) : 1000;
  std::string home = (std::filesystem::temp_directory_path() / "quillora-bench-XXXXXX").string();
  if (mkdtemp(home.data()) == nullptr) return 1;
  // Must come before wx and the store start, so that settings and prospects land in the temporary
  // folder instead of the user's own.
  for (const char* variable : {"HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) setenv(variable, home.c_str(), 1);
  int result = 1;
  // wx gets the program name alone, so it does not try to parse the two numbers.
  int wxArgc = 1;
  char* wxArgv[] = {argv[0], nullptr};
  // Set before wxEntryStart, which then uses this object; wxEntryCleanup deletes it.
  wxApp::SetInstance(new CGuiApp);
  if (wxEntryStart(wxArgc, wxArgv) && wxTheApp->CallOnInit()) {
    WriteStringSetting("pop.example.org", "MailServers", "InAddress");
    WriteStringSetting("smtp.example.org", "MailServers", "OutAddress");
    result = Run(prospects, edits);
    wxTheApp->OnExit();
    wxEntryCleanup();
  } else {
    std::fprintf(stderr, "The window toolkit cannot start\n");
  }
  // With an error code remove_all does not throw, so a leftover folder leaves the result
  // unchanged.
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return result;
}
