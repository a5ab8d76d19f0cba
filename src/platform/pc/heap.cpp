#include "platform/pc/heap.h"

#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define KARMU_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define KARMU_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define KARMU_POISON(p, n) ((void)(p), (void)(n))
#define KARMU_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace pc {

void* Heap::take_spare(uint32_t size) {
  for (size_t i = spareCount_; i-- > 0;) {
    if (spares_[i].size != size) continue;
    void* p = spares_[i].block;
    for (size_t j = i; j + 1 < spareCount_; ++j) spares_[j] = spares_[j + 1];
    spares_[--spareCount_] = Spare{};
    KARMU_UNPOISON(p, size ? size : 1);
    return p;
  }
  return nullptr;
}

void Heap::give_back(size_t i) {
  Spare spare = spares_[i];
  for (size_t j = i; j + 1 < spareCount_; ++j) spares_[j] = spares_[j + 1];
  spares_[--spareCount_] = Spare{};
  blocks_.erase(reinterpret_cast<uintptr_t>(spare.block));
  KARMU_UNPOISON(spare.block, spare.size ? spare.size : 1);
  std::free(spare.block);
}

bool Heap::is_spare(const void* block) const {
  for (size_t i = 0; i < spareCount_; ++i) {
    if (spares_[i].block == block) return true;
  }
  return false;
}

bool Heap::held_size(const void* block, size_t& size) const {
  if (block == nullptr) return false;
  if (block == lastGiven_.block) {
    size = lastGiven_.size;
    return true;
  }
  return blocks_.find(reinterpret_cast<uintptr_t>(block), size) && !is_spare(block);
}

void Heap::keep_spare(void* block, uint32_t size) {
  if (spareCount_ == SPARES) give_back(0);
  spares_[spareCount_++] = Spare{block, size};
  KARMU_POISON(block, size ? size : 1);
}

void Heap::reset() {
  free_all();
  allocations_ = 0;
}

void* Heap::allocate(uint32_t size) {
  ++allocations_;
  if (failAllocation_ != 0 && allocations_ == failAllocation_) return nullptr;
  if (used_ + size > budget_) return nullptr;
  void* p = take_spare(size);
  if (!p) {
    p = std::malloc(size ? size : 1);
    if (!p) return nullptr;
    blocks_.insert(reinterpret_cast<uintptr_t>(p), size);
  }
  used_ += size;
  ++held_;
  lastGiven_ = Spare{p, size};
  return p;
}

void Heap::release(void* p) {
  size_t size = 0;
  if (!held_size(p, size)) return;  // not a block of this heap, or returned already: left alone
  if (p == lastGiven_.block) lastGiven_ = Spare{};
  used_ -= size;
  --held_;
  keep_spare(p, static_cast<uint32_t>(size));
}

void Heap::free_all() {
  while (spareCount_ > 0) give_back(spareCount_ - 1);
  blocks_.for_each([](uintptr_t p, size_t) { std::free(reinterpret_cast<void*>(p)); });
  blocks_.clear();
  used_ = 0;
  held_ = 0;
  lastGiven_ = Spare{};
}

size_t Heap::block_size(const void* p) const {
  size_t size = 0;
  return held_size(p, size) ? size : 0;
}

}  // namespace pc
