// Whether a message that the engine handled stays on the POP3 server.
//
// An autoresponder keeps no separate entry for its two server-copy settings; they are
// encoded in its built-in rules. "Leave copies" means column 7 (the removal flag) is clear
// in "Remove Messages From Server"; "remove when matched" is that same flag as set on the
// remaining rules. The rule loop and the bounce handling read the pair through this unit,
// and delete a handled message on the server if leave copies is clear or if remove when
// matched is set.
#pragma once

class CMailingList;

// Reads the pair back from the live rules, in table order, under the table mutex; the last
// rule of each kind decides. Without a "Remove Messages From Server" rule leave copies
// stays on, without any other rule remove when matched stays off. Runs no repair and
// always answers true; a table error passes on as CVekException.
bool GetServerCopySettings(CMailingList& list, bool& leaveCopies, bool& removeWhenMatched);

// Writes the pair into the rules, as the mail-server settings ask of every autoresponder:
// under the table mutex marks every open table changed, repairs the set (false when that
// fails) and sets the removal flag of every live rule: "Remove Messages From Server"
// removes when copies are not left, every other rule removes when copies are not left or
// when remove when matched is on. The settings file is the caller's to keep.
bool ApplyServerCopySettingsToRules(bool leaveCopies, bool removeWhenMatched, CMailingList& list);
