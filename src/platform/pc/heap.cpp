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
  blocks_[p] = size;
  used_ += size;
  return p;
}

void Heap::release(void* p) {
  if (!p) return;
  auto it = blocks_.find(p);
  if (it == blocks_.end()) return;  // not a block of this heap: leave it alone
  used_ -= it->second;
  blocks_.erase(it);
  std::free(p);
}

void Heap::free_all() {
  for (auto& [p, size] : blocks_) std::free(const_cast<void*>(p));
  blocks_.clear();
  used_ = 0;
}

size_t Heap::block_size(const void* p) const {
  auto it = blocks_.find(p);
  return it == blocks_.end() ? 0 : it->second;
}

}  // namespace pc
