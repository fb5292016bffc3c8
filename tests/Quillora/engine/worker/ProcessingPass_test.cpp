// The pass chain with scripted steps: exact status sequences, log lines and LastCompleted
// for the normal pass, no autoresponders, a stop during receive, exceptions in steps and
// each step's error line, a step that notes a failure, a failing clean-up, a database
// changed by another thread (no failure), and the send-only pass.
#include "Quillora/engine/worker/ProcessingPass.h"

#include <stdexcept>
#include <thread>

#include "Platform/PlatformError.h"
#include "Quillora/Shared/Utility/Validation.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "Quillora/engine/worker/ProcessControl.h"
#include "tests/Quillora/engine/worker/EngineFixture.h"

namespace {

using engine_test::EngineTest;
using Calls = std::vector<std::string>;
using CodeList = std::vector<int>;

// The order in which a full pass calls its steps when none of them returns 0.
const Calls kFullChain{"receive", "rules", "followup", "cleanup", "send"};

class PassTest : public EngineTest {};

TEST_F(PassTest, NormalPassRunsEveryStepAndRecordsItsEnd) {
  // An old value, so that finding g_now below proves the pass wrote its end.
  WriteIntSetting(12345, "Service", "LastCompleted");
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished);
  // 1 is posted at the start, before the accounts are read. Then each step posts its code before
  // it runs: 2 receive, 3 rules, 14 follow-up, 5 clean-up, 4 send. The last code is the outcome, 6
  // for finished and 8 for finished with errors.
  EXPECT_EQ(Codes(), (CodeList{1, 2, 3, 14, 5, 4, 6}));
  EXPECT_EQ(script_.Calls(), kFullChain);
  // The test clock stands still during the pass, so the recorded end equals g_now exactly.
  EXPECT_EQ(LastCompleted(), engine_test::g_now);
  EXPECT_EQ(IsProcessingInProgress(), 0);
  for (const char* line : {"Processing started (Brandvik Quillora", "About to start receiving.",
                           "About to start applying the rules.", "About to start following up.",
                           "About to start cleaning-up.", "About to start sending.", "Processing finished."}) {
    EXPECT_EQ(CountInLog(line), 1) << line;
  }
}

TEST_F(PassTest, NoAutorespondersFinishesWithoutPreparing) {
  script_.count = [] { return 0; };
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished);
  // Not even the starting code 1 is posted, yet the pass counts as completed and its end is
  // recorded below.
  EXPECT_EQ(Codes(), (CodeList{6}));
  EXPECT_TRUE(script_.Calls().empty());
  EXPECT_EQ(CountInLog("No lists to process."), 1);
  EXPECT_EQ(LastCompleted(), engine_test::g_now);
}

TEST_F(PassTest, StopDuringReceiveEndsTheChainAndFinishesNormally) {
  // With and without an exception that set the error flag before the stop.
  for (bool throwFirst : {false, true}) {
    SCOPED_TRACE(throwFirst);
    // Both rounds share one fixture, so the stop, the calls and LastCompleted are set back by
    // hand.
    SetServerStopRequested(false);
    script_.calls.clear();
    WriteIntSetting(1, "Service", "LastCompleted");
    script_.receive = [throwFirst] {
      // Raises the stop from inside the step, as if the user had pressed it during a download.
      SetInactive();
      if (throwFirst) throw CVekException("lost the connection");
      return 0;
    };
    // Reached in the throwing round only: an exception does not end the chain, so the rules step
    // starts and is the one that answers the stop with 0.
    script_.applyRules = [] { return IsStopRequested() ? 0 : 1; };
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished);
    // Returning 0 ends the chain after receive (1, 2, 6). Throwing adds the 3 of the rules step.
    // Both end in 6 and not 8, because a stop outweighs the error noted before it.
    EXPECT_EQ(Codes(), throwFirst ? (CodeList{1, 2, 3, 6}) : (CodeList{1, 2, 6}));
    EXPECT_EQ(LastCompleted(), engine_test::g_now);
  }
}

TEST_F(PassTest, AnExceptionInAStepIsLoggedAndTheChainGoesOn) {
  const struct {
    const char* name;
    // The lambdas in the table spell out "-> int" because a body that only throws would be deduced
    // as void, which does not convert to this type.
    std::function<int()> fails;
    const char* level;
    // A part of the expected log line. For the runtime_error it goes on with "ProcessingPass("
    // right after the colon, not with the exception's own "x".
    std::string line;
  } cases[] = {
      {"CVekException", [] () -> int { throw CVekException("server said no"); }, "[FATAL]",
       "An error occurred while downloading the messages: server said no"},
      {"other exception", [] () -> int { throw std::runtime_error("x"); }, "[FATAL]",
       "An error occurred while downloading the messages: ProcessingPass("},
      {"exception without a message", [] () -> int { throw CVekException(""); }, "[FATAL]",
       "An internal error has occurred."},
      // The program's own files failed (a full disk): no fatal error, and said so.
      {"CStorageException",
       [] () -> int { throw CStorageException("Cannot write file \"T.CST.ver\"", Platform::kErrorDiskFull); },
       "[ERROR]",
       "An error occurred while downloading the messages: Cannot write file \"T.CST.ver\" : (0x70) There is not "
       "enough space on the disk. The program could not use its own files: the step's work waits for the next "
       "pass."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh log for each case, otherwise the counts of 1 below would grow from round to round.
    std::filesystem::remove(GetEventLogPath());
    script_.calls.clear();
    WriteIntSetting(777, "Service", "LastCompleted");
    script_.receive = c.fails;
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
    // The steps after the failed one still post their codes; only the last code changes, from 6 to
    // 8.
    EXPECT_EQ(Codes(), (CodeList{1, 2, 3, 14, 5, 4, 8}));
    EXPECT_EQ(script_.Calls(), kFullChain);
    EXPECT_EQ(CountInLog(c.line), 1) << LogText();
    EXPECT_EQ(CountInLog(c.level), 1) << LogText();
    // Together with the check above this rules out a second error line at the other level, for
    // example an [ERROR] line beside the expected [FATAL] one.
    EXPECT_EQ(CountInLog("[FATAL]") + CountInLog("[ERROR]"), 1) << LogText();
    EXPECT_EQ(CountInLog("Processing finished. One or more errors or user abort."), 1);
    // A pass with errors does not record its end, so the schedule still sees the older time.
    EXPECT_EQ(LastCompleted(), 777);
    EXPECT_EQ(IsProcessingInProgress(), 0);
  }
}

// Each step's line says what the step was doing. The rules step's failures that reach
// the pass come from outside any message (a condition table that a full disk keeps from
// being made on an idle pass, say): the step names each message's own failures itself,
// so its line names no message.
TEST_F(PassTest, EachStepsErrorLineSaysWhatTheStepWasDoing) {
  const struct {
    // A pointer to member lets one loop replace a different step in each round.
    std::function<int()> engine_test::Script::*step;
    const char* doing;
  } cases[] = {
      {&engine_test::Script::receive, "downloading the messages"},
      {&engine_test::Script::applyRules, "applying the rules"},
      {&engine_test::Script::followUp, "following up"},
      {&engine_test::Script::send, "sending the messages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.doing);
    std::filesystem::remove(GetEventLogPath());
    script_.*c.step = [] () -> int {
      throw CStorageException("Cannot write file \"R.CST.ver\"", Platform::kErrorDiskFull);
    };
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
    EXPECT_EQ(CountInLog(std::string("[ERROR]       An error occurred while ") + c.doing +
                         ": Cannot write file \"R.CST.ver\" : (0x70) There is not enough space on the disk."),
              1)
        << LogText();
    // The steps' own wording has "messages:", which does not contain "message:", so a match could
    // come only from a line that names a single message.
    EXPECT_EQ(CountInLog("message:"), 0) << LogText();
    // Puts the step back, so that the next round's errors come from its own step and not from this
    // one.
    script_.*c.step = [] { return 1; };
  }
}

TEST_F(PassTest, AStepThatNotesAFailureFinishesThePassWithErrorsWithoutAFatalLine) {
  WriteIntSetting(777, "Service", "LastCompleted");
  // The step returns 1, so the chain goes on as after a success; the note alone turns the outcome
  // into FinishedWithErrors.
  script_.receive = [] {
    NotePassStepFailed();
    return 1;
  };
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
  EXPECT_EQ(Codes(), (CodeList{1, 2, 3, 14, 5, 4, 8}));
  EXPECT_EQ(script_.Calls(), kFullChain);
  EXPECT_EQ(CountInLog("[FATAL]"), 0);
  EXPECT_EQ(LastCompleted(), 777);
  // Noted for that pass only.
  script_.receive = [] { return 1; };
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished);
}

TEST_F(PassTest, ALongErrorTextIsCutNotReplaced) {
  // 3005 characters, far more than the log line keeps of an error text.
  const std::string longText = "begin" + std::string(3000, 'x');
  script_.send = [&]() -> int { throw CVekException(longText); };
  RunProcessingPass(false);
  const std::string log = LogText();
  // 5 characters of "begin" and 1018 of 'x' make the 1023 characters that are kept.
  EXPECT_NE(log.find("An error occurred while sending the messages: begin" + std::string(1018, 'x')),
            std::string::npos);
  // One 'x' more must not be found, which fixes the cut at exactly that length.
  EXPECT_EQ(log.find(std::string(1019, 'x')), std::string::npos);
  // "internal error" is the text for an exception without a message; a text that is too long must
  // not end up there.
  EXPECT_EQ(log.find("internal error"), std::string::npos);
}

TEST_F(PassTest, AFailingCleanUpEndsTheChainBeforeSendingWithoutALogLine) {
  // Returning 0 without noting a failure ends the chain but is no error: the outcome stays
  // Finished, and send is neither announced with 4 nor called.
  script_.cleanUp = [] { return 0; };
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished);
  EXPECT_EQ(Codes(), (CodeList{1, 2, 3, 14, 5, 6}));
  EXPECT_EQ(script_.Calls(), (Calls{"receive", "rules", "followup", "cleanup"}));
  EXPECT_EQ(CountInLog("[FATAL]"), 0);
}

// Stands for a table held in memory that InvalidateAll marks as out of date. It counts its
// reloads, so the test can tell when a pass revalidates.
class CachedTable : public IValidation {
 public:
  CachedTable() { RegisterValidation(this); }
  // The registration was made with this object's address, so it has to be taken back before the
  // object goes.
  ~CachedTable() override { UnregisterValidation(this); }
  void Reload() override { ++reloads; }
  int reloads = 0;
};

// A user's edit is not an error: the step logs the change and the pass finishes as usual.
TEST_F(PassTest, ADatabaseChangedByAnotherThreadEndsTheStepAndThePassFinishesAsUsual) {
  RegisterWorkerThread();  // this thread plays the worker
  CachedTable table;
  for (const char* step : {"rules", "followup"}) {
    SCOPED_TRACE(step);
    std::filesystem::remove(GetEventLogPath());
    WriteIntSetting(55, "Service", "LastCompleted");
    // The change is made on another thread, since this one plays the worker. The join makes sure
    // that the change is in place before the exception reaches the pass, which then takes it for a
    // user's edit and not for a failure.
    auto changedMeanwhile = []() -> int {
      std::thread([] { InvalidateAll(); }).join();
      throw CVekException("The database has been modified by another application.");
    };
    const std::function<int()> fine = [] { return 1; };
    const bool inRules = std::string(step) == "rules";
    // One of the two steps throws in each round while the other succeeds, so the log line below
    // can come from that step alone.
    script_.applyRules = inRules ? std::function<int()>(changedMeanwhile) : fine;
    script_.followUp = inRules ? fine : std::function<int()>(changedMeanwhile);
    EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished);
    EXPECT_EQ(Codes(), (CodeList{1, 2, 3, 14, 5, 4, 6}));
    // The two steps word the change differently, both at the [INFO] level.
    EXPECT_EQ(CountInLog(std::string(step) == "rules" ? "[INFO]        The database has been changed."
                                                      : "[INFO]        Database changed while following up."),
              1)
        << LogText();
    EXPECT_EQ(CountInLog("[FATAL]"), 0);
    EXPECT_EQ(CountInLog("One or more errors"), 0) << LogText();
    EXPECT_EQ(LastCompleted(), engine_test::g_now);
    // The pass that met the change does not reload the table; that is left to the start of the
    // next one.
    EXPECT_TRUE(table.IsInvalid());
  }
  // A failure the step noted before the change still fails the pass.
  script_.followUp = [] { return 1; };
  // The failure is noted before the change, so treating the exception as an edit must not wipe out
  // the note.
  script_.applyRules = []() -> int {
    NotePassStepFailed();
    std::thread([] { InvalidateAll(); }).join();
    throw CVekException("The database has been modified by another application.");
  };
  WriteIntSetting(55, "Service", "LastCompleted");
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::FinishedWithErrors);
  EXPECT_EQ(LastCompleted(), 55);
  Codes();
  // The next pass revalidates first.
  script_.applyRules = [] { return 1; };
  EXPECT_EQ(RunProcessingPass(false), PassOutcome::Finished);
  EXPECT_FALSE(table.IsInvalid());
  // The first pass finds the table valid and then invalidates it. The second and third each reload
  // it at their start and invalidate it again, and the fourth reloads it for the third time.
  EXPECT_EQ(table.reloads, 3);
}

TEST_F(PassTest, SendOnlyPassWhileStoppedLeavesTheServerStopped) {
  SetInactive();
  WriteIntSetting(1, "Service", "SendOnce");
  EXPECT_EQ(RunSendOncePass(), PassOutcome::Finished);
  // A send-only pass applies the rules and sends; it has no codes or calls for receive, follow-up
  // and clean-up.
  EXPECT_EQ(Codes(), (CodeList{1, 3, 4, 6}));
  EXPECT_EQ(script_.Calls(), (Calls{"rules", "send"}));
  // The pass does its work although the server is stopped, and afterwards the stop is in force
  // again.
  EXPECT_EQ(IsInactive(), 1);
  EXPECT_EQ(GetSendOnce(), 0);
}

TEST_F(PassTest, AStartDuringASendOnlyPassIsKept) {
  SetInactive();
  WriteIntSetting(1, "Service", "SendOnce");
  script_.send = [] {
    ResumeProcessing();  // the user's Start, on the GUI thread, while the pass sends
    return 1;
  };
  RunSendOncePass();
  // Putting the stop back after the pass must not undo a Start that came while it was sending.
  EXPECT_EQ(IsInactive(), 0);
}

// Thrown from the preparation, and before the pass started (its steps cannot be made).
TEST_F(PassTest, ASendOnlyPassThatThrowsStillRestoresTheFlagAndTheRequest) {
  for (const bool started : {true, false}) {
    SCOPED_TRACE(started ? "started" : "not started");
    // Set again in each round, because the first pass has already cleared the request.
    SetInactive();
    WriteIntSetting(1, "Service", "SendOnce");
    if (started)
      script_.getInAccounts = [] { throw CVekException("accounts unreadable"); };
    else
      SetPassFunctionsFactory([]() -> std::unique_ptr<IPassFunctions> { throw CVekException("no steps"); });
    // Unlike an exception from a step, this one leaves the pass and reaches the caller, so the
    // flag and the request must be put right on the way out.
    EXPECT_THROW(RunSendOncePass(), CVekException);
    EXPECT_EQ(IsInactive(), 1);
    EXPECT_EQ(GetSendOnce(), 0);
    EXPECT_EQ(IsProcessingInProgress(), 0);
  }
}

TEST_F(PassTest, APassThatThrowsAfterStartingClearsItsFlagAndReportsFailure) {
  WriteIntSetting(99, "Service", "LastCompleted");
  // Taken at the moment of the throw. It shows that the flag was raised, so the 0 found afterwards
  // means cleared and not never set.
  bool inProgressWhileThrowing = false;
  script_.getInAccounts = [&] {
    inProgressWhileThrowing = IsProcessingInProgress() == 1;
    throw CVekException("accounts unreadable");
  };
  EXPECT_THROW(RunProcessingPass(false), CVekException);
  EXPECT_TRUE(inProgressWhileThrowing);
  EXPECT_EQ(IsProcessingInProgress(), 0);
  // 1 comes before the accounts are read, and 8 is posted although the exception goes on to the
  // caller.
  EXPECT_EQ(Codes(), (CodeList{1, 8}));
  EXPECT_EQ(LastCompleted(), 99);
  EXPECT_EQ(CountInLog("Processing finished. One or more errors or user abort."), 1);
}

TEST_F(PassTest, HangUpFollowsEveryPassWhenAsked) {
  WriteIntSetting(1, "Connection", "HangUp");
  // With nothing to process the passes end early, and the hang-up has to follow all the same.
  script_.count = [] { return 0; };
  RunProcessingPass(false);
  RunSendOncePass();
  EXPECT_EQ(CountInLog("About to hang up."), 2);
  WriteIntSetting(0, "Connection", "HangUp");
  RunProcessingPass(false);
  // The log is not emptied in between, so an unchanged 2 means the third pass did not hang up.
  EXPECT_EQ(CountInLog("About to hang up."), 2);
}

// A limit of 3,000,000 KB is larger than what 32 bits hold in bytes: it keeps the log
// as any limit above its size does.
TEST_F(PassTest, TheLogIsTrimmedAtTheStartOfAPassOnlyWhenAskedAndOnlyWhenOverItsLimit) {
  struct Case {
    int limit;
    int maxKilobytes;
    bool kept;
  };
  // The log holds 4002 bytes. A limit of 1 KB (1024 bytes) trims it, but not while limiting is
  // off. 3,000,000 KB are 3,072,000,000 bytes, which would turn negative in a signed 32-bit number
  // and look exceeded. 2,097,151 KB are 2,147,482,624 bytes, the last whole KB below 2^31.
  for (const Case& test : {Case{0, 1, true}, Case{1, 1, false}, Case{1, 3000000, true}, Case{1, 2097151, true}}) {
    SCOPED_TRACE(std::to_string(test.limit) + " " + std::to_string(test.maxKilobytes));
    { std::ofstream(GetEventLogPath(), std::ios::binary | std::ios::trunc) << std::string(4000, 'z') + "\r\n"; }
    WriteIntSetting(test.limit, "Service", "LimitLogSize");
    WriteIntSetting(test.maxKilobytes, "Service", "MaxLogSize");
    // The pass ends early for lack of work, yet the trimming at its start has already taken place.
    script_.count = [] { return 0; };
    RunProcessingPass(false);
    EXPECT_EQ(LogText().find(std::string(4000, 'z')) != std::string::npos, test.kept);
  }
}

}  // namespace
