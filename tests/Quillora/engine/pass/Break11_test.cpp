// When a desk that left a login stops counting for it, tried against readers of the former
// mailbox whose takes stop after the desk left, and desks away from one login at once.
// Each desk answers what came while it read the mailbox (its login mistyped counts as
// reading it), once. Whole passes against dovecot and smtp-sink on loopback, judged by
// what every sender receives.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "Quillora/Shared/Utility/Paths.h"
#include "Quillora/store/MailingList.h"
#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

using Break11Test = AnsweredWorld;

// O reads "reader" through a folder of its own without copies; H reads it through a folder
// of its own, keeping its copies. Both answer sender 0. The user mistypes H's login
// ("raeder"); a pass follows, in which O takes everything. Then O stops taking (the row:
// turned off, its password refused, its hold cannot be written, or its login is mistyped
// too, so that it is away as well and takes its former mail when it comes back), and
// sender 1 writes to "reader" while H's login is still mistyped: H still reads "reader" as
// far as its answers go, so it owes sender 1. The user corrects H's login to "second-reader", which H reads
// for three passes. O is put right (it answers sender 1), and H comes back. O's last take
// was after H left but before sender 1 came: what came before H read another mailbox is
// not all known when O's takes stop, so H answers sender 1 too, as it does when O keeps
// taking (control).
TEST_F(Break11Test, MailThatCameWhileTheNewLoginWasMistypedStaysOwedWhenTheOtherReaderStopsTaking) {
  enum class Stop { TurnedOff, PasswordRefused, HoldUnwritable, LoginMistyped, None };
  struct Row {
    const char* name;
    Stop stop;
  };
  const Row rows[] = {
      {"O is turned off after its first take since H left", Stop::TurnedOff},
      {"O's password is refused after its first take since H left", Stop::PasswordRefused},
      {"O's hold cannot be written after its first take since H left", Stop::HoldUnwritable},
      {"O's login is mistyped too after its first take since H left", Stop::LoginMistyped},
      {"O keeps taking (control)", Stop::None},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    if (!NewRowOf({false, false}, {false, true})) return;
    AskAndPass(0);
    MoveTo({kHello}, "raeder");
    (void)Pass();
    const fs::path hold = fs::path(GetInboxFolder(*other_)) / ".Receiving";
    if (row.stop == Stop::TurnedOff) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(false); });
    if (row.stop == Stop::PasswordRefused)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password("wrong"); });
    if (row.stop == Stop::LoginMistyped) MoveTo({kOther}, "raeder");
    if (row.stop == Stop::HoldUnwritable) {
      fs::create_directories(hold);
      ASSERT_EQ(::chmod(hold.c_str(), 0555), 0);
    }
    const bool unreadable = row.stop == Stop::HoldUnwritable;
    Ask(1);
    ExpectAnswered(1, "OH");
    (void)Pass(unreadable);
    MoveTo({kHello}, DovecotPop3::kSecondUser);
    for (int pass = 0; pass < 3; ++pass) (void)Pass(unreadable);
    if (row.stop == Stop::TurnedOff) ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetEnabled(true); });
    if (row.stop == Stop::PasswordRefused)
      ChangeDesks({kOther}, [](CMailingList& desk) { desk.SetPop3Password(DovecotPop3::kPassword); });
    if (row.stop == Stop::LoginMistyped) MoveTo({kOther}, DovecotPop3::kUser);
    if (row.stop == Stop::HoldUnwritable) {
      ASSERT_EQ(::chmod(hold.c_str(), 0755), 0);
    }
    (void)Pass();
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n"
                                                << ReadFile(GetEventLogPath()) << InboxFolderStates();
    MoveTo({kHello}, DovecotPop3::kUser);
    Judge();
  }
}

}  // namespace
}  // namespace pass_world
