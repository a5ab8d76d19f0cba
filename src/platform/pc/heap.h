// The program's heap: blocks given out from a budget of bytes (640 KiB by default), a failed
// allocation returning null. For tests, the n-th allocation of a run can be made to fail.
//
// Blocks are the host's own memory, so a write outside a block is found by the sanitizers. A
// pointer the heap did not give out is left alone by free.
//
// The game takes and returns a block of the same size for every sprite it draws, so the last few
// blocks returned are kept back from the host's allocator and given out again for a request of
// their size (under the address sanitizer they are poisoned meanwhile, so that a use after free is
// still found). The budget, the count of allocations and which ones fail are as without them. A
// kept block stays in the block table (a spare is one of the kept blocks), and the block given
// out last is known without a look-up: the game's sprite drawing frees it next. That way (the
// newest spare of the size asked for, the block given out last returned) is here in the header.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc/block_table.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace pc {

class Heap {
 public:
  Heap() = default;
  ~Heap() { free_all(); }
  Heap(const Heap&) = delete;
  Heap& operator=(const Heap&) = delete;

  // A new run: every block returned, the allocation count back to 0.
  void reset();

  void* allocate(uint32_t size) {
    ++allocations_;
    if (failAllocation_ != 0 && allocations_ == failAllocation_) return nullptr;
    if (used_ + size > budget_) return nullptr;
    void* p = spareCount_ > 0 && spares_[spareCount_ - 1].size == size ? take_newest_spare() : take_block(size);
    if (!p) return nullptr;
    used_ += size;
    ++held_;
    lastGiven_ = Spare{p, size};
    return p;
  }
  void release(void* block) {
    if (block == nullptr || block != lastGiven_.block) {
      release_other(block);
      return;
    }
    const uint32_t size = lastGiven_.size;
    lastGiven_ = Spare{};
    used_ -= size;
    --held_;
    keep_spare(block, size);
  }
  // Returns every block still held (the end of a run).
  void free_all();

  void set_budget(size_t bytes) { budget_ = bytes; }
  size_t used() const { return used_; }
  size_t blocks() const { return held_; }
  // Makes allocation number n (counted from 1 since the run began) fail; 0 for none.
  void fail_allocation(uint32_t n) { failAllocation_ = n; }
  uint32_t allocation_count() const { return allocations_; }
  // Size of a block given out by the heap, 0 when `p` is not one.
  size_t block_size(const void* p) const;

 private:
  struct Spare {
    void* block = nullptr;
    uint32_t size = 0;
  };
  static constexpr size_t SPARES = 4;
  // A kept block is out of bounds for the address sanitizer until it is given out again.
  static void set_kept(void* block, uint32_t size, bool kept) {
#if defined(__SANITIZE_ADDRESS__)
    if (kept) {
      ASAN_POISON_MEMORY_REGION(block, size ? size : 1);
    } else {
      ASAN_UNPOISON_MEMORY_REGION(block, size ? size : 1);
    }
#else
    (void)block, (void)size, (void)kept;
#endif
  }
  void* take_newest_spare() {
    void* p = spares_[--spareCount_].block;
    set_kept(p, spares_[spareCount_].size, false);
    spares_[spareCount_] = Spare{};
    return p;
  }
  // A kept block of `size` bytes taken out of the spares, else a new one from the host; null
  // when there is none.
  void* take_block(uint32_t size);
  // Keeps a returned block, giving the oldest spare back to the host when all are taken.
  void keep_spare(void* block, uint32_t size) {
    if (spareCount_ == SPARES) give_back(0);
    spares_[spareCount_++] = Spare{block, size};
    set_kept(block, size, true);
  }
  // release of a block other than the one given out last.
  void release_other(void* block);
  // Returns spare `i` to the host's allocator and takes it out of the table and the spares.
  void give_back(size_t i);
  bool is_spare(const void* block) const;
  // The size of a block the program holds, or false.
  bool held_size(const void* block, size_t& size) const;

  size_t budget_ = 655360;
  size_t used_ = 0;
  size_t held_ = 0;  // blocks the program holds
  uint32_t allocations_ = 0;
  uint32_t failAllocation_ = 0;
  BlockTable blocks_;
  std::array<Spare, SPARES> spares_{};  // oldest first
  size_t spareCount_ = 0;
  Spare lastGiven_;  // the block given out last, while the program holds it
};

}  // namespace pc
