// Wait dialog state (nesting, levels, progress ownership), its view and pump hooks.
#include "Quillora/Shared/Utility/WaitDialog.h"

#include <algorithm>
#include <mutex>

#include "Platform/StringTable.h"

namespace {

struct Dialog {
  // Recursive: a view may run code that shows a nested scope while it draws.
  std::recursive_mutex lock;
  IWaitDialogView* view = nullptr;
  std::function<bool()> pump;
  WaitDialogState state;
};

Dialog& TheDialog() {
  static Dialog* dialog = new Dialog;  // never freed: scopes may end during exit
  return *dialog;
}

bool LevelOwnsBar(const WaitDialogState& state, int level) {
  switch (state.mode) {
    case WAIT_PROGRESS_EVERY_LEVEL: return true;
    case WAIT_PROGRESS_OUTERMOST: return level == 0;
    case WAIT_PROGRESS_INNERMOST: return level == state.nesting - 1;
    default: return false;
  }
}

}  // namespace

void SetWaitDialogView(IWaitDialogView* view) {
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  dialog.view = view;
}

void SetWaitPump(std::function<bool()> pump) {
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  dialog.pump = std::move(pump);
}

int ShowWaitDialog(const std::string& text, void* parent, int range, int mode) {
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  WaitDialogState& state = dialog.state;
  const int level = state.nesting;
  if (level == 0) {
    state = WaitDialogState{};
    state.mode = mode;
    if (dialog.view) dialog.view->Create(parent);
  }
  state.lines.push_back(text);
  state.done.push_back(false);
  state.failed.push_back(false);
  if (dialog.view) dialog.view->AddLine(text);
  ++state.nesting;
  if (state.mode != WAIT_PROGRESS_OUTERMOST || level == 0) {
    state.range = std::max(range, 0);
    state.position = 0;
    if (dialog.view) dialog.view->SetProgressRange(state.range);
  }
  return level;
}

int ShowWaitDialogResource(uint32_t stringId, void* parent, int range, int mode) {
  return ShowWaitDialog(Platform::LoadResourceString(stringId), parent, range, mode);
}

namespace {

// Ends the innermost line, ticked or marked failed, and lowers the nesting.
void EndLastLine(bool failed) {
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  WaitDialogState& state = dialog.state;
  if (state.nesting == 0) return;
  // The innermost open line is the last one that has not ended: lines of inner scopes
  // that ended already come after it.
  for (size_t line = state.done.size(); line-- > 0;) {
    if (state.done[line] || state.failed[line]) continue;
    (failed ? state.failed : state.done)[line] = true;
    break;
  }
  if (dialog.view) failed ? dialog.view->FailLastLine() : dialog.view->TickLastLine();
  if (--state.nesting == 0) {
    if (dialog.view) dialog.view->Destroy();
    // The dialog is gone with its lines, bar and stop request; the next outermost scope
    // starts from nothing, and nobody reads a dead dialog's state in the meantime.
    state = WaitDialogState{};
  }
}

}  // namespace

void HideWaitDialog() { EndLastLine(false); }

void FailWaitDialog() { EndLastLine(true); }

bool PumpWaitMessages() {
  std::function<bool()> pump;
  {
    Dialog& dialog = TheDialog();
    std::lock_guard<std::recursive_mutex> guard(dialog.lock);
    pump = dialog.pump;
  }
  // Outside the lock: dispatched work may show or hide scopes itself.
  return pump ? pump() : false;
}

bool IsWaitCancelled() {
  const bool quit = PumpWaitMessages();
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  return quit || (dialog.state.nesting > 0 && dialog.state.stopRequested);
}

void SetWaitStopRequest(bool requested) {
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  dialog.state.stopRequested = requested;
}

WaitDialogState GetWaitDialogState() {
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  return dialog.state;
}

CWaitScope::~CWaitScope() {
  if (m_shown) Hide();
}

bool CWaitScope::Show(const std::string& text, void* parent, int range, int mode, bool onlyIfNoneShown) {
  Dialog& dialog = TheDialog();
  // One lock across the test and the show, so two threads cannot both find no dialog.
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  if (onlyIfNoneShown && dialog.state.nesting > 0) return false;
  if (m_shown) Hide();
  m_level = ShowWaitDialog(text, parent, range, mode);
  m_shown = true;
  return true;
}

bool CWaitScope::ShowResource(uint32_t stringId, void* parent, int range, int mode, bool onlyIfNoneShown) {
  return Show(Platform::LoadResourceString(stringId), parent, range, mode, onlyIfNoneShown);
}

void CWaitScope::StepProgress(int n) {
  Dialog& dialog = TheDialog();
  std::lock_guard<std::recursive_mutex> guard(dialog.lock);
  WaitDialogState& state = dialog.state;
  if (!m_shown || state.nesting == 0 || !LevelOwnsBar(state, m_level)) return;
  state.position += n;
  if (state.range > 0) state.position = std::clamp(state.position, 0, state.range);
  if (dialog.view) dialog.view->StepProgress(n);
}

void CWaitScope::Hide() {
  if (!m_shown) return;
  HideWaitDialog();
  m_shown = false;
  m_level = -1;
}

void CWaitScope::Fail() {
  if (!m_shown) return;
  FailWaitDialog();
  m_shown = false;
  m_level = -1;
}
