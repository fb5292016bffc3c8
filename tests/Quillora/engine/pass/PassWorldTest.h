// The fixture of a whole-pass test: a fresh PassWorld for each test in a private home,
// and how often a text stands in the event log.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/Quillora/Shared/Utility/PrivateHome.h"
#include "tests/Quillora/engine/pass/PassWorld.h"

namespace pass_world {

inline int CountInLog(const std::string& needle) {
  const std::string log = ReadFile(GetEventLogPath());
  int count = 0;
  for (size_t at = log.find(needle); at != std::string::npos; at = log.find(needle, at + 1)) ++count;
  return count;
}

class PassWorldTest : public ::testing::Test {
 protected:
  // A test that adds to it returns when HasFatalFailure() is true.
  void SetUp() override {
    test_home::Root();
    world_ = std::make_unique<PassWorld>();
    ASSERT_TRUE(world_->Ready()) << world_->ServerLogs();
  }
  void TearDown() override { world_.reset(); }

  std::unique_ptr<PassWorld> world_;
};

}  // namespace pass_world
