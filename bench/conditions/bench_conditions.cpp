// Rule conditions per received message: TestRuleConditions for one rule of each kind of
// condition, and for a set of five rules like the ones a new autoresponder starts with
// (blocked sender, subscriber, a Subject-word rule, a Subject-pattern rule, no condition).
// The autoresponder holds 10 000 prospects, the blocked-senders store 10 000 addresses and
// the sent-message store 10 000 signed messages. Each iteration is one message; the rule
// loop's data fields are set for it first, as the rule loop does.
//
// Runs in a private data folder made here. Run: build/bench/conditions/bench_conditions
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quillora/engine/blocked/BlockedAddresses.h"
#include "Quillora/engine/conditions/RuleConditions.h"
#include "Quillora/messaging/DataFieldSetters.h"
#include "Quillora/messaging/DataFields.h"
#include "Quillora/messaging/Message.h"
#include "Quillora/store/DataFieldEngineSource.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"
#include "Quillora/store/Rule.h"
#include "Quillora/store/SentMessages.h"

namespace {

// Sizes all three stores alike. The messages built in SetUpStores name prospect5000 and blocked7
// literally, so the count must stay above 5000 for both to exist; the last prospect, 9999 here, is
// derived from it.
constexpr int kStoreRows = 10000;

struct Fixture {
  std::unique_ptr<CMailingList> list;
  std::unique_ptr<CRules> rules;
  std::string signedId;
  std::vector<CMessage> messages;
};

// Null until SetUpStores runs. Loaded and RunRules dereference it unchecked, so main fills it
// before any benchmark starts.
Fixture* g_fixture = nullptr;

// Passes a rule through the store: setUp works on a CRule in memory, which is saved to a newly
// added record and read back into a second CRule. The optional row callback runs between saving
// and loading, so a condition set straight on the record is there when the rule is read. Each call
// adds one more record, but RunRules tests just the vector it is given.
CRule Loaded(const std::function<void(CRule&)>& setUp, const std::function<void(CRuleRecord&)>& row = {}) {
  CRule rule;
  setUp(rule);
  CRuleRecord record = g_fixture->rules->GetAt(g_fixture->rules->AddRuleRecord());
  rule.SaveAllTo(record);
  if (row) row(record);
  CRule loaded;
  loaded.LoadFrom(record);
  return loaded;
}

void SetUpStores() {
  InstallDataFieldValueSource();
  g_fixture = new Fixture;
  g_fixture->list = std::make_unique<CMailingList>(GetMailingLists().GetAt(GetMailingLists().Add()));
  g_fixture->rules = g_fixture->list->GetRules();
  {
    auto prospects = g_fixture->list->GetMembers();
    for (int i = 0; i < kStoreRows; ++i)
      prospects->Add("prospect" + std::to_string(i) + "@example.org", "Pat Prospect");
  }
  {
    Engine::CBlockedAddresses blocked;
    blocked.Open();
    for (int i = 0; i < kStoreRows; ++i) blocked.Add("Blocked" + std::to_string(i) + "@Example.com");
    blocked.Commit();
  }
  for (int i = 0; i < kStoreRows; ++i) {
    CMimeMessage sent;
    sent.SetFrom("desk@example.com");
    sent.SetTo("prospect" + std::to_string(i) + "@example.org");
    sent.SetSubject("Offer");
    // Overwritten on each turn, so it ends as the id of the message to prospect9999, which is the
    // address the fourth message below comes from.
    g_fixture->signedId = SignSentMessage(sent);
  }
  // Four kinds of message: a stranger's, a prospect's, a blocked sender's and a reply to
  // the last signed message.
  const std::string body = "Content-Type: text/plain; charset=utf-8\n\nPlease send me the price list.\n" +
                           std::string(1500, 'x') + "\n";
  // Each entry has to end in a newline, because it is placed between the To line and the body
  // text, whose Content-Type line is still a header; the blank line after that ends the headers.
  for (const std::string& headers :
       {std::string("From: \"Sam Stranger\" <sam@example.net>\nSubject: Price list please\n"),
        std::string("From: prospect5000@example.org\nSubject: Re: Offer\n"),
        std::string("From: blocked7@example.com\nSubject: Buy now\n"),
        "From: prospect" + std::to_string(kStoreRows - 1) + "@example.org\nSubject: Re: Offer [" +
            g_fixture->signedId + "]\n"}) {
    CMessage message;
    message.Parse("To: sales@example.com\n" + headers + body);
    g_fixture->messages.push_back(message);
  }
}

// Cycles through the four messages, one per iteration. Resetting the data fields is inside the
// timed loop, so its cost is part of every figure.
void RunRules(benchmark::State& state, std::vector<CRule>& rules) {
  size_t next = 0;
  for (auto _ : state) {
    const CMessage& message = g_fixture->messages[next++ % g_fixture->messages.size()];
    ClearDataFields();
    SetSenderDataFields(message, {});
    int applied = 0;
    for (CRule& rule : rules) applied += TestRuleConditions(rule, *g_fixture->list, message) ? 1 : 0;
    benchmark::DoNotOptimize(applied);
  }
  // Items are messages, not rule tests, so a set of five rules compares directly with a single
  // rule.
  state.SetItemsProcessed(state.iterations());
}

// Case aside, "Price list please" contains the first word and "Re: Offer" the last, while "Buy
// now" contains none of the plain ones.
void SubjectWords(CRule& r) {
  r.SetSubjectCondition(1);
  r.GetSubjectWords() = {"price", "catalogue", "order", "$(List-Name)", "offer"};
}

// The baseline for the other figures: setting the data fields plus one test of a rule with nothing
// set.
void BM_NoCondition(benchmark::State& state) {
  std::vector<CRule> rules{Loaded([](CRule&) {})};
  RunRules(state, rules);
}
BENCHMARK(BM_NoCondition)->Unit(benchmark::kMicrosecond);

void BM_SubjectWords(benchmark::State& state) {
  std::vector<CRule> rules{Loaded(SubjectWords)};
  RunRules(state, rules);
}
BENCHMARK(BM_SubjectWords)->Unit(benchmark::kMicrosecond);

void BM_SubjectNoOtherText(benchmark::State& state) {
  std::vector<CRule> rules{Loaded([](CRule& r) {
    r.SetSubjectCondition(1);
    r.SetSubjectOnlyWords(1);
    // None of these words occurs in the fixed subject texts, so this times subjects without a
    // match.
    r.GetSubjectWords() = {"subscribe", "unsubscribe", "join", "leave"};
  })};
  RunRules(state, rules);
}
BENCHMARK(BM_SubjectNoOtherText)->Unit(benchmark::kMicrosecond);

void BM_BodyPatterns(benchmark::State& state) {
  std::vector<CRule> rules{Loaded([](CRule& r) {
    r.SetBodyCondition(1);
    r.SetBodyUseRegex(1);
    // All four messages share one body. Its first line, "Please send me the price list.", fits the
    // first pattern; the other two find nothing in it.
    r.GetBodyWords() = {"price\\s+list", "order\\s+#?\\d+", "^unsubscribe"};
  })};
  RunRules(state, rules);
}
BENCHMARK(BM_BodyPatterns)->Unit(benchmark::kMicrosecond);

// Two of the four senders, prospect5000 and prospect9999, are in the store, so lookups that hit
// and miss are mixed evenly.
void BM_FromProspect(benchmark::State& state) {
  std::vector<CRule> rules{Loaded([](CRule& r) {
    r.SetFromCondition(1);
    r.SetFromActiveProspect(1);
  })};
  RunRules(state, rules);
}
BENCHMARK(BM_FromProspect)->Unit(benchmark::kMicrosecond);

void BM_BlockedSender(benchmark::State& state) {
  // The condition is set through the row callback, on the record. One message in four comes from a
  // stored address.
  std::vector<CRule> rules{Loaded([](CRule&) {}, [](CRuleRecord& row) { row.SetBlockedSenderCondition(1); })};
  RunRules(state, rules);
}
BENCHMARK(BM_BlockedSender)->Unit(benchmark::kMicrosecond);

void BM_ReplyToSigned(benchmark::State& state) {
  std::vector<CRule> rules{Loaded([](CRule&) {}, [](CRuleRecord& row) { row.SetReplyToSignedCondition(1); })};
  RunRules(state, rules);
}
BENCHMARK(BM_ReplyToSigned)->Unit(benchmark::kMicrosecond);

// The five rules in order, every one tested for every message.
void BM_FiveRuleSet(benchmark::State& state) {
  std::vector<CRule> rules{
      Loaded([](CRule&) {}, [](CRuleRecord& row) { row.SetBlockedSenderCondition(1); }),
      Loaded([](CRule& r) {
        r.SetFromCondition(1);
        r.SetFromActiveProspect(1);
        r.SetFromInactiveProspect(1);
      }),
      Loaded(SubjectWords),
      Loaded([](CRule& r) {
        r.SetSubjectCondition(1);
        r.SetSubjectUseRegex(1);
        // The first pattern fits "Re:", "Fw:" and "Fwd:" at the start of the subject; the second
        // needs digits alone between brackets, as in "[123]".
        r.GetSubjectWords() = {"^(Re|Fwd?):", "\\[\\d+\\]"};
      }),
      Loaded([](CRule&) {}),
  };
  RunRules(state, rules);
}
BENCHMARK(BM_FiveRuleSet)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  std::string pattern = (std::filesystem::temp_directory_path() / "quillora-bench-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so pattern holds the real path afterwards. On
  // failure the program ends before any store is opened.
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  // Must follow the environment settings above, so that the stores are created under the private
  // folder, and it runs before the benchmarks so that filling them is not timed.
  SetUpStores();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Releases the list and its rules before the folder they were created in is removed.
  delete g_fixture;
  std::filesystem::remove_all(root);
  return 0;
}
