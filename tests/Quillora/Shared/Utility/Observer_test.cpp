/*
 * Checks the two-way link between subjects and observers while observers are attached, notified,
 * detached and destroyed. Recorder appends its name to a list owned by the test, so the number and
 * order of updates can be compared as one vector. Its optional action runs in the middle of a
 * notification, which lets a test change the observer list or throw from inside. The tests declare
 * that list before the recorders pointing at it, so it outlives them.
 */
#include "Quillora/Shared/Utility/Observer.h"

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"

namespace {

class Recorder : public CObserver {
 public:
  Recorder(std::string name, std::vector<std::string>* calls, bool answer = true)
      : name(std::move(name)), calls(calls), answer(answer) {}
  // The name goes in before the action runs, so entries from a nested notification come after the
  // outer one.
  bool Update(CSubjectChange* change) override {
    calls->push_back(name);
    if (action) action(change);
    return answer;
  }
  std::string name;
  std::vector<std::string>* calls;
  bool answer;
  std::function<void(CSubjectChange*)> action;
};

TEST(Observer, AttachIsRecordedOnBothSidesOnce) {
  std::vector<std::string> calls;
  CSubject subject;
  Recorder a("a", &calls);
  subject.Attach(&a);
  // The second Attach must change neither side, so one Detach is enough to clear both lists.
  subject.Attach(&a);
  EXPECT_EQ(subject.GetObservers().size(), 1u);
  EXPECT_EQ(a.GetSubjects(), std::vector<CSubject*>{&subject});
  subject.Detach(&a);
  EXPECT_FALSE(subject.HasObserver(&a));
  EXPECT_TRUE(a.GetSubjects().empty());
}

TEST(Observer, NotifyCallsEveryObserverAndMovesEachToTheEnd) {
  std::vector<std::string> calls;
  CSubject subject;
  // b answers false, which makes the whole notification false, yet c is still called: a refusal
  // does not stop the round.
  Recorder a("a", &calls), b("b", &calls, false), c("c", &calls);
  subject.Attach(&a);
  subject.Attach(&b);
  subject.Attach(&c);
  CSubjectChange change;
  EXPECT_FALSE(subject.Notify(change));
  EXPECT_EQ(change.subject, &subject);
  EXPECT_EQ(calls, (std::vector<std::string>{"a", "b", "c"}));
  CSubject empty;
  // With no observers nobody can refuse, so the answer is true.
  EXPECT_TRUE(empty.Notify(change));

  CSubject two;
  Recorder x("x", &calls), y("y", &calls);
  two.Attach(&x);
  two.Attach(&y);
  // x re-notifies its subject while it runs: only y hears that one.
  x.action = [&](CSubjectChange*) {
    CSubjectChange inner;
    // x is already running, so the inner round reaches only y. The outer round then goes on to y
    // as well, giving "x", "y", "y".
    two.Notify(inner);
  };
  calls.clear();
  EXPECT_TRUE(two.Notify(change));
  EXPECT_EQ(calls, (std::vector<std::string>{"x", "y", "y"}));
  EXPECT_EQ(two.GetObservers(), (std::vector<CObserver*>{&x, &y}));  // y ran last
}

TEST(Observer, ObserversDetachedOrAddedDuringANotification) {
  std::vector<std::string> calls;
  CSubject subject;
  Recorder a("a", &calls);
  auto b = std::make_unique<Recorder>("b", &calls);
  Recorder late("late", &calls);
  subject.Attach(&a);
  subject.Attach(b.get());
  // a destroys b and attaches a newcomer while the notification runs.
  a.action = [&](CSubjectChange*) {
    // Destroying b detaches it, so the running round must not reach it through a stale pointer.
    b.reset();
    subject.Attach(&late);
  };
  CSubjectChange change;
  EXPECT_TRUE(subject.Notify(change));
  EXPECT_EQ(calls, std::vector<std::string>{"a"});
  // late joined while a was still running and a moves to the end after its update, hence late
  // before a. late is first called in the next round.
  EXPECT_EQ(subject.GetObservers(), (std::vector<CObserver*>{&late, &a}));
  calls.clear();
  a.action = nullptr;
  subject.Notify(change);
  EXPECT_EQ(calls, (std::vector<std::string>{"late", "a"}));
}

TEST(Observer, ThrowingUpdateStaysAttachedAndPassesTheException) {
  std::vector<std::string> calls;
  CSubject subject;
  Recorder a("a", &calls);
  a.action = [](CSubjectChange*) { ThrowVekException("update failed", 0); };
  subject.Attach(&a);
  CSubjectChange change;
  EXPECT_THROW(subject.Notify(change), CVekException);
  // The observer must be put back on the list even when its update throws.
  EXPECT_TRUE(subject.HasObserver(&a));
  EXPECT_EQ(a.GetSubjects(), std::vector<CSubject*>{&subject});
}

TEST(Observer, MalformedChangeIsAnInternalError) {
  std::vector<std::string> calls;
  Recorder a("a", &calls);
  CSubjectChange noSubject;
  EXPECT_FALSE(a.OnNotify(&noSubject));
  EXPECT_EQ(GetLastErrorText(), InternalErrorText("Observer", 52));
  // Clearing the text keeps the second check from passing on what the first call left.
  ClearLastErrorText();
  EXPECT_FALSE(a.OnNotify(nullptr));
  EXPECT_EQ(GetLastErrorText(), InternalErrorText("Observer", 52));
  EXPECT_TRUE(calls.empty());
}

TEST(Observer, DestroyingEitherSideLeavesNoRecord) {
  std::vector<std::string> calls;
  Recorder a("a", &calls);
  auto subject = std::make_unique<CSubject>();
  CSubject other;
  subject->Attach(&a);
  other.Attach(&a);
  // The subject takes itself out of a's list as it dies; otherwise a would keep a dangling
  // pointer.
  subject.reset();
  EXPECT_EQ(a.GetSubjects(), std::vector<CSubject*>{&other});
  {
    Recorder b("b", &calls);
    other.Attach(&b);
  }
  EXPECT_EQ(other.GetObservers(), std::vector<CObserver*>{&a});
}

}  // namespace
