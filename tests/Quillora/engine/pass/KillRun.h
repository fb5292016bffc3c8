// Passes run in a child process that kills itself with SIGKILL right after a chosen
// lasting change of a chosen step (KillChild.cpp), and what the tests read afterwards: the
// relay's messages by recipient, the prospects' states. The test target defines
// PASS_KILL_CHILD, the child's path.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Quillora/engine/rulespass/RulesCommit.h"
#include "Quillora/engine/worker/ServerStatus.h"
#include "Quillora/store/Members.h"
#include "tests/Quillora/engine/pass/PassWorld.h"

extern char** environ;

namespace pass_world {

struct ChildRun {
  bool killed = false;
  int exitCode = -1;
  std::map<int, long> changes;  // lasting changes per step, from a run that was not killed
  // Of those, the first and the last to a file of the extra prefix (0: none).
  std::map<int, std::pair<long, long>> alsoCounted;
};

// alsoCounted: path prefixes (":" between them) of more files whose changes are kill points.
inline ChildRun RunChild(const fs::path& folder, ServerStatus step, long n, const std::string& alsoCounted = {}) {
  const std::string output = (folder / "child.out").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string stepText = std::to_string(static_cast<int>(step)), nText = std::to_string(n);
  const char* args[] = {PASS_KILL_CHILD, stepText.c_str(), nText.c_str(),
                        alsoCounted.empty() ? nullptr : alsoCounted.c_str(), nullptr};
  pid_t child = 0;
  ChildRun run;
  const int spawned =
      posix_spawn(&child, PASS_KILL_CHILD, &actions, nullptr, const_cast<char**>(args), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return run;
  int status = 0;
  ::waitpid(child, &status, 0);
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::istringstream lines(ReadFile(output));
  int code = 0;
  long count = 0, first = 0, last = 0;
  while (lines >> code >> count >> first >> last) {
    run.changes[code] = count;
    run.alsoCounted[code] = {first, last};
  }
  return run;
}

inline std::string HeaderOf(const std::string& message, const std::string& name) {
  const std::regex line("(^|\n)" + name + ": ([^\r\n]*)", std::regex::icase);
  std::smatch found;
  return std::regex_search(message, found, line) ? found[2].str() : std::string();
}

inline std::string SenderOf(int number) { return "sender" + std::to_string(number) + "@example.org"; }

// What reached the relay in the given files of smtp-sink: by recipient, the subjects in
// the files' order, the confirmation by that name.
inline std::map<std::string, std::vector<std::string>> SubjectsByRecipient(const std::vector<fs::path>& dumps) {
  std::map<std::string, std::vector<std::string>> received;
  for (const fs::path& dump : dumps) {
    const std::string message = ReadFile(dump);
    const std::string to = HeaderOf(message, "To");
    const std::string subject = HeaderOf(message, "Subject");
    received[to.substr(to.find('<') + 1, to.find('>') - to.find('<') - 1)].push_back(
        subject.starts_with("Please confirm your subscription") ? "confirmation" : subject);
  }
  return received;
}

// The same for everything that reached it, in the order of smtp-sink's file names.
inline std::map<std::string, std::vector<std::string>> SubjectsByRecipient(PassWorld& world) {
  return SubjectsByRecipient(world.Sink().Dumps());
}

// A sign-up from the sender of the number, on the server.
inline void Subscribe(PassWorld& world, int number) {
  world.Pop().Deliver(std::to_string(number), IncomingMessage(SenderOf(number), "Sign me up", "Please.\n"));
}

// Where, among the rules step's lasting changes for one subscriber, the first and the last
// change to a file of alsoCounted fall ({0, 0} after a failure). The first subscriber makes
// the tables; the second, measured, meets them as every later one will.
inline std::pair<long, long> MeasureOneSubscriber(PassWorld& world, const fs::path& folder, const std::string& alsoCounted) {
  Subscribe(world, 0);
  EXPECT_EQ(RunChild(folder, ServerStatus::Idle, 0).exitCode, 0) << ReadFile(GetEventLogPath());
  Subscribe(world, 1);
  const ChildRun measured = RunChild(folder, ServerStatus::Idle, 0, alsoCounted);
  EXPECT_EQ(measured.exitCode, 0) << ReadFile(GetEventLogPath());
  const auto found = measured.alsoCounted.find(static_cast<int>(ServerStatus::ApplyingRules));
  return found != measured.alsoCounted.end() ? found->second : std::pair<long, long>{0, 0};
}

// Each live prospect's state, "active " or "inactive " once for every row it has.
inline std::map<std::string, std::string> ProspectStates(CMailingList& list) {
  std::map<std::string, std::string> prospects;
  std::unique_ptr<CMembers> members = list.GetMembers();
  for (int row = 0; row < members->GetCount(); ++row) {
    CMember member = members->GetAt(row);
    if (!member.IsDeleted()) prospects[member.GetEmail()] += member.IsInactive() ? "inactive " : "active ";
  }
  return prospects;
}

// Subscribers 0 and 1 served by the confirmed opt-in autoresponder, then the pass over
// subscriber 2's sign-up killed in the rules step right after the addition (the activity
// log's first write for a subscriber comes right after it, before the reply and the change
// of state): the prospect stands active, its addition waiting in its undo record in the
// inbox folder. False, after a failure, when the kill did not leave that.
inline bool KillRightAfterAnAddition(PassWorld& world, CMailingList& list, const fs::path& folder) {
  const std::string memberTable = list.GetMembers()->GetTable().GetFilePath();
  const std::string activity = memberTable.substr(0, memberTable.size() - 3) + "ACL";
  fs::create_directories(folder);
  const long firstActivityWrite = MeasureOneSubscriber(world, folder, activity).first;
  EXPECT_GT(firstActivityWrite, 0);
  if (firstActivityWrite <= 0) return false;
  Subscribe(world, 2);
  EXPECT_TRUE(RunChild(folder, ServerStatus::ApplyingRules, firstActivityWrite, activity).killed);
  EXPECT_EQ(ProspectStates(list)[SenderOf(2)], "active ");
  EXPECT_TRUE(HasProspectUndoRecords(PassWorld::InAccount().AccountFolder));
  return !::testing::Test::HasFailure();
}

}  // namespace pass_world
