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
  for (size_t i = 0; i < SPARES; ++i) {
    if (spares_[i].block == nullptr || spares_[i].size != size) continue;
    void* p = spares_[i].block;
    for (size_t j = i; j + 1 < SPARES; ++j) spares_[j] = spares_[j + 1];
    spares_[SPARES - 1] = Spare{};
    KARMU_UNPOISON(p, size ? size : 1);
    return p;
  }
  return nullptr;
}

void Heap::give_back(Spare& spare) {
  if (!spare.block) return;
  KARMU_UNPOISON(spare.block, spare.size ? spare.size : 1);
  std::free(spare.block);
  spare = Spare{};
}

void Heap::keep_spare(void* block, uint32_t size) {
  give_back(spares_[SPARES - 1]);
  for (size_t j = SPARES - 1; j > 0; --j) spares_[j] = spares_[j - 1];
  spares_[0] = Spare{block, size};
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
  if (!p) p = std::malloc(size ? size : 1);
  if (!p) return nullptr;
  blocks_.insert(reinterpret_cast<uintptr_t>(p), size);
  used_ += size;
  return p;
}

void Heap::release(void* p) {
  if (!p) return;
  size_t size = 0;
  if (!blocks_.find(reinterpret_cast<uintptr_t>(p), size)) return;  // not a block of this heap: leave it alone
  used_ -= size;
  blocks_.erase(reinterpret_cast<uintptr_t>(p));
  keep_spare(p, static_cast<uint32_t>(size));
}

void Heap::free_all() {
  blocks_.for_each([](uintptr_t p, size_t) { std::free(reinterpret_cast<void*>(p)); });
  blocks_.clear();
  used_ = 0;
  for (Spare& spare : spares_) give_back(spare);
}

size_t Heap::block_size(const void* p) const {
  size_t size = 0;
  return blocks_.find(reinterpret_cast<uintptr_t>(p), size) ? size : 0;
}

}  // namespace pc
