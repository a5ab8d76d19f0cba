/*
 * slot_of probes from a block's home slot to the block itself or the first empty slot, and the
 * other operations build on it; insert grows the table before it would be more than half full, so
 * an empty slot remains to end the probes.
 */
#include "platform/pc/block_table.h"

namespace pc {

size_t BlockTable::slot_of(uintptr_t block) const {
  const size_t mask = slots_.size() - 1;
  size_t i = home(block);
  while (slots_[i].block && slots_[i].block != block) i = (i + 1) & mask;
  return i;
}

void BlockTable::insert(uintptr_t block, size_t size) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  Slot& s = slots_[slot_of(block)];
  if (!s.block) ++count_;
  s = Slot{block, size};
}

bool BlockTable::find(uintptr_t block, size_t& size) const {
  const Slot& s = slots_[slot_of(block)];
  if (!s.block) return false;
  size = s.size;
  return true;
}

bool BlockTable::erase(uintptr_t block) {
  const size_t mask = slots_.size() - 1;
  size_t i = slot_of(block);
  if (!slots_[i].block) return false;
  slots_[i] = Slot{};
  --count_;
  // Entries after the hole that could have lived in it move back, so that no search stops early.
  for (size_t j = (i + 1) & mask; slots_[j].block; j = (j + 1) & mask) {
    const size_t h = home(slots_[j].block);
    // The entry stays when its home lies after hole i, up to j, counted round the end. With i =
    // 1022 and j = 1, home 1023 stays but home 1022 moves.
    const bool between = i <= j ? (i < h && h <= j) : (i < h || h <= j);
    if (between) continue;
    slots_[i] = slots_[j];
    slots_[j] = Slot{};
    i = j;
  }
  return true;
}

void BlockTable::clear() {
  slots_.assign(INITIAL_SLOTS, Slot{});
  count_ = 0;
}

void BlockTable::grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  count_ = 0;
  for (const Slot& s : old) {
    if (s.block) insert(s.block, s.size);
  }
}

}  // namespace pc
