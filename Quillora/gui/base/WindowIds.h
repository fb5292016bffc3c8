// Window ids: the control and command numbers the program's windows are written with.
//
// Controls keep their numbers as window ids (all below the toolkit's reserved range), so
// a window finds its controls by the same number everywhere. The standard commands and
// dialog buttons are the toolkit's own ids, which give them their stock labels, Enter and
// Esc handling and mnemonics; StandardWindowId maps a number to the id a window uses.
// A window id must lie below 32767: the program's own command numbers from 32768 on
// name menu and tool-bar commands only, never a window. A menu item's id must lie below
// 32767 too: such a command appears in a menu under MenuItemId(command).
#pragma once

#include <wx/defs.h>

// Dialog buttons and standard commands by their program numbers.
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;
inline constexpr int IDC_ABORT = 3;
inline constexpr int IDC_RETRY = 4;
inline constexpr int IDC_IGNORE = 5;
inline constexpr int IDC_YES = 6;
inline constexpr int IDC_NO = 7;
inline constexpr int IDC_HELP_BUTTON = 9;
inline constexpr int ID_APPLY_NOW = 12321;
inline constexpr int ID_WIZBACK = 12323;
inline constexpr int ID_WIZNEXT = 12324;
inline constexpr int ID_WIZFINISH = 12325;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP = 57670;

// Wait dialog (template 160).
inline constexpr int IDD_WAIT = 160;
inline constexpr int IDC_WAIT_STOP = 1010;
inline constexpr int IDC_WAIT_DETAILS = 1011;
inline constexpr int IDC_WAIT_ACTIONS = 1057;
inline constexpr int IDC_WAIT_SEPARATOR = 1095;
inline constexpr int IDC_WAIT_PROGRESS = 1132;
inline constexpr int IDC_WAIT_PROGRESS_TEXT = 1133;

// The id of a command's menu item: a command numbered from 32768 on is moved 16384 down
// (into a range no window or command number uses); any other number is its own id.
constexpr int MenuItemId(int command) { return command >= 32768 ? command - 16384 : command; }

// The toolkit's id for a standard number; any other number is its own id. The wizard's
// Finish has no stock id and keeps ID_WIZFINISH.
constexpr int StandardWindowId(int id) {
  switch (id) {
    case IDC_OK: return wxID_OK;
    case IDC_CANCEL: return wxID_CANCEL;
    case IDC_ABORT: return wxID_ABORT;
    case IDC_RETRY: return wxID_RETRY;
    case IDC_IGNORE: return wxID_IGNORE;
    case IDC_YES: return wxID_YES;
    case IDC_NO: return wxID_NO;
    case IDC_HELP_BUTTON:
    case ID_HELP: return wxID_HELP;
    case ID_APPLY_NOW: return wxID_APPLY;
    case ID_WIZBACK: return wxID_BACKWARD;
    case ID_WIZNEXT: return wxID_FORWARD;
    case ID_APP_ABOUT: return wxID_ABOUT;
    case ID_APP_EXIT: return wxID_EXIT;
    default: return id;
  }
}
