// The heap's table of blocks against a plain map: the same answers after any mix of inserts and
// erases, through growth and through runs of entries that share their home slot.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "platform/pc/block_table.h"

namespace {

TEST(BlockTable, AnswersAsAMapDoesThroughGrowthAndErasedRuns) {
  struct Case {
    const char* name;
    uintptr_t stride;  // addresses 16 apart spread over the slots; 1 << 20 apart crowd together
    int keys;
  };
  for (const Case& c : {Case{"spread", 16, 3000}, Case{"crowded", uintptr_t{1} << 20, 600}}) {
    pc::BlockTable table;
    std::map<uintptr_t, size_t> model;
    std::mt19937 random(7);
    for (int step = 0; step < 20000; ++step) {
      const uintptr_t a = 0x10000 + c.stride * (random() % c.keys);
      if (random() % 3 == 0) {
        EXPECT_EQ(table.erase(a), model.erase(a) == 1) << c.name << " step " << step;
      } else {
        const size_t size = random() % 65536;
        table.insert(a, size);
        model[a] = size;
      }
      ASSERT_EQ(table.size(), model.size()) << c.name << " step " << step;
    }
    for (int k = 0; k < c.keys; ++k) {
      const uintptr_t a = 0x10000 + c.stride * k;
      size_t size = 0;
      const auto it = model.find(a);
      ASSERT_EQ(table.find(a, size), it != model.end()) << c.name << " key " << k;
      if (it != model.end()) {
        EXPECT_EQ(size, it->second) << c.name << " key " << k;
      }
    }
    size_t seen = 0;
    table.for_each([&](uintptr_t, size_t) { ++seen; });
    EXPECT_EQ(seen, model.size()) << c.name;
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    size_t size = 0;
    EXPECT_FALSE(table.find(uintptr_t{0x10000}, size));
  }
}

}  // namespace
