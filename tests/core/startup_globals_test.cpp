/*
 * Checks that the id counters carry on from a given last id, and that the object table and context
 * pools are set up without any call here to create them.
 */
#include "core/startup_globals.h"

#include <gtest/gtest.h>

#include "core/collector.h"
#include "core/object_model.h"

namespace {

TEST(StartupGlobals, IdCountersContinueFromTheGameDataAndPoolsStartReady) {
  Instance_SetLastId(100123);
  Tile_SetLastId(10000007);
  // Taking an id raises the counter first, so the last id stays the one handed out.
  EXPECT_EQ(Instance_TakeNextId(), 100124);
  EXPECT_EQ(Instance_TakeNextId(), 100125);
  EXPECT_EQ(Tile_TakeNextId(), 10000008);
  EXPECT_EQ(Instance_GetLastId(), 100125);
  EXPECT_TRUE(Room_Prepare());

  EXPECT_GE(g_ObjectTable.m_capacity, 128);
  for (const ContextPool& pool : g_ContextPools) {
    EXPECT_NE(pool.m_entries, nullptr);
    EXPECT_EQ(pool.m_capacity, 16);
    EXPECT_EQ(pool.m_first, -1);
    EXPECT_EQ(pool.m_second, -1);
    EXPECT_EQ(pool.m_limit, 2147483647);
    EXPECT_EQ(pool.m_size, 4096.0);
  }
}

}  // namespace
