/*
 * Checks the key and value store behind an account's settings file: which keys it accepts, how
 * values survive the trip to disk, and who hears of a change. A live configuration sees what other
 * objects write to the same file, while a snapshot answers from the values held when it was taken.
 * Several tests therefore use more than one object on one file, or read its raw bytes, to tell the
 * stored form from what Get returns.
 */
#include "Quillora/Shared/SendDaemon/Configuration.h"

#include "Platform/ProfileFile.h"
#include "Quillora/Shared/Utility/LastError.h"
#include "Quillora/Shared/Utility/VekException.h"
#include "SendDaemonTestSupport.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

using namespace SendDaemon;
using namespace senddaemon_test;
using ConfigurationTest = test_home::FolderPerTest;

// Records each configuration change as key=value and returns a preset answer, so a test can play
// an observer that fails. Other kinds of change are answered but not recorded.
struct RecordingObserver : CObserver {
  bool Update(CSubjectChange* change) override {
    auto* configuration = dynamic_cast<CConfigurationChange*>(change);
    if (configuration != nullptr) seen.push_back(configuration->key + "=" + configuration->value);
    return answer;
  }
  std::vector<std::string> seen;
  bool answer = true;
};

TEST_F(ConfigurationTest, KeysAreLettersThenLettersOrDigits) {
  CConfiguration config((base_ / "account.cfg").string());
  std::string value;
  // In turn: empty, a hyphen, a leading digit, a space, and a letter outside ASCII.
  for (const char* bad : {"", "Max-Connections", "1Port", "Host Name", "Hé"}) {
    SCOPED_TRACE(bad);
    ClearLastErrorText();
    EXPECT_FALSE(config.Get(bad, value));
    EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("Configuration", 74));
    EXPECT_FALSE(config.Set(bad, "x"));
    EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("Configuration", 117));
  }
  // A refused Set must not leave even an empty file behind.
  EXPECT_FALSE(fs::exists(base_ / "account.cfg"));
  // Digits are fine after the first letter. A valid key without a stored value, here even without
  // a file, reads as empty and counts as success.
  EXPECT_TRUE(config.Get("Dns2Port", value));
  EXPECT_EQ(value, "");
}

TEST_F(ConfigurationTest, ValuesReadBackAsWrittenAndObserversHearEveryChange) {
  const fs::path file = base_ / "new" / "folder" / "account.cfg";
  CConfiguration config(file.string());
  RecordingObserver observer;
  config.Attach(&observer);
  // The value holds a backslash, a line feed and a trailing carriage return, which a file of one
  // line per entry can keep only in escaped form. The missing parent folders are created by the
  // same call.
  ASSERT_TRUE(config.Set("TargetFolder", "C:\\line one\nline two\r"));
  EXPECT_TRUE(fs::exists(file));
  std::string value;
  ASSERT_TRUE(config.Get("targetfolder", value));
  EXPECT_EQ(value, "C:\\line one\nline two\r");

  observer.answer = false;
  // A false result from Set therefore does not mean that the file is unchanged.
  EXPECT_FALSE(config.Set("MaxConnections", "4"));
  ASSERT_TRUE(config.Get("MaxConnections", value));
  EXPECT_EQ(value, "4") << "the value is written even when an observer fails";
  EXPECT_EQ(observer.seen, (std::vector<std::string>{"TargetFolder=C:\\line one\nline two\r", "MaxConnections=4"}));

  // A copy shares the file, not the observers.
  CConfiguration copy(config);
  EXPECT_TRUE(copy.GetObservers().empty());
  ASSERT_TRUE(copy.Get("MaxConnections", value));
  EXPECT_EQ(value, "4");
}

TEST_F(ConfigurationTest, PasswordsAreStoredProtectedAndOldPlainOnesStillRead) {
  const std::string file = (base_ / "account.cfg").string();
  // Written past CConfiguration, so the password lies in the file in the clear, as in an old one.
  ASSERT_TRUE(Platform::WriteProfileString(file, "Configuration", "PopPassword", "plain secret"));
  CConfiguration config(file);
  std::string value;
  ASSERT_TRUE(config.Get("PopPassword", value));
  EXPECT_EQ(value, "plain secret");
  // Setting the same password again is enough to replace the plain entry with a protected one.
  ASSERT_TRUE(config.Set("PopPassword", "plain secret"));
  ASSERT_TRUE(config.Set("Password", "s3cret pass"));
  // The raw bytes are searched because Get would return the clear text however it is stored.
  const std::string bytes = ReadAll(file);
  EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("plain secret"), std::string::npos) << bytes;
  ASSERT_TRUE(config.Get("Password", value));
  EXPECT_EQ(value, "s3cret pass");
  ASSERT_TRUE(config.Get("PopPassword", value));
  EXPECT_EQ(value, "plain secret");
}

TEST_F(ConfigurationTest, ASnapshotAnswersFromOneReadAndTheNextSnapshotSeesChanges) {
  const std::string file = (base_ / "account.cfg").string();
  CConfiguration live(file);
  std::string value;
  // A missing file: every value reads as empty, as from the live configuration.
  const CConfiguration none = live.Snapshot();
  ASSERT_TRUE(none.IsSnapshot());
  ASSERT_TRUE(none.Get("HostName", value));
  EXPECT_EQ(value, "");

  ASSERT_TRUE(live.Set("HostName", "first.example.com"));
  ASSERT_TRUE(live.Set("TargetFolder", "C:\\a\nb"));
  ASSERT_TRUE(live.Set("Password", "s3cret"));
  const CConfiguration snapshot = live.Snapshot();
  // Changes one key the snapshot holds and adds one it lacks: it must go on answering the first
  // host name, and an empty Port.
  ASSERT_TRUE(live.Set("HostName", "second.example.com"));
  ASSERT_TRUE(live.Set("Port", "2525"));

  struct Case {
    const char* key;
    const char* held;     // what the snapshot answers
    const char* current;  // what the live configuration and a new snapshot answer
  };
  const Case cases[] = {
      {"hostname", "first.example.com", "second.example.com"},  // keys without regard to case
      {"Port", "", "2525"},
      {"TargetFolder", "C:\\a\nb", "C:\\a\nb"},  // the escapes undone
      {"Password", "s3cret", "s3cret"},            // stored protected, read in the clear
      {"Login", "", ""},
  };
  // Taken after the last Set, so it must agree with the live configuration on every key.
  const CConfiguration later = live.Snapshot();
  const CConfiguration copied = snapshot;  // a copy keeps the held values
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ASSERT_TRUE(snapshot.Get(c.key, value));
    EXPECT_EQ(value, c.held);
    ASSERT_TRUE(copied.Get(c.key, value));
    EXPECT_EQ(value, c.held);
    ASSERT_TRUE(live.Get(c.key, value));
    EXPECT_EQ(value, c.current);
    ASSERT_TRUE(later.Get(c.key, value));
    EXPECT_EQ(value, c.current);
  }
  ClearLastErrorText();
  // Holding values does not relax the key rules: a bad key fails with the same error as on a live
  // configuration.
  EXPECT_FALSE(snapshot.Get("Host Name", value));
  EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("Configuration", 74));

  // A Set on a snapshot writes the file and ends the hold: it reads the file again.
  CConfiguration written = snapshot;
  ASSERT_TRUE(written.Set("Port", "26"));
  EXPECT_FALSE(written.IsSnapshot());
  ASSERT_TRUE(written.Get("HostName", value));
  // The copy held first.example.com until its Set, so this answer shows that the hold ended for
  // all keys and not only for Port.
  EXPECT_EQ(value, "second.example.com");
  ASSERT_TRUE(live.Get("Port", value));
  EXPECT_EQ(value, "26");
}

}  // namespace
