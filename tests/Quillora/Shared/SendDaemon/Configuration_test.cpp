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
  for (const char* bad : {"", "Max-Connections", "1Port", "Host Name", "Hé"}) {
    SCOPED_TRACE(bad);
    ClearLastErrorText();
    EXPECT_FALSE(config.Get(bad, value));
    EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("Configuration", 74));
    EXPECT_FALSE(config.Set(bad, "x"));
    EXPECT_EQ(GetLastErrorText(), InvalidArgumentsErrorText("Configuration", 117));
  }
  EXPECT_FALSE(fs::exists(base_ / "account.cfg"));
  EXPECT_TRUE(config.Get("Dns2Port", value));
  EXPECT_EQ(value, "");
}

TEST_F(ConfigurationTest, ValuesReadBackAsWrittenAndObserversHearEveryChange) {
  const fs::path file = base_ / "new" / "folder" / "account.cfg";
  CConfiguration config(file.string());
  RecordingObserver observer;
  config.Attach(&observer);
  ASSERT_TRUE(config.Set("TargetFolder", "C:\\line one\nline two\r"));
  EXPECT_TRUE(fs::exists(file));
  std::string value;
  ASSERT_TRUE(config.Get("targetfolder", value));
  EXPECT_EQ(value, "C:\\line one\nline two\r");

  observer.answer = false;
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
  ASSERT_TRUE(Platform::WriteProfileString(file, "Configuration", "PopPassword", "plain secret"));
  CConfiguration config(file);
  std::string value;
  ASSERT_TRUE(config.Get("PopPassword", value));
  EXPECT_EQ(value, "plain secret");
  ASSERT_TRUE(config.Set("PopPassword", "plain secret"));
  ASSERT_TRUE(config.Set("Password", "s3cret pass"));
  const std::string bytes = ReadAll(file);
  EXPECT_EQ(bytes.find("s3cret"), std::string::npos) << bytes;
  EXPECT_EQ(bytes.find("plain secret"), std::string::npos) << bytes;
  ASSERT_TRUE(config.Get("Password", value));
  EXPECT_EQ(value, "s3cret pass");
  ASSERT_TRUE(config.Get("PopPassword", value));
  EXPECT_EQ(value, "plain secret");
}

}  // namespace
