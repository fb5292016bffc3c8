// What an upgraded copy of WriteOldTableWithShiftedMemos must read back as, for every
// test that upgrades it after a crash or a failed write.
#pragma once

#include "UpgradeFixtures.h"

#include <gtest/gtest.h>

inline void ExpectUpgradedRecords(CSTable& table)
{
    ASSERT_EQ(table.GetVersion(), kTableVersionCurrent);
    ASSERT_EQ(table.GetRecordCount(), 3);
    table.SetCurrent(0);
    EXPECT_FALSE(table.IsDeleted());
    EXPECT_EQ(table.GetString(1), "alpha");
    EXPECT_EQ(table.GetString(2), "new");
    EXPECT_EQ(table.GetString(3), "7");
    EXPECT_EQ(table.GetString(4), "hello");
    table.SetCurrent(1);
    EXPECT_TRUE(table.IsDeleted());
    table.SetCurrent(2);
    EXPECT_EQ(table.GetString(1), "gamma");
    EXPECT_EQ(table.GetString(3), "9");
    EXPECT_EQ(table.GetString(4), "world");
}
