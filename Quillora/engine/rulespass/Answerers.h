// Who answers one downloaded message in the rules step, at the point where it is answered:
// the one place that decides it, whatever way the message came into the folder.
//
//   an autoresponder of the folder's group (served now)     it
//   ------------------------------------------------------  ------------------------------
//   not named by the message's answer-by line               never answers it (it joined
//                                                           later, or never read that
//                                                           mailbox)
//   named (or, for an older version's download that names   answers it, unless its record
//     nobody, any)                                          says it answered it before
//                                                           (any folder, any server name,
//                                                           a copy handed on, a download
//                                                           again): then it never does
//   named, but whether it answered it cannot be told (its   does not answer it now: a copy
//     record cannot be read, or a commit of an earlier      naming it goes back to the
//     step that may hold this very message is unfinished)   inbox with the others' commit,
//                                                           for the next step
//
//   an owner the group does not serve                       the message
//   ------------------------------------------------------  ------------------------------
//   reads another folder now                                a copy naming it goes back to
//                                                           the inbox with the commit; the
//                                                           next look carries it there
//   reads this folder but is not served (disabled, out of   misses it when others answer
//     its hours, incomplete)                                it, as always; when nobody
//                                                           answers it, it waits
//   no longer exists                                        dropped
//
// When nobody answers it now: it waits as it is while an owner that exists has not answered
// it; it leaves when every owner that exists answered it before, or none exists (said in
// the log).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// What an autoresponder's record tells of the message.
enum class AnsweredState { NotAnswered, Answered, Unknown };

struct AnswererFacts {
  // The message's answer-by line; nullopt for an older version's download without one.
  std::optional<std::vector<std::string>> owners;
  // The group's entries served now, in order: their rows and GUIDs.
  struct Served {
    int row;
    std::string guid;
  };
  std::vector<Served> served;
  // The GUIDs of every autoresponder that reads the folder, served or not.
  std::vector<std::string> readers;
  std::function<bool(const std::string& guid)> exists;
  std::function<AnsweredState(const std::string& guid)> answered;
};

struct Answerers {
  std::vector<int> rows;                     // the entries that answer it now
  std::vector<std::string> handBack;         // owners whose copy goes back to the inbox
  std::vector<std::string> answeredBefore;   // GUIDs that answered it before
  std::vector<std::string> unknown;          // GUIDs whose record could not tell
  bool waits = false;    // nobody answers it now, and it stays as it is
  bool unowned = false;  // it leaves: no owner exists
};

Answerers DecideAnswerers(const AnswererFacts& facts);
