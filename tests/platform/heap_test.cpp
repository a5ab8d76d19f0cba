// The heap: its budget and the n-th allocation that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/headless_host.h"
#include "platform/pc.h"

using pc::HeadlessHost;

TEST(Heap, BudgetAndNthAllocationFailure) {
  HeadlessHost m;
  m.pc().heap().set_budget(100000);
  void* a = pc::farmalloc(64000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(pc::farmalloc(64000), nullptr);
  pc::free(a);
  void* b = pc::farmalloc(64000);
  EXPECT_NE(b, nullptr);
  pc::free(b);
  m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 2);
  void* c = pc::malloc(10);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(pc::malloc(10), nullptr);
  void* d = pc::malloc(10);
  EXPECT_NE(d, nullptr);
  EXPECT_EQ(m.pc().heap().block_size(d), 10u);
  pc::free(c);
  pc::free(d);
  EXPECT_EQ(m.pc().heap().used(), 0u);
}
