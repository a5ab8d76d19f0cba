// The heap's record of the blocks it gave out: block address (never 0) to size, in one open-addressed
// table (linear probing, deletion by moving entries back), so that a malloc or free of the
// program's costs no allocation of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pc {

class BlockTable {
 public:
  BlockTable() : slots_(INITIAL_SLOTS) {}

  void insert(uintptr_t block, size_t size);
  // The size of a block in the table, or false.
  bool find(uintptr_t block, size_t& size) const;
  // Takes a block out; false when it is not in the table.
  bool erase(uintptr_t block);
  size_t size() const { return count_; }
  template <class F>
  void for_each(F f) const {
    for (const Slot& s : slots_) {
      if (s.block) f(s.block, s.size);
    }
  }
  void clear();

 private:
  struct Slot {
    uintptr_t block = 0;
    size_t size = 0;
  };
  static constexpr size_t INITIAL_SLOTS = 1024;  // a power of two

  size_t home(uintptr_t block) const {
    const uintptr_t key = block >> 4;
    return static_cast<size_t>(key * 0x9E3779B97F4A7C15ull >> 32) & (slots_.size() - 1);
  }
  size_t slot_of(uintptr_t block) const;  // its slot, or the empty slot where it would go
  void grow();

  std::vector<Slot> slots_;
  size_t count_ = 0;
};

}  // namespace pc
