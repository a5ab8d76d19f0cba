// The VGA: the A000h segment, the DAC with its ports, and the video BIOS (INT 10h).
//
// INT 10h: AH = 00h sets mode AL (13h clears the frame buffer unless bit 7 of AL is set and loads
// the power-on palette; 03h is text); AX = 1012h sets CX DAC entries from BX on from the table at
// ES:DX, AX = 1017h reads them into it; AH = 0Fh gives the mode in AL and the columns in AH.
// The DAC ports: an index written to 3C8h (3C7h), then three bytes written to (read from) 3C9h
// for each entry, the index moving on after every third byte. DAC values are 6 bits.
//
// Everything shown counts in `generation`, except writes to the frame buffer, which the program
// makes straight into memory: a host finds those by looking. What a look must take again is
// known from three counts. Every hand-out of the writable frame buffer (`memory()`, which
// pc::video_memory() gives the program) counts in `hand_outs`: the program may write anywhere
// with it until its next service call (pc.h). While the frame is open to the program (the mouse
// driver's pointer hidden, the time a DOS program draws in) it may write anywhere through a
// pointer handed out since the frame opened, which it kept. The VGA's own writes (a mode set's
// clearing), the mouse driver's (the pointer) and the program's rows named to pc::video_rows()
// are marked: each marking counts in `marked_writes`, and each 1 KB piece keeps the count at
// its last marking as the next look finds it (a marking only sets the piece's bit, which the
// next reading of the counts files under the present count: the same answer to a look).
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/pc/bus.h"
#include "platform/pc_numbers.h"

namespace pc {

// The frame buffer's pieces, as writes are marked.
constexpr size_t FRAME_PIECE_BYTES = 1024;
constexpr size_t FRAME_PIECES = VIDEO_SEGMENT_SIZE / FRAME_PIECE_BYTES;
static_assert(FRAME_PIECES == 64, "the pieces marked since the last look are the bits of one word");

class Vga final : public PortDevice, public InterruptService {
 public:
  Vga();
  // Power-on state: text mode, the frame buffer cleared, the power-on palette.
  void reset();

  // The frame buffer to write in, anywhere: a hand-out.
  uint8_t* memory() {
    ++handOuts_;
    return memory_.data();
  }
  const uint8_t* memory() const { return memory_.data(); }
  const std::array<uint8_t, 768>& dac() const { return dac_; }
  uint8_t mode() const { return mode_; }
  uint64_t generation() const { return generation_; }

  // The frame buffer for a writer of only the rows first .. first + count - 1 of the screen
  // (bytes first * 320 on): those rows' pieces are marked written, and it is no hand-out. Rows
  // past the screen's last are not on it; a range starting above row 0 or counting below 0
  // marks every piece. Here in the header: the game names its rows at every sprite it draws.
  uint8_t* rows_to_write(int first, int count) {
    if (first < 0 || count < 0) {
      mark_written(0, memory_.size());
    } else {
      const int from = std::min(first, SCREEN_H), to = std::clamp(first + count, from, SCREEN_H);
      mark_written(static_cast<size_t>(from) * SCREEN_W, static_cast<size_t>(to - from) * SCREEN_W);
    }
    return memory_.data();
  }
  uint64_t hand_outs() const { return handOuts_; }
  // Closing the frame after a hand-out while it was open counts as one more hand-out: the pointer
  // may have been written through up to the closing.
  void set_open_to_program(bool open) {
    if (open && !openToProgram_) handOutsAtOpening_ = handOuts_;
    if (!open && kept_pointer_open()) ++handOuts_;
    openToProgram_ = open;
  }
  bool open_to_program() const { return openToProgram_; }
  // Whether the program may now write anywhere through a pointer it kept: one handed out since
  // the frame opened, while it stays open.
  bool kept_pointer_open() const { return openToProgram_ && handOuts_ != handOutsAtOpening_; }
  uint64_t marked_writes() const {
    file_markings();
    return markedWrites_;
  }
  // The marked write count at the last marking of piece `k` (0 when none was), as a look finds
  // it: a piece marked since the last reading of the counts has the present count.
  uint64_t piece_written_at(size_t k) const {
    file_markings();
    return pieceWrittenAt_[k];
  }
  // The pieces marked since the marked write count was `count` (one a reading of it gave), as
  // bits: bit k for piece k, true when piece_written_at(k) > count. At once when `count` is
  // the count at the last reading, as a look at every print has it.
  uint64_t pieces_marked_since(uint64_t count) const {
    if (count == filedAt_) return unfiledPieces_;
    file_markings();
    uint64_t bits = 0;
    for (size_t k = 0; k < FRAME_PIECES; ++k) bits |= static_cast<uint64_t>(pieceWrittenAt_[k] > count) << k;
    return bits;
  }
  // The visible screen (first 64000 bytes through the DAC), 8-bit RGB per pixel.
  std::vector<uint8_t> screen_rgb() const;
  // Listeners of mode sets (the mouse driver, the host), called in the order added.
  void on_mode_set(std::function<void(uint8_t mode)> listener) { modeListeners_.push_back(std::move(listener)); }

  // INT 10h.
  void call(const Regs& in, Regs& out, const void* esdx) override;
  // Ports 3C7h, 3C8h, 3C9h. Here in the header: the fades write the DAC a quarter of a million
  // times a game, and the virtual PC calls this directly.
  void port_out(uint16_t port, uint8_t value) override {
    if (port == PORT_DAC_DATA) {
      dac_write(value);
    } else if (port == PORT_DAC_WRITE_INDEX) {
      dacWriteIndex_ = value;
      dacWritePhase_ = 0;
    } else if (port == PORT_DAC_READ_INDEX) {
      dacReadIndex_ = value;
      dacReadPhase_ = 0;
    }
  }
  uint8_t port_in(uint16_t port) override;

 private:
  void set_mode(uint8_t al);
  void mark_written(size_t offset, size_t bytes) {
    if (bytes == 0) return;
    ++markedWrites_;
    const size_t first = offset / FRAME_PIECE_BYTES, last = (offset + bytes - 1) / FRAME_PIECE_BYTES;
    unfiledPieces_ |= (~0ull >> (63 - last)) & (~0ull << first);
  }
  // The pieces marked since the counts were last read take the present count.
  void file_markings() const {
    for (uint64_t bits = unfiledPieces_; bits != 0; bits &= bits - 1) {
      pieceWrittenAt_[static_cast<size_t>(std::countr_zero(bits))] = markedWrites_;
    }
    unfiledPieces_ = 0;
    filedAt_ = markedWrites_;
  }
  void dac_write(uint8_t v) {
    dacLatch_[dacWritePhase_++] = v & 63;
    if (dacWritePhase_ < 3) return;
    const size_t i = (dacWriteIndex_ & 255) * 3u;
    dac_[i] = dacLatch_[0], dac_[i + 1] = dacLatch_[1], dac_[i + 2] = dacLatch_[2];
    dacWriteIndex_ = (dacWriteIndex_ + 1) & 255;
    dacWritePhase_ = 0;
    ++generation_;
  }
  uint8_t dac_read();

  std::vector<uint8_t> memory_;
  std::array<uint8_t, 768> dac_{};
  uint8_t mode_ = MODE_TEXT;
  uint16_t dacWriteIndex_ = 0, dacReadIndex_ = 0;
  uint8_t dacWritePhase_ = 0, dacReadPhase_ = 0;
  std::array<uint8_t, 3> dacLatch_{};
  uint64_t generation_ = 0;
  uint64_t handOuts_ = 0;
  bool openToProgram_ = false;
  uint64_t handOutsAtOpening_ = 0;
  uint64_t markedWrites_ = 0;
  mutable std::array<uint64_t, FRAME_PIECES> pieceWrittenAt_{};
  mutable uint64_t unfiledPieces_ = 0;  // bit k: piece k marked since the counts were last read
  mutable uint64_t filedAt_ = 0;        // the marked write count then
  std::vector<std::function<void(uint8_t)>> modeListeners_;
};

}  // namespace pc
