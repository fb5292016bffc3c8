// Who answers a downloaded message; see Answerers.h.
#include "Quillora/engine/rulespass/Answerers.h"

#include "Quillora/engine/answering/AnswerBy.h"

Answerers DecideAnswerers(const AnswererFacts& facts) {
  Answerers decided;
  bool ownerWaits = false;  // an owner that exists and reads the folder, not served now
  bool anyOwner = !facts.owners.has_value();
  if (facts.owners) {
    for (const std::string& owner : *facts.owners) {
      if (!facts.exists(owner)) continue;
      anyOwner = true;
      if (!NamesGuid(facts.readers, owner)) {
        decided.handBack.push_back(owner);
        continue;
      }
      bool served = false;
      for (const AnswererFacts::Served& entry : facts.served) served = served || NamesGuid({entry.guid}, owner);
      if (!served) ownerWaits = true;
    }
  }
  for (const AnswererFacts::Served& entry : facts.served) {
    if (facts.owners && !NamesGuid(*facts.owners, entry.guid)) continue;
    switch (facts.answered(entry.guid)) {
      case AnsweredState::Answered:
        decided.answeredBefore.push_back(entry.guid);
        break;
      case AnsweredState::Unknown:
        decided.unknown.push_back(entry.guid);
        decided.handBack.push_back(entry.guid);
        break;
      case AnsweredState::NotAnswered:
        decided.rows.push_back(entry.row);
        break;
    }
  }
  if (!decided.rows.empty()) return decided;
  // Nobody answers it now: as it is, it stays for those who still may, or it leaves.
  decided.waits = !decided.handBack.empty() || ownerWaits;
  decided.unowned = !decided.waits && !anyOwner;
  decided.handBack.clear();
  return decided;
}
