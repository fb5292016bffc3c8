// Duplicate prospects and packing after an unclean run.
#include "Quillora/gui/shell/DatabaseRepair.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/MessageBox.h"
#include "Quillora/Shared/Utility/SmallUtilities.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/WaitDialog.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rules.h"
#include "Quillora/gui/shell/ShellText.h"

namespace {

// Guards g_question, so that installing a question and copying it for use cannot overlap.
std::mutex g_questionLock;
RepairQuestion g_question;

int AskQuestion(wxWindow* parent) {
  RepairQuestion question;
  {
    // The function is copied under the lock and called after its release, so an open dialog does
    // not hold up SetRepairQuestion, and a question that calls SetRepairQuestion itself does not
    // deadlock.
    std::lock_guard<std::mutex> guard(g_questionLock);
    question = g_question;
  }
  if (question) return question(parent);
  return AppMessageBoxId(IDS_REPAIR_QUESTION, Platform::MB_YESNO | Platform::MB_ICONQUESTION);
}

void RemoveDuplicates(CMailingList& list, wxWindow* parent) {
  CWaitScope level;
  level.Show(ResourceWithText(IDS_CHECKING_AUTORESPONDER, list.GetName()), parent);
  std::unique_ptr<CMembers> members = list.GetMembers();
  std::vector<int> handled;
  const int count = members->GetCount();
  for (int record = 0; record < count; ++record) {
    (void)IsWaitCancelled();  // keeps the window drawn; the repair cannot be stopped
    CMember member = members->GetAt(record);
    if (member.IsDeleted() || std::find(handled.begin(), handled.end(), record) != handled.end()) continue;
    std::vector<int> duplicates;
    member.FindDuplicates(duplicates);
    // Noted before the answer is known: if record 0 reports 3 and 5, the loop passes over both
    // later, so a No is not followed by the same question again.
    handled.insert(handled.end(), duplicates.begin(), duplicates.end());
    if (duplicates.empty()) continue;
    const std::string question = ResourceWithText(IDS_DUPLICATE_PROSPECTS, member.GetEmail());
    if (AppMessageBox(question, Platform::MB_YESNO | Platform::MB_ICONQUESTION) == Platform::IDYES) {
      for (int duplicate : duplicates) members->Delete(duplicate);
    }
  }
}

}  // namespace

void SetRepairQuestion(RepairQuestion question) {
  std::lock_guard<std::mutex> guard(g_questionLock);
  g_question = std::move(question);
}

void RepairDatabases(wxWindow* parent) {
  // A non-zero RepairAlways skips the question; otherwise any answer but IDYES returns with the
  // tables untouched.
  if (ReadIntSettingByKey(kRepairAlways) == 0 && AskQuestion(parent) != Platform::IDYES) return;
  RunDatabaseRepair(parent);
}

void RunDatabaseRepair(wxWindow* parent) {
  CMailingLists lists(GetMailingLists());
  CSafeMutex& tableLock = lists.GetMutex();
  // Held until the function returns, so also while the duplicate questions wait for an answer.
  Platform::NamedMutexLock hold(tableLock);
  InvalidateAll();

  const int rows = lists.GetCount();
  CWaitScope wait;
  // With 4 rows the range is 12: the first walk takes 4 steps, the second 8.
  wait.ShowResource(IDS_REPAIRING, parent, 3 * rows, WAIT_PROGRESS_OUTERMOST);

  for (int row = 0; row < rows; ++row) {
    CMailingList list = lists.GetAt(row);
    if (!list.IsDeleted()) RemoveDuplicates(list, parent);
    wait.StepProgress(1);
  }
  // A second walk, so that every duplicate check is over before the first table is packed.
  for (int row = 0; row < rows; ++row) {
    CMailingList list = lists.GetAt(row);
    if (list.IsDeleted()) {
      wait.StepProgress(2);
      continue;
    }
    list.GetMembers()->Pack();
    wait.StepProgress(1);
    list.GetRules()->Pack();
    wait.StepProgress(1);
  }
  // Comes last because both walks address rows by number up to a count read once, and packing
  // could change those numbers.
  lists.Pack();
}
