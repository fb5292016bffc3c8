// The desktop tests' helper that adds a saved, enabled sequential autoresponder to a data
// folder that quillora_desktop_seed has set up (same mailbox, same SMTP server): one
// active prospect and a series of follow-ups, each from the given address.
//
//   quillora_desktop_seed_series NAME PROSPECT FROM SUBJECT...    exit 0 when all was stored
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "Quillora/engine/rulesets/RuleSets.h"
#include "Quillora/store/FollowUps.h"
#include "Quillora/store/MailingLists.h"
#include "Quillora/store/Members.h"

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s NAME PROSPECT FROM SUBJECT...\n", argv[0]);
    return 2;
  }
  try {
    CMailingList list = GetMailingLists().GetAt(CreateAutoresponderFromSetup(true, GetMailingLists()));
    list.SetName(argv[1]);
    list.SetEnabled(true);
    list.SetComplete(true);
    list.Initialize();
    if (list.GetMembers()->Add(argv[2], "Tess Tester") < 0) return 1;
    std::unique_ptr<CFollowUps> table = list.GetFollowUps();
    CFollowUpsInMem series(*table);
    for (int i = 4; i < argc; ++i) {
      CFollowUpItem item;
      item.SetName(argv[i]);
      item.SetIntervalHours(24);
      item.GetMessage().Parse(std::string("From: ") + argv[3] + "\nSubject: " + argv[i] +
                              "\nContent-Type: text/plain\n\nThis is " + argv[i] + ".\n");
      series.push_back(item);
    }
    series.Save();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "the autoresponder could not be stored\n");
  }
  return 1;
}
