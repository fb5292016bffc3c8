// Message-box hook: the installed real box, or headless logging with a preset answer.
#include "Platform/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <iterator>
#include <mutex>

namespace Platform {
namespace {

struct Hooks {
  std::mutex lock;
  MessageBoxHandler handler;
  MessageBoxLogSink sink;
};

Hooks& TheHooks() {
  static Hooks* hooks = new Hooks;  // never destroyed: boxes may be shown at exit
  return *hooks;
}

std::atomic<int> g_headlessAnswer{0};

void LogToStandardError(const MessageBoxRequest& request) {
  std::fprintf(stderr, "[message box %#x] %s\n", static_cast<unsigned>(request.style),
               request.text.c_str());
}

}  // namespace

int DefaultMessageBoxAnswer(uint32_t style) {
  static constexpr int kButtons[][3] = {
      {IDOK, IDOK, IDOK},               // MB_OK
      {IDOK, IDCANCEL, IDCANCEL},       // MB_OKCANCEL
      {IDABORT, IDRETRY, IDIGNORE},     // MB_ABORTRETRYIGNORE
      {IDYES, IDNO, IDCANCEL},          // MB_YESNOCANCEL
      {IDYES, IDNO, IDNO},              // MB_YESNO
      {IDRETRY, IDCANCEL, IDCANCEL},    // MB_RETRYCANCEL
  };
  const uint32_t set = style & 0xFu;
  const uint32_t button = (style >> 8) & 0xFu;
  if (set >= std::size(kButtons)) return IDOK;
  return kButtons[set][button > 2 ? 0 : button];
}

int ShowMessageBox(const std::string& text, uint32_t style, const std::string& caption) {
  MessageBoxRequest request{text, caption, style};
  MessageBoxHandler handler;
  MessageBoxLogSink sink;
  {
    Hooks& hooks = TheHooks();
    std::lock_guard<std::mutex> guard(hooks.lock);
    handler = hooks.handler;
    sink = hooks.sink;
  }
  // The hooks are called outside the lock: a real box runs a modal loop, and a sink
  // may itself log.
  if (handler) return handler(request);
  if (sink) {
    sink(request);
  } else {
    LogToStandardError(request);
  }
  const int preset = g_headlessAnswer.load();
  return preset != 0 ? preset : DefaultMessageBoxAnswer(style);
}

void SetMessageBoxHandler(MessageBoxHandler handler) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  hooks.handler = std::move(handler);
}

void SetMessageBoxLogSink(MessageBoxLogSink sink) {
  Hooks& hooks = TheHooks();
  std::lock_guard<std::mutex> guard(hooks.lock);
  hooks.sink = std::move(sink);
}

void SetHeadlessMessageBoxAnswer(int answer) { g_headlessAnswer.store(answer); }

}  // namespace Platform
