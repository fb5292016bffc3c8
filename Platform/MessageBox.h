// Message boxes, with the Windows style and answer numbers the program is written with.
//
// The windowed program installs a real box with SetMessageBoxHandler. Until then (and in
// every headless program and test) a box is not shown: its text goes to a replaceable
// log sink and the answer is the preset answer when one is set, else the box's default
// button (the first one unless MB_DEFBUTTON2/3 picks another).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace Platform {

// Button sets (low four bits of the style).
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x2;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_RETRYCANCEL = 0x5;
// Icons.
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONSTOP = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
// Default button.
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
// The box stays above every other window, not only above its owner.
inline constexpr uint32_t MB_TOPMOST = 0x40000;

// Answers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

struct MessageBoxRequest {
  std::string text;
  std::string caption;  // "" = the program's name
  uint32_t style = MB_OK;
};

// Shows a box (or, headless, logs it) and returns the answer.
int ShowMessageBox(const std::string& text, uint32_t style = MB_OK, const std::string& caption = {});

// The real box; an empty function goes back to the headless behaviour.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

// Where headless boxes are logged; an empty function restores the default (standard error).
using MessageBoxLogSink = std::function<void(const MessageBoxRequest&)>;
void SetMessageBoxLogSink(MessageBoxLogSink sink);

// The answer of headless boxes; 0 = each box's default button.
void SetHeadlessMessageBoxAnswer(int answer);

// The default button's answer for a style (what headless boxes answer without a preset).
int DefaultMessageBoxAnswer(uint32_t style);

}  // namespace Platform
