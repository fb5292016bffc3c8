// The autoresponders that still owe their answer to a downloaded message that a hand-on
// gave to another inbox folder (InboxFolderFollow.h).
//
// A downloaded message is answered by every autoresponder that reads its inbox folder when
// the rules step takes it. A copy that a hand-on gives to another folder is owed only by
// some of the autoresponders there: those that read the mailbox when the message came,
// less those that have answered it already. The hand-on writes them into the copy as one
// line, "X-Vek-Answer-By: {GUID}, {GUID}", in front of the UID line that the download
// writes first (DownloadPrefix.h). Nothing that a sender writes can stand there, before
// the first line of the message as received: the same field anywhere else is the
// message's own and means nothing to the program. The rules step answers such a copy with
// those of its autoresponders alone, and the next hand-on gives it only to them. A message
// without the line (every message as it was downloaded, and every one an older version
// stored) is answered by all the autoresponders of its folder, as it always was.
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

// Whether the list holds the GUID, in any letter case.
bool NamesGuid(const std::vector<std::string>& guids, const std::string& guid);

// Gives the message file an answer-by line naming the GUIDs, in place of the one it has;
// with no GUIDs, the line it has goes. The file is replaced in one rename. False with the
// last-error text when it cannot be read or written.
bool WriteAnswerBy(const std::string& path, const std::vector<std::string>& guids);
