#include "platform/pc/heap.h"

#include <cstdlib>

namespace pc {

void Heap::reset() {
  free_all();
  allocations_ = 0;
}

void* Heap::allocate(uint32_t size) {
  ++allocations_;
  if (failAllocation_ != 0 && allocations_ == failAllocation_) return nullptr;
  if (used_ + size > budget_) return nullptr;
  void* p = std::malloc(size ? size : 1);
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
  std::free(p);
}

void Heap::free_all() {
  blocks_.for_each([](uintptr_t p, size_t) { std::free(reinterpret_cast<void*>(p)); });
  blocks_.clear();
  used_ = 0;
}

size_t Heap::block_size(const void* p) const {
  size_t size = 0;
  return blocks_.find(reinterpret_cast<uintptr_t>(p), size) ? size : 0;
}

}  // namespace pc
