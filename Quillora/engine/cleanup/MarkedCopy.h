// Whether a trashed copy marked as from another mailbox (DownloadPrefix.h) is a message of
// the maildrop being cleaned, so that the clean-up may delete it there.
//
// A copy that came to this folder from a folder of another server name carries the mark
// whether or not the two names lead to one mailbox: that cannot be told from the names.
// The proof is made here, on the connection. A mark naming another login than the
// account's (ASCII case ignored) is another mailbox outright. Otherwise the message that
// the maildrop lists under the same UID must have the copy's header block: the same
// fields with the same values in the same order, folding and line ends aside. The copy's
// block is read after the program's own lines at its top (the answer-by line of
// AnswerBy.h and the two download lines), which the server's message never had. Anything
// less than that proof deletes nothing: a mailbox's UIDs may be another's too.
#pragma once

#include <string>

#include "Quillora/engine/receive/DownloadPrefix.h"

struct CAccountInfo;

namespace Engine {
class CPopMessageReceiver;
}

// Whether the mark names the login of another mailbox than the account's. An older mark,
// which names no login, does not: its copy still has its header block compared.
bool MarkNamesAnotherLogin(const OtherMailboxMark& mark, const CAccountInfo& account);

enum class CopyMatch {
  Same,       // the server's message of that number is the copy's message
  Different,  // another message under the same UID
  Unknown,    // the copy's or the server's header block could not be had (last-error text)
};

// Compares the copy's header block with that of the server's message of that number
// (TOP n 0, or the head of RETR where TOP is refused).
CopyMatch CompareWithServerMessage(const std::string& copyPath, int number, Engine::CPopMessageReceiver& connection);
