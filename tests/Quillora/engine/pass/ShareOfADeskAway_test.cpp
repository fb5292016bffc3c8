// A desk moved away from its mailbox for a while keeps its share of that mailbox on the
// server, whether or not its former inbox folder could be marked kept aside: whole passes
// against dovecot and smtp-sink on loopback, judged by what every sender receives and by
// what is left on the server.
#include <gtest/gtest.h>

#include <filesystem>

#include "Quillora/store/MailingList.h"

#include "tests/Quillora/engine/pass/AnsweredWorld.h"

namespace pass_world {
namespace {

using ShareOfADeskAwayTest = AnsweredWorld;

// O and H read "reader" on "127.0.0.1" through inbox folders of their own; O keeps no
// copies on the server, H keeps them. Both answer sender 0. The user moves H to the mailbox
// "second-reader" for a while; in that pass H's former folder, which no account reads now,
// is marked kept aside, or cannot be (it cannot be written: only a WARNING says so). Sender
// 1 writes: O answers it, and its clean-up keeps it on the server for H, whose former
// folder has not downloaded it. The user moves H back, and H answers sender 1.
TEST_F(ShareOfADeskAwayTest, ADeskAwayKeepsItsShareOnTheServerWhetherOrNotItsFormerFolderIsMarked) {
  for (const bool markable : {true, false}) {
    SCOPED_TRACE(markable ? "the former folder is marked kept aside" : "the former folder cannot be written");
    if (!NewRowOf({false, false}, {false, true})) return;
    const fs::path former = GetInboxFolder(*hello_);
    AskAndPass(0);
    ASSERT_EQ(world_->Pop().MessageCount(), 0u) << ReadFile(GetEventLogPath());

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kSecondUser); });
    if (!markable) fs::permissions(former, fs::perms::owner_read | fs::perms::owner_exec);
    Ask(1);
    ExpectAnswered(1, "OH");
    fs::remove(GetEventLogPath());
    (void)Pass(!markable);
    fs::permissions(former, fs::perms::owner_all);
    EXPECT_EQ(fs::exists(former / ".KeptAside"), markable) << InboxFolderLines();
    EXPECT_EQ(world_->Pop().MessageCount(), 1u) << "deleted before H had it\n" << ReadFile(GetEventLogPath());

    ChangeDesks({kHello}, [](CMailingList& desk) { desk.SetPop3Login(DovecotPop3::kUser); });
    FinishAndJudge();
  }
}

}  // namespace
}  // namespace pass_world
