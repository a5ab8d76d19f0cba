/*
 * Gives out malloc blocks and reuses returned ones, kept as spares, for requests of the same size.
 * A spare stays in blocks_, so held_size has to tell it from a block in use. give_back and
 * free_all are where memory returns to the C library.
 */
#include "platform/pc/heap.h"

#include <cstdlib>

namespace pc {

void* Heap::take_block(uint32_t size) {
  for (size_t i = spareCount_; i-- > 0;) {
    if (spares_[i].size != size) continue;
    void* p = spares_[i].block;
    for (size_t j = i; j + 1 < spareCount_; ++j) spares_[j] = spares_[j + 1];
    spares_[--spareCount_] = Spare{};
    set_kept(p, size, false);
    return p;
  }
  // malloc(0) may return null, which would look like a failure; the table still records size 0.
  void* p = std::malloc(size ? size : 1);
  if (p) blocks_.insert(reinterpret_cast<uintptr_t>(p), size);
  return p;
}

void Heap::give_back(size_t i) {
  Spare spare = spares_[i];
  for (size_t j = i; j + 1 < spareCount_; ++j) spares_[j] = spares_[j + 1];
  spares_[--spareCount_] = Spare{};
  blocks_.erase(reinterpret_cast<uintptr_t>(spare.block));
  set_kept(spare.block, spare.size, false);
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

void Heap::reset() {
  free_all();
  allocations_ = 0;
}

void Heap::release_other(void* p) {
  size_t size = 0;
  if (!held_size(p, size)) return;  // not a block of this heap, or returned already: left alone
  used_ -= size;
  --held_;
  keep_spare(p, static_cast<uint32_t>(size));
}

void Heap::free_all() {
  while (spareCount_ > 0) give_back(spareCount_ - 1);
  // The spares had to go first: they are in blocks_ too and would otherwise be freed twice.
  blocks_.for_each([](uintptr_t p, size_t) { std::free(reinterpret_cast<void*>(p)); });
  blocks_.clear();
  used_ = 0;
  held_ = 0;
  lastGiven_ = Spare{};
}

size_t Heap::block_size(const void* p) const {
  size_t size = 0;
  // 0 means either a block of size zero or a pointer not held.
  return held_size(p, size) ? size : 0;
}

}  // namespace pc
