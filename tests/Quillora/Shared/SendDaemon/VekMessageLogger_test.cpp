#include "Quillora/Shared/SendDaemon/VekMessageLogger.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "Quillora/Shared/Utility/EventLog.h"
#include "Quillora/Shared/Utility/Settings.h"
#include "tests/Quillora/Shared/Utility/PrivateHome.h"

namespace {

TEST(VekMessageLogger, SendDaemonLinesReachTheEventLogAsTheyAre) {
  WriteIntSetting(1, "Execution", "DebugMode");
  SendDaemon::CMessageLogger::SetInstance(new CVekMessageLogger);
  for (int kind = 0; kind <= 4; ++kind) {
    EXPECT_TRUE(SendDaemon::WriteLog(kind, "kind " + std::to_string(kind) + " 100% %s"));
  }
  std::ifstream in(GetEventLogPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find("[INFO]        kind 0 100% %s\r\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("kind 1"), std::string::npos) << "verbose lines are not written";
  EXPECT_NE(log.find("[ERROR]       kind 2 100% %s\r\n"), std::string::npos);
  EXPECT_NE(log.find("[WARNING]     kind 3 100% %s\r\n"), std::string::npos);
  EXPECT_NE(log.find("[DEBUG]       kind 4 100% %s\r\n"), std::string::npos);
  SendDaemon::CMessageLogger::SetInstance(nullptr);
}

}  // namespace
