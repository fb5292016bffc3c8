// The message editor's command and control numbers.
//
// Controls keep their numbers as window ids; commands of the tool bars (from 32768 on, and
// the three small style numbers) are tool ids only.
#pragma once

// Top tool bar.
inline constexpr int ID_EDITOR_FINISH = 32844;
// The numbers do not follow the order of the tools, so code must compare single values and not
// ranges.
inline constexpr int ID_EDITOR_CLEAR = 32871;
inline constexpr int ID_EDITOR_OPEN = 32846;
inline constexpr int ID_EDITOR_SAVE_AS = 32847;
inline constexpr int ID_EDITOR_ATTACHMENTS = 32852;
inline constexpr int ID_EDITOR_PROPERTIES = 32780;
inline constexpr int ID_EDITOR_TEST = 32883;
// The tool has a number apart from IDC_EDITOR_FIELD_BUTTON, which is a control.
inline constexpr int ID_EDITOR_DATA_FIELD = 32867;

// Body tool bar.
inline constexpr int ID_FORMAT_CUT = 32849;
inline constexpr int ID_FORMAT_COPY = 32850;
inline constexpr int ID_FORMAT_PASTE = 32851;
inline constexpr int ID_FORMAT_COLOUR = 32854;
// The numbers from here to ID_FORMAT_LINE each have a row in the command table of
// FormattingCommands.cpp; a new one needs a row there before FindBrowserCommand can find it. 116
// to 118 fall among the control numbers below (112, 113 and 120 to 124), so a new control must not
// take them.
inline constexpr int ID_FORMAT_BOLD = 116;
inline constexpr int ID_FORMAT_ITALIC = 117;
inline constexpr int ID_FORMAT_UNDERLINE = 118;
inline constexpr int ID_FORMAT_ALIGN_LEFT = 32869;
inline constexpr int ID_FORMAT_CENTER = 32859;
inline constexpr int ID_FORMAT_ALIGN_RIGHT = 32860;
inline constexpr int ID_FORMAT_BULLETS = 32861;
inline constexpr int ID_FORMAT_NUMBERING = 32862;
inline constexpr int ID_FORMAT_OUTDENT = 32863;
inline constexpr int ID_FORMAT_INDENT = 32864;
inline constexpr int ID_FORMAT_LINE = 32865;
// This number and the next two have no row in the command table, so FindBrowserCommand gives null
// for them, as it does for cut, copy, paste and colour.
inline constexpr int ID_FORMAT_LINK = 32870;
inline constexpr int ID_FORMAT_PICTURE = 32872;
inline constexpr int ID_FORMAT_TABLE = 32887;

// Controls.
inline constexpr int IDC_EDITOR_TOP_BAR = 123;
inline constexpr int IDC_EDITOR_BODY_BAR = 124;
// The HTML and the plain text body have separate ids, so each can be addressed on its own.
inline constexpr int IDC_EDITOR_HTML_BODY = 112;
inline constexpr int IDC_EDITOR_TEXT_BODY = 122;
inline constexpr int IDC_EDITOR_FORMAT_LIST = 121;
inline constexpr int IDC_EDITOR_FONT_LIST = 113;
inline constexpr int IDC_EDITOR_SIZE_LIST = 120;
inline constexpr int IDC_EDITOR_FROM = 1017;
inline constexpr int IDC_EDITOR_TO_BUTTON = 1030;
inline constexpr int IDC_EDITOR_FIELD_BUTTON = 1034;
inline constexpr int IDC_EDITOR_TO = 1014;
inline constexpr int IDC_EDITOR_CC = 1015;
inline constexpr int IDC_EDITOR_REPLY_TO = 1018;
inline constexpr int IDC_EDITOR_SUBJECT = 1016;
