// A hand-on of an inbox folder (InboxFolderFollow.h) as one decision that a kill cannot
// split.
//
// Its copies are made in the folder's ".Following" first. Then the plan
// (".Following/plan": each file with the folder it goes to, and the files that leave)
// arrives in one rename: that decides the hand-on. Then each file moves to its folder in
// one rename, the files that leave go, and the plan goes. A plan found at the next look
// is finished first, giving only what is still there; a ".Following" without a plan is
// dropped, and the hand-on is decided anew. So nobody is given a message twice, and a
// message never leaves before every copy of it has arrived.
//
// A plan of an older version may also merge one folder's known UIDs into another's and
// replace the folder's record; both are still carried out.
#pragma once

#include <string>
#include <vector>

class CHandOnPlan {
 public:
  explicit CHandOnPlan(std::string folder);
  // Drops the copies of a plan that was never decided.
  ~CHandOnPlan();
  CHandOnPlan(const CHandOnPlan&) = delete;
  CHandOnPlan& operator=(const CHandOnPlan&) = delete;

  // A copy of the file in ".Following", for the caller to change before it is given; its
  // path. Failures raise CException.
  std::string Copy(const std::string& file);
  // The file (a copy, or one of the folder's own) goes to the folder's batches.
  void Give(const std::string& file, const std::string& toFolder);
  // The folder's own file goes once everything is given.
  void Leave(const std::string& file);
  bool Empty() const { return m_gives.empty() && m_leaving.empty(); }

  // Writes the plan, which decides the hand-on, then carries it out. Failures raise
  // CException: before the plan arrives nothing is given; after, the next look finishes it.
  void DecideAndCarryOut();

 private:
  struct Move {
    std::string from;
    std::string to;
  };
  friend std::vector<std::string> FinishInterruptedHandOn(const std::string& folder);
  // Everything after the decision: a second run does only what the first left.
  void CarryOut();

  std::string m_folder;
  std::vector<Move> m_gives;
  std::vector<std::string> m_leaving;
  // Of an older version's plan only.
  std::vector<Move> m_merges;
  std::string m_record;
  bool m_decided = false;
};

// Finishes a hand-on of the folder that was decided but not carried out to the end (a
// kill, a failure), or drops the copies of one that was not decided. Answers the folders
// it gave to, other than this one: they must be looked at again, for what they were given
// may belong elsewhere now. Failures raise CException.
std::vector<std::string> FinishInterruptedHandOn(const std::string& folder);
