// Whether a message that the engine handled stays on the POP3 server.
//
// The two server-copy settings of an autoresponder live in its built-in rules, not in a
// settings file: "leave copies" is the removal flag (column 7) of "Remove Messages From
// Server" being off, "remove when matched" is the removal flag of the other rules. The
// rule loop and bounce handling read them back here and remove a handled message from the
// server when leave copies is off or remove when matched is on.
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
