// The autoresponders that owe their answer to a downloaded message.
//
// Who owes a message its answer is settled once, when it is downloaded: the autoresponders
// of the account that downloads it, those that read its mailbox at that moment. The
// download writes them into the stored file as one line, "X-Vek-Answer-By: {GUID}, {GUID}",
// in front of the UID line (DownloadPrefix.h). Nothing that a sender writes can stand
// there, before the first line of the message as received: the same field anywhere else is
// the message's own and means nothing to the program. From then on the line, not the
// folder the message lies in, says who answers it: the rules step answers it with those of
// its folder's autoresponders that it names, and the hand-on of inbox folders
// (InboxFolderFollow.h) carries a copy to each of the others, wherever they read mail now,
// each copy naming only those it goes to. An autoresponder that joins the folder later, or
// never read that mailbox, is never named. A message without the line (one an older
// version stored) is answered by all the autoresponders of its folder, as it always was.
//
// GUIDs are compared without regard to letter case, here as everywhere a message names an
// autoresponder.
#pragma once

#include <string>
#include <vector>

class CMimeHeader;

inline constexpr const char* kAnswerByHeader = "X-Vek-Answer-By";

// Whether the header block is that of a downloaded message: its first field is the UID
// line, or the answer-by line with the UID line after it.
bool IsDownloadedHeader(const CMimeHeader& header);

// The GUIDs (lower case) of the header block's answer-by line; false when the block does
// not begin with one followed by the UID line.
bool ReadAnswerBy(const CMimeHeader& header, std::vector<std::string>& guids);

// The answer-by line naming the GUID texts of guids (others are left out), ended by a line
// feed, written as text (CR LF in the file); "" when it would name none.
std::string FormatAnswerByLine(const std::vector<std::string>& guids);

// Whether the list holds the GUID, in any letter case.
bool NamesGuid(const std::vector<std::string>& guids, const std::string& guid);

// Gives the message file an answer-by line naming the GUIDs, in place of the one it has;
// with no GUIDs, the line it has goes. The file is replaced in one rename. False with the
// last-error text when it cannot be read or written.
bool WriteAnswerBy(const std::string& path, const std::vector<std::string>& guids);
