#include "platform/realtime/shown_picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/pc_numbers.h"
#include "platform/realtime/pacer.h"

namespace pc {

namespace {

// Pixels compared at a time while a picture is taken.
constexpr int GROUP = 8;

// Host clocks from `now` until `since` + FRAME_TIME (0 when that has passed).
Clocks frame_left(ShownPicture::HostClock::time_point since, ShownPicture::HostClock::time_point now) {
  const auto elapsed = now - since;
  if (elapsed >= ShownPicture::FRAME_TIME) return 0;
  const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(ShownPicture::FRAME_TIME - elapsed).count();
  return clocks_from_ns(static_cast<uint64_t>(left)) + 1;
}

// Whether two frame buffers hold the same bytes, compared a 64-bit word at a time: the page's
// C library compares byte by byte, which at every tick of an idle game was its largest cost.
bool same_frame(const uint8_t* a, const uint8_t* b) {
  static_assert(SCREEN_BYTES % sizeof(uint64_t) == 0);
  for (size_t i = 0; i < SCREEN_BYTES; i += sizeof(uint64_t)) {
    uint64_t x, y;
    std::memcpy(&x, a + i, sizeof x);
    std::memcpy(&y, b + i, sizeof y);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

ShownPicture::ShownPicture(Layout layout) : layout_(layout), shown_(SCREEN_BYTES, 0), pixels_(SCREEN_BYTES, 0) {}

void ShownPicture::start_over(HostClock::time_point now) {
  redraw_ = true;
  unlooked_ = true;
  memoryChanged_ = false;
  shown_.assign(SCREEN_BYTES, 0);
  lastShown_ = now - FRAME_TIME;
}

bool ShownPicture::changed(const Vga& vga, HostClock::time_point now) {
  if (redraw_ || memoryChanged_ || vga.generation() != shownGeneration_) return true;
  if (!unlooked_) return false;
  if (now - lastLook_ < FRAME_TIME) return false;
  look(vga, now);
  return memoryChanged_;
}

void ShownPicture::look(const Vga& vga, HostClock::time_point t) {
  lastLook_ = t;
  unlooked_ = false;
  memoryChanged_ = !same_frame(vga.memory(), shown_.data());
}

void ShownPicture::look_before_idle_sleep(const Vga& vga, Clocks wait, HostClock::time_point now) {
  if (!unlooked_ || memoryChanged_) return;
  if (wait < clocks_from_ns(static_cast<uint64_t>(FRAME_TIME.count()))) return;
  look(vga, now);
}

Clocks ShownPicture::frame_wait(const Vga& vga, HostClock::time_point now) {
  if (changed(vga, now)) return frame_left(lastShown_, now);
  return unlooked_ ? frame_left(lastLook_, now) : NEVER;
}

const std::vector<uint32_t>* ShownPicture::take_if_due(const Vga& vga, HostClock::time_point now) {
  if (now - lastShown_ < FRAME_TIME) return nullptr;
  if (!changed(vga, now)) return nullptr;
  lastShown_ = now;
  take(vga);
  return &pixels_;
}

void ShownPicture::take(const Vga& vga) {
  uint32_t palette[256];
  const auto& dac = vga.dac();
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = dac_to_8bit(dac[i * 3]), g = dac_to_8bit(dac[i * 3 + 1]), b = dac_to_8bit(dac[i * 3 + 2]);
    if (layout_ == Layout::ARGB) {
      palette[i] = 0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | b;
    } else {
      const uint8_t bytes[4] = {r, g, b, 0xFF};
      std::memcpy(&palette[i], bytes, sizeof bytes);
    }
  }
  // The pixels that differ from those taken before (all of them after a start over), eight at a
  // time where they are alike.
  static_assert(SCREEN_W % GROUP == 0);
  const uint8_t* src = vga.memory();
  int first = SCREEN_H, end = 0;
  for (int y = 0; y < SCREEN_H; ++y) {
    uint32_t* row = &pixels_[static_cast<size_t>(y) * SCREEN_W];
    const uint8_t* from = src + static_cast<size_t>(y) * SCREEN_W;
    ColumnRuns& runs = changedColumns_[y];
    runs.count = 0;
    for (int x = 0; x < SCREEN_W; x += GROUP) {
      uint32_t pixel[GROUP], differs = 0;
      for (int k = 0; k < GROUP; ++k) {
        pixel[k] = palette[from[x + k]];
        differs |= pixel[k] ^ row[x + k];
      }
      if (differs == 0) continue;
      unsigned columns = 0;  // bit k: column x + k differs
      for (int k = 0; k < GROUP; ++k) {
        columns |= static_cast<unsigned>(pixel[k] != row[x + k]) << k;
        row[x + k] = pixel[k];
      }
      runs.add(x + std::countr_zero(columns), x + std::bit_width(columns) - 1);
    }
    if (redraw_) runs.whole();
    if (runs.count > 0) {
      first = std::min(first, y);
      end = y + 1;
    }
  }
  changedFirst_ = first < end ? first : 0;
  changedRows_ = first < end ? end - first : 0;
  std::memcpy(shown_.data(), src, SCREEN_BYTES);
  shownGeneration_ = vga.generation();
  redraw_ = false;
  memoryChanged_ = false;
  unlooked_ = false;
  lastLook_ = lastShown_;
}

}  // namespace pc
