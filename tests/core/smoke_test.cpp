/*
 * Checks that a 32-byte allocation succeeds and can be freed.
 */
#include "core/memory_manager.h"

#include <gtest/gtest.h>

TEST(CoreSmoke, AllocatesAndFrees) {
  void* p = VD_CALLOC(32);
  ASSERT_NE(p, nullptr);
  MemoryManager::Free(p);
}
