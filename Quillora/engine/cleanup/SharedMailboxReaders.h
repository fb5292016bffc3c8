// The other accounts that read the mailbox of an account being cleaned up, and the rule
// that keeps an answered message on the server for them until they have downloaded it.
//
// Several incoming accounts may read one mailbox: autoresponders with inbox folders of
// their own, or names of one server ("localhost" and "127.0.0.1", a provider's several
// names). When one of them deletes a message that another has not downloaded yet (its
// server name did not resolve for a while, say), the other never answers it, and nothing
// would say so. So before the clean-up of account X deletes the message of UID u, each
// other account Y that may read X's mailbox must know u (u in Y's "UIDL.DAT"). Y counts
// when it has an inbox folder other than X's (on or off now: one turned off, or out of its
// hours, reads the mailbox all the same), has X's login (ASCII case ignored), and either
// has not taken everything its server listed since X answered the message (the trashed
// copy's time: its name may not resolve, its password may be wrong, its own files may
// fail, its maildrop may be too large for one listing, and nothing tells whether it reads
// this maildrop), or has X's server name (ASCII case ignored), or knows a UID that X's
// server lists now: two names cannot be told to lead to one mailbox, but a UID the listing
// holds proves it. A Y that took everything its server listed since, and not u, reads
// another maildrop unless one of those proves otherwise. (Of a maildrop too large for one
// listing, the listing holds the trashed messages alone, and only those can prove it.)
//
// A Y that does not know u keeps the message on the server while Y reached its server (got
// its listing, however much it then took) within kUnreachedReaderBound (ServerReach.h; one
// that never did counts from when its folder was first seen).
// Past that, Y counts no more for the deletion: the message goes, and a WARNING names Y
// and the messages it will never see. A Y whose own files cannot be read (its store of
// known UIDs, its list of owed messages, or, for a folder no account reads, its record)
// is waited for past that bound too: what it has downloaded cannot be told, and it is not
// away but failing, which its own pass reports at every pass. Each clean-up of X writes one INFO line for each Y
// that holds messages, with how many, and one WARNING for each Y left out of deletions
// that the server committed.
//
// So does every inbox folder that no account reads now (kept aside, KeptAside.h, or one
// whose mark could not be written) and whose record names an autoresponder that still
// exists but reads no mailbox of that login now (moved to another login for a while, or a
// mistyped one): it is waited for as an account whose server is not reached, from the
// last time its folder was. And so does such a folder whose record cannot be read: who
// read it last cannot be told, so it counts as a reader of the login its name gives (in
// the name's form: lower case, hyphens for what a file name cannot hold) that has
// downloaded only what its store knows, named as the autoresponders of that folder. A
// folder whose record no longer names them (they read another mailbox now, AbsentReaders.h)
// but whose list of owed messages still owes them something holds only those messages.
//
// The account being cleaned up counts as a reader of its own mailbox too: a copy in its
// trash may have come from elsewhere (an adopted folder, KeptAside.h; a copy sent home,
// MarkedCopiesHome.h) before its own download took the message. And no reader counts a
// UID that its folder still owes some of its autoresponders (OwedUids.h) as downloaded.
//
// Each other account's store is read once per clean-up step, and only when a deletion
// asks about it; an account that no other account of its login may share pays a look-up
// in a map.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct CAccountInfo;

// How long an account that reads a shared mailbox may stay away from its server before
// its messages stop waiting for it.
inline constexpr std::chrono::hours kUnreachedReaderBound{72};

// The accounts of one clean-up step as readers of one another's mailboxes. Made once per
// step; what it reads of an account (its known UIDs, when it last reached its server) is
// read when first needed and kept for the step.
class CSharedMailboxReaders {
 public:
  explicit CSharedMailboxReaders(const std::vector<CAccountInfo>& accounts);
  ~CSharedMailboxReaders();
  CSharedMailboxReaders(const CSharedMailboxReaders&) = delete;
  CSharedMailboxReaders& operator=(const CSharedMailboxReaders&) = delete;

 private:
  friend class CDeletionGate;
  struct Reader;

  // The folders that no account reads whose records name autoresponders that exist but
  // read no mailbox of that login now (they left it for a while: another login, a mistyped
  // one), or whose records cannot be read: what came for them there waits for their
  // return as for any reader away.
  void AddFoldersOfAbsentReaders(const std::vector<CAccountInfo>& accounts, const std::string& root);

  // The active accounts with an inbox folder, and their indexes by login (LoginKey).
  std::vector<std::unique_ptr<Reader>> m_readers;
  std::unordered_map<std::string, std::vector<size_t>> m_byLogin;
};

// The rule for the clean-up of one account: asked before each deletion, it writes its
// lines once the session is over.
class CDeletionGate {
 public:
  CDeletionGate(const CAccountInfo& account, CSharedMailboxReaders& readers);
  ~CDeletionGate();

  // Whether the message of that UID (as listed) may be deleted now. listing: the account's
  // UID listing of this session (by number, 1 to count); copyPath: the trashed copy, whose
  // subject a WARNING may name. A reader whose store cannot be read knows no UID.
  bool MayDelete(const std::string& uid, const std::string& copyPath, const std::map<int, std::string>& listing,
                 int count);
  // The INFO line of each reader that held messages, and the WARNING of each reader left
  // out of a deletion whose UID `deleted` holds (the deletions the server committed).
  void Report(const std::unordered_set<std::string>& deleted) const;

 private:
  // Whether the reader's server name, or a UID it knows that the listing holds, proves that
  // it reads this maildrop (see above); found when first asked.
  bool ReadsThisMaildrop(size_t index, const std::map<int, std::string>& listing, int count);

  const CAccountInfo& m_account;
  CSharedMailboxReaders& m_all;
  std::vector<size_t> m_sameLogin;
  std::map<size_t, bool> m_proven;
  std::vector<std::string> m_listed;  // the listing's UIDs in stored form, when first needed
  // By reader: the UIDs of the messages that wait for it.
  std::map<size_t, std::set<std::string>> m_held;
  // By reader left out: the UIDs deleted without it, with their subjects.
  std::map<size_t, std::vector<std::pair<std::string, std::string>>> m_leftOut;
};
