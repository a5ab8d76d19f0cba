/*
 * Computes 64-bit fingerprints of the VGA's frame buffer and DAC, either from scratch or from what
 * changed since the last look. Formats 1 and 2 run one chained hash through the frame and on into
 * the DAC; format 3 hashes blocks separately and chains the results. The incremental printer must
 * give the same value as the full computation, so both use the same hash functions. It first finds
 * and copies the changed blocks, then notes the VGA's counts, and then hashes again what the
 * changes reach.
 */
#include "platform/demo/screen_print.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/pc/vga.h"

namespace pc {

// `h` is the state to go on from: hashing A and then B with A's result equals hashing both in one
// piece. ScreenPrinter's saved states rest on this.
uint64_t fnv1a(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * FNV_PRIME;
  return h;
}

namespace {

uint64_t little_endian_word(const uint8_t* p) {
  uint64_t word;
  std::memcpy(&word, p, 8);
  // Swapped on a big-endian host, so that the same bytes give the same print there.
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

}  // namespace

uint64_t fnv1a_words(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i + 8 <= n; i += 8) h = (h ^ little_endian_word(p + i)) * FNV_PRIME;
  return h;
}

uint64_t fnv1a_lanes(const void* data, size_t n) {
  const auto* p = static_cast<const uint8_t*>(data);
  // Four variables rather than an array, so that the lanes stay in registers.
  uint64_t h0 = FNV_BASIS, h1 = FNV_BASIS, h2 = FNV_BASIS, h3 = FNV_BASIS;
  for (size_t i = 0; i + 32 <= n; i += 32) {
    h0 = (h0 ^ little_endian_word(p + i)) * FNV_PRIME;
    h1 = (h1 ^ little_endian_word(p + i + 8)) * FNV_PRIME;
    h2 = (h2 ^ little_endian_word(p + i + 16)) * FNV_PRIME;
    h3 = (h3 ^ little_endian_word(p + i + 24)) * FNV_PRIME;
  }
  uint64_t h = FNV_BASIS;
  for (const uint64_t lane : {h0, h1, h2, h3}) h = (h ^ lane) * FNV_PRIME;
  return h;
}

namespace {

using Hash = uint64_t (*)(const void*, size_t, uint64_t);

Hash screen_hash(int format) { return format == 1 ? fnv1a : fnv1a_words; }

// The last block may be short: with a 64000-byte frame buffer, block 62 starts at 63488 and has
// 512 bytes.
size_t block_bytes(size_t k) { return std::min(SCREEN_BLOCK_BYTES, SCREEN_BYTES - k * SCREEN_BLOCK_BYTES); }

// Copies a block (n a multiple of 32) in 32-byte pieces: the compiler's own inline copy of a
// 1 KB block (a string move) takes several times as long.
void copy_block(uint8_t* to, const uint8_t* from, size_t n) {
  for (size_t i = 0; i < n; i += 32) std::memcpy(to + i, from + i, 32);
}

uint64_t block_hash(const uint8_t* frame, size_t k) {
  return fnv1a_lanes(frame + k * SCREEN_BLOCK_BYTES, block_bytes(k));
}

// Version 3's print from the blocks' hashes and the DAC.
uint64_t blockwise_print(const uint64_t* blockHashes, const uint8_t* dac, size_t dacBytes) {
  uint64_t h = FNV_BASIS;
  for (size_t k = 0; k < SCREEN_BLOCKS; ++k) h = (h ^ blockHashes[k]) * FNV_PRIME;
  return fnv1a_words(dac, dacBytes, h);
}

}  // namespace

uint64_t screen_print(const Vga& vga, int format) {
  if (format >= 3) {
    uint64_t blockHashes[SCREEN_BLOCKS];
    for (size_t k = 0; k < SCREEN_BLOCKS; ++k) blockHashes[k] = block_hash(vga.memory(), k);
    return blockwise_print(blockHashes, vga.dac().data(), vga.dac().size());
  }
  const Hash hash = screen_hash(format);
  const uint64_t h = hash(vga.memory(), SCREEN_BYTES, FNV_BASIS);
  return hash(vga.dac().data(), vga.dac().size(), h);
}

ScreenPrinter::ScreenPrinter(int format)
    : hash_(screen_hash(format)), blockwise_(format >= 3), frame_(SCREEN_BYTES), dac_(768) {}

static_assert(SCREEN_BLOCK_BYTES == FRAME_PIECE_BYTES && SCREEN_BLOCKS < 64,
              "a block is a piece of the VGA's marked writes, a bit of its word");

size_t ScreenPrinter::take_changed_blocks(const Vga& vga, bool firstLook, bool anywhere) {
  const uint8_t* frame = vga.memory();
  size_t first = SCREEN_BLOCKS;
  // The low SCREEN_BLOCKS bits: 63 blocks give a shift by 1. Higher bits would index past the
  // frame.
  constexpr uint64_t ALL_BLOCKS = ~0ull >> (64 - SCREEN_BLOCKS);
  // The step clears the lowest set bit, so blocks come in rising order: 10100 in binary gives
  // block 2, then 4. The chained formats need this, as they stop at the first difference.
  for (uint64_t blocks = (anywhere ? ~0ull : vga.pieces_marked_since(markedWrites_)) & ALL_BLOCKS; blocks != 0;
       blocks &= blocks - 1) {
    const auto k = static_cast<size_t>(std::countr_zero(blocks));
    uint8_t* copy = &frame_[k * SCREEN_BLOCK_BYTES];
    const uint8_t* now = frame + k * SCREEN_BLOCK_BYTES;
    // No comparison at the first look: a blank block would equal the zeroed copy and be left
    // without a hash.
    if (!firstLook && std::memcmp(now, copy, block_bytes(k)) == 0) continue;
    if (!blockwise_) {
      // The chained hashes go on from the first change over the rest of the frame: that is
      // taken whole from there.
      std::memcpy(copy, now, SCREEN_BYTES - k * SCREEN_BLOCK_BYTES);
      return k;
    }
    copy_block(copy, now, block_bytes(k));
    hashes_[k] = block_hash(frame, k);
    first = std::min(first, k);
  }
  return first;
}

uint64_t ScreenPrinter::print(const Vga& vga) {
  // Another VGA counts as a first look, since the copy and the counts belong to the one seen
  // before.
  const bool firstLook = seen_ != &vga;
  const bool anywhere = firstLook || vga.hand_outs() != handOuts_ || vga.kept_pointer_open();
  const size_t first = take_changed_blocks(vga, firstLook, anywhere);
  const bool dacChanged =
      firstLook || (vga.generation() != generation_ && std::memcmp(vga.dac().data(), dac_.data(), dac_.size()) != 0);
  // Noted before the early return, so the next look counts from this one even when nothing
  // changed.
  seen_ = &vga;
  handOuts_ = vga.hand_outs();
  markedWrites_ = vga.marked_writes();
  generation_ = vga.generation();
  if (first == SCREEN_BLOCKS && !dacChanged) return print_;
  if (dacChanged) std::memcpy(dac_.data(), vga.dac().data(), dac_.size());
  if (blockwise_) {
    print_ = blockwise_print(hashes_, dac_.data(), dac_.size());
    return print_;
  }
  // hashes_[k] depends on the blocks before k alone, so the states up to `first` still hold. With
  // `first` 40, states 41 onwards are worked out again; when only the DAC changed the loop does
  // nothing and the state after the frame is reused.
  hashes_[0] = FNV_BASIS;
  for (size_t k = first; k < SCREEN_BLOCKS; ++k) {
    hashes_[k + 1] = hash_(&frame_[k * SCREEN_BLOCK_BYTES], block_bytes(k), hashes_[k]);
  }
  print_ = hash_(dac_.data(), dac_.size(), hashes_[SCREEN_BLOCKS]);
  return print_;
}

}  // namespace pc
