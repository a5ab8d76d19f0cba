// The fingerprints of demos: FNV-1a for files and text, and the screen's (frame buffer and DAC)
// as each format version of a demo takes it.
//
// Version 1 hashes the frame buffer and then the DAC a byte at a time (FNV-1a 64), version 2 the
// same as 64-bit little-endian words. Version 3 hashes the frame buffer in blocks of 1024 bytes
// (the last one 512), each block by itself with the four-lane hash, then the blocks' hashes one
// after the other as words and the DAC's words after them: a block the program did not touch
// keeps its hash, so a screen looked at again and again is hashed only where it changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/pc_numbers.h"

namespace pc {

class Vga;

// FNV-1a, 64 bits: the fingerprints of screens, files and text.
constexpr uint64_t FNV_BASIS = 0xcbf29ce484222325ull;
constexpr uint64_t FNV_PRIME = 0x100000001b3ull;
uint64_t fnv1a(const void* data, size_t n, uint64_t h = FNV_BASIS);
// FNV-1a taking 64-bit little-endian words instead of bytes (n a multiple of 8): the same
// multiply once for every 8 bytes.
uint64_t fnv1a_words(const void* data, size_t n, uint64_t h = FNV_BASIS);
// The word hash in four lanes (n a multiple of 32): lane i takes words i, i + 4, i + 8 ... from
// the basis; the result is the word hash of the four lanes' hashes. The four multiplies of a
// step do not wait for each other.
uint64_t fnv1a_lanes(const void* data, size_t n);

// The frame buffer's blocks in version 3's fingerprint.
constexpr size_t SCREEN_BLOCK_BYTES = 1024;
constexpr size_t SCREEN_BLOCKS = (SCREEN_BYTES + SCREEN_BLOCK_BYTES - 1) / SCREEN_BLOCK_BYTES;
static_assert(SCREEN_BYTES % 32 == 0 && SCREEN_BLOCK_BYTES % 32 == 0, "the frame buffer's blocks are hashed in whole lanes");

// The frame buffer and the DAC, as demos of format version `format` (1..3) print them.
uint64_t screen_print(const Vga& vga, int format);

// screen_print for a machine looked at again and again: the same value, with a copy of the frame
// buffer and the DAC as last looked at, worked out again only from what changed since. Version 3
// hashes again only the blocks that differ from the copy. Versions 1 and 2 take the bytes (or
// words) one after the other, so the hash state at the start of every block is kept and the hash
// goes on from the first block that differs; the DAC is taken anew whenever anything changed.
// The VGA's counts tell what may differ: every block after a hand-out of the frame buffer or while
// the program may write through a pointer it kept, else only the blocks marked written; the DAC
// only after a change of the generation.
class ScreenPrinter {
 public:
  explicit ScreenPrinter(int format);
  uint64_t print(const Vga& vga);

 private:
  // The blocks that differ from the copy taken anew into it (all of them at the first look),
  // looking at every block or at those marked written since the last look only; the first of
  // them, SCREEN_BLOCKS when none did.
  size_t take_changed_blocks(const Vga& vga, bool firstLook, bool anywhere);
  uint64_t (*hash_)(const void*, size_t, uint64_t);
  bool blockwise_;
  // The VGA at the last look, and its counts then.
  const Vga* seen_ = nullptr;
  uint64_t handOuts_ = 0, markedWrites_ = 0, generation_ = 0;
  std::vector<uint8_t> frame_;  // the frame buffer at the last look
  std::vector<uint8_t> dac_;    // the DAC at the last look
  // Version 3: each block's own hash. Versions 1, 2: the hash state before each block, the last
  // after the whole frame.
  uint64_t hashes_[SCREEN_BLOCKS + 1] = {};
  uint64_t print_ = 0;
};

}  // namespace pc
