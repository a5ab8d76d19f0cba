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

// A returned block is given out again for a request of its size, with the budget, the count and
// the injected failure as for a new block; a block freed twice is left alone the second time.
TEST(Heap, AReturnedBlockServesTheNextRequestOfItsSize) {
  pc::Heap heap;
  heap.set_budget(70000);
  void* a = heap.allocate(64000);
  ASSERT_NE(a, nullptr);
  heap.release(a);
  EXPECT_EQ(heap.used(), 0u);
  EXPECT_EQ(heap.block_size(a), 0u) << "a returned block is no block of the program's";
  heap.release(a);  // freed twice: left alone
  void* b = heap.allocate(64000);
  EXPECT_EQ(b, a);
  EXPECT_EQ(heap.block_size(b), 64000u);
  EXPECT_EQ(heap.used(), 64000u);
  EXPECT_EQ(heap.allocate(64000), nullptr) << "the budget holds for kept blocks as for new ones";
  heap.release(b);

  heap.fail_allocation(heap.allocation_count() + 1);
  EXPECT_EQ(heap.allocate(64000), nullptr) << "the n-th allocation fails also when a kept block fits";
  void* c = heap.allocate(64000);
  EXPECT_EQ(c, a);
  void* d = heap.allocate(5);
  EXPECT_NE(d, nullptr);
  EXPECT_NE(d, c);
  std::memset(d, 1, 5);
  heap.release(c);
  heap.release(d);
  EXPECT_EQ(heap.used(), 0u);
  EXPECT_EQ(heap.blocks(), 0u);
  void* e = heap.allocate(5);
  EXPECT_EQ(e, d) << "the newest block of the size asked for";
  heap.free_all();
  EXPECT_EQ(heap.used(), 0u);
}

// Blocks returned in any order, more of them than are kept: each is returned once (a second free
// and a free of a block given back to the host are left alone), and the count of blocks held and
// the bytes in use are the program's only.
TEST(Heap, BlocksReturnedInAnyOrderAreReturnedOnce) {
  pc::Heap heap;
  std::vector<void*> held;
  for (uint32_t size = 1; size <= 8; ++size) held.push_back(heap.allocate(size * 100));
  EXPECT_EQ(heap.blocks(), 8u);
  EXPECT_EQ(heap.used(), 3600u);
  // The block given out last, then the first, then the rest from the newest: more than are kept.
  const size_t order[] = {7, 0, 6, 5, 4, 3, 2, 1};
  size_t used = heap.used();
  for (size_t k = 0; k < std::size(order); ++k) {
    void* block = held[order[k]];
    ASSERT_EQ(heap.block_size(block), (order[k] + 1) * 100u);
    heap.release(block);
    used -= (order[k] + 1) * 100;
    EXPECT_EQ(heap.block_size(block), 0u) << "block " << order[k];
    EXPECT_EQ(heap.used(), used) << "block " << order[k];
    EXPECT_EQ(heap.blocks(), 7u - k);
    for (size_t j = 0; j <= k; ++j) heap.release(held[order[j]]);  // freed before: left alone
    EXPECT_EQ(heap.used(), used) << "block " << order[k] << " freed again";
    EXPECT_EQ(heap.blocks(), 7u - k);
  }
  void* again = heap.allocate(200);
  EXPECT_EQ(again, held[1]) << "a kept block of the size";
  heap.release(again);
  heap.release(again);
  EXPECT_EQ(heap.blocks(), 0u);
  EXPECT_EQ(heap.used(), 0u);
}

#if defined(__SANITIZE_ADDRESS__)
// A block kept for reuse is out of bounds for the sanitizer until it is given out again.
TEST(HeapDeathTest, AKeptBlockIsStillFoundUsedAfterItsFree) {
  pc::Heap heap;
  auto* block = static_cast<volatile uint8_t*>(heap.allocate(100));
  ASSERT_NE(block, nullptr);
  block[10] = 1;
  heap.release(const_cast<uint8_t*>(block));
  EXPECT_DEATH(block[10] = 2, "use-after-poison");
}
#endif
