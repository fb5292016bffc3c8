// The two header lines put in front of every downloaded message: its UID as the server
// reported it and its number in the maildrop at download time. The download writes them
// at the top of the stored file, behind the line that names the autoresponders owing the
// message their answer (AnswerBy.h), and that is where they are read first: a message
// that brings such headers of its own further down cannot steer the clean-up to another
// message then. A file whose first line is not the UID line (a copy that was
// written from a changed message, whose header block begins otherwise) is read as a header
// block, and its first UID field, wherever it stands, names the message.
#pragma once

#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kDownloadUidHeader = "X-Vek-Msg-ID";
inline constexpr const char* kDownloadNumberHeader = "X-Vek-Pop3MessageNumber";

// "X-Vek-Msg-ID: <uid>\nX-Vek-Pop3MessageNumber: <number>\n" (written as text, so each
// line feed becomes CR LF in the file).
std::string FormatDownloadPrefix(const std::string& uid, int number);

// A message that waits in an inbox folder and moves to the folder of other server or login
// names (its autoresponder reads elsewhere now) names, by its UID, a message of the first
// mailbox, which may or may not be the one read there. Its UID line is then marked: the
// UID gets this text in front (a UID with a space in it is one that no POP3 server gives),
// and behind it the mark names the mailbox the message was downloaded from, as its
// folder's account had it: "<mark><uid> server <server> login <login>". The number becomes
// 0. The clean-up deletes the message of a marked UID only where it proves it to be that
// very message (CleanUpPass.h). An older mark names no mailbox.
inline constexpr const char* kOtherMailboxMark = "(from another mailbox) ";

// Rewrites the file's UID line (behind its answer-by line, if any; or puts one in front
// when the file has none) with the mark, naming the server and login of the mailbox it
// was downloaded from; a file marked already stays as it is (it names the first mailbox
// still). The new text replaces the file
// in one rename. False with the last-error text when the file cannot be read or written.
bool MarkFromAnotherMailbox(const std::string& path, const std::string& server, const std::string& login);
// Takes the mark off again, for a copy that comes back to a folder of the very names its
// mark gives, whose clean-up then finds it on the server by its UID; the number stays 0. A
// file without the mark stays as it is. False as above.
bool UnmarkFromAnotherMailbox(const std::string& path);

// What a marked UID tells.
struct OtherMailboxMark {
  std::string uid;     // without the mark
  std::string server;  // of the mailbox it came from; both "" for an older mark
  std::string login;
};
// nullopt when the UID carries no mark.
std::optional<OtherMailboxMark> ReadOtherMailboxMark(const std::string& uid);
// The UID without the mark; "" when it carries none.
std::string UidBeforeMark(const std::string& uid);

// The UID and number of a message text (line ends CR LF or LF): from its UID and number
// lines when they stand at its top (behind an answer-by line, if any), else from the first
// UID field and the first number field of its header block. False when neither gives a UID (a UID is never empty and never holds
// a line break). The number is 0 when there is no number line or field, or it holds no
// plain decimal number in int range.
bool ParseDownloadPrefix(std::string_view text, std::string& uid, int& number);
// The same from a file, of whose header block at most kMaxHeaderBlockBytes are read: uid ""
// and number 0 when it names no UID. False only when the file cannot be read (the
// last-error text is then set).
bool ReadDownloadPrefix(const std::string& path, std::string& uid, int& number);
