// The two notes of an account's downloads: the later of them is its last reach of the
// server, only the note of a download that took everything is a taking of everything, a
// folder of an older version (that note alone) reads as before, and the restart of a
// folder kept aside forgets both.
#include "Quillora/engine/receive/ServerReach.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Quillora/engine/receive/InboxFolderRecord.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::system_clock;

// The file made with that modification time, to the second.
void MadeAt(const fs::path& file, system_clock::time_point time) {
  std::ofstream(file).put('\n');
  const timespec at{static_cast<time_t>(system_clock::to_time_t(time)), 0};
  const timespec times[2] = {at, at};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// The time to the second, as MadeAt sets it.
system_clock::time_point Second(system_clock::time_point time) {
  return system_clock::from_time_t(system_clock::to_time_t(time));
}

TEST(ServerReachTest, TheLaterNoteIsTheReachAndOnlyTakingEverythingIsTaking) {
  const fs::path folder = test_home::Root() / "reach";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const auto now = system_clock::now();
  const auto seeded = Second(now - hours(200)), tookAll = Second(now - hours(96)), listed = Second(now - hours(1));
  MadeAt(folder / kSeededName, seeded);

  // Never reached: both from the folder's start.
  ServerReach reach = LastReached(folder.string());
  EXPECT_FALSE(reach.noted);
  EXPECT_FALSE(reach.reachedNoted);
  EXPECT_EQ(reach.since, seeded);
  EXPECT_EQ(reach.reached, seeded);

  // An older version's folder: its one note is both.
  MadeAt(folder / ".LastReached", tookAll);
  reach = LastReached(folder.string());
  EXPECT_TRUE(reach.noted && reach.reachedNoted);
  EXPECT_EQ(reach.since, tookAll);
  EXPECT_EQ(reach.reached, tookAll);

  // Reached since, taking less: a reach, and no taking.
  MadeAt(folder / ".LastListed", listed);
  reach = LastReached(folder.string());
  EXPECT_EQ(reach.since, tookAll);
  EXPECT_EQ(reach.reached, listed);

  // Took everything since: both.
  std::string why;
  EXPECT_TRUE(NoteServerReached(folder.string(), std::chrono::system_clock::now(), why)) << why;
  reach = LastReached(folder.string());
  EXPECT_GT(reach.since, listed);
  EXPECT_EQ(reach.reached, reach.since);

  // Reached without the other note.
  ForgetServerReach(folder.string());
  EXPECT_TRUE(NoteServerListed(folder.string(), std::chrono::system_clock::now(), why)) << why;
  reach = LastReached(folder.string());
  EXPECT_FALSE(reach.noted);
  EXPECT_TRUE(reach.reachedNoted);
  EXPECT_EQ(reach.since, seeded);
  EXPECT_GT(reach.reached, listed);

  // A folder that starts anew counts from its start.
  EXPECT_TRUE(NoteServerReached(folder.string(), std::chrono::system_clock::now(), why)) << why;
  ForgetServerReach(folder.string());
  reach = LastReached(folder.string());
  EXPECT_FALSE(reach.noted || reach.reachedNoted);
  EXPECT_EQ(reach.reached, seeded);

  // A note that cannot be written says so, with the file (a folder where it goes).
  fs::create_directory(folder / ".LastListed");
  EXPECT_FALSE(NoteServerListed(folder.string(), std::chrono::system_clock::now(), why));
  EXPECT_NE(why.find(".LastListed"), std::string::npos) << why;
}

}  // namespace
