// The palette: DAC access, fades, the intro's colour flow and the blinking lamps.
//
// Every access to the DAC writes the entry number first and pauses between port accesses, as the
// slower VGA cards of the time needed.
#include "gfx/palette.h"

#include <cstring>

#include "game/machine.h"
#include "platform/pc.h"

// Writes colours to the VGA DAC through its ports, with basePalette as the reference copy in
// memory. The fades work on local copies and leave basePalette alone, while cycle_colors rewrites
// it entry by entry. Lamp blinking adds a boost only on the way to the DAC, so the dark phase
// brings back the plain colour. Both blink routines can be polled: each returns at once until the
// clock passes its own tick mark, and both flip the first five lamp phases in machineState.
Palette basePalette;
int16_t driftR = 3, driftG = 0, driftB = 0;
int32_t lampTickMark = 0, winLampTickMark = 0;

namespace {

constexpr int FADE_STEPS = 63;
constexpr uint16_t FADE_STEP_MS = 10;
constexpr int16_t PANEL_LAMP_BOOST = 15;
constexpr int16_t WIN_LAMP_BOOST = 19;
constexpr int16_t FLOW_TOP = 42;  // a drifting component turns back above this

const uint8_t ZERO_TABLE[768] = {};

void pause() { pc::delay(0); }

void write_entry(uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  pc::outportb(pc::PORT_DAC_WRITE_INDEX, index);
  pause();
  pc::outportb(pc::PORT_DAC_DATA, r);
  pause();
  pc::outportb(pc::PORT_DAC_DATA, g);
  pause();
  pc::outportb(pc::PORT_DAC_DATA, b);
}

void read_entry(uint8_t index, uint8_t* rgb) {
  pc::outportb(pc::PORT_DAC_READ_INDEX, index);
  pause();
  rgb[0] = pc::inportb(pc::PORT_DAC_DATA);
  pause();
  rgb[1] = pc::inportb(pc::PORT_DAC_DATA);
  pause();
  rgb[2] = pc::inportb(pc::PORT_DAC_DATA);
}

// One component of the flow's last entry moved by its drift; a move out of 0..42 is undone and
// the drift turns round.
uint8_t drift_component(uint8_t value, int16_t& drift) {
  uint8_t moved = static_cast<uint8_t>(value + static_cast<uint8_t>(drift));
  const int8_t asSigned = static_cast<int8_t>(moved);
  // With 42 and drift 3, 45 is too high: the drift becomes -3 and 42 is returned, then 39 on the
  // next call. A step below 0 wraps to a byte that reads as negative.
  if (asSigned > FLOW_TOP || asSigned < 0) {
    drift = static_cast<int16_t>(-drift);
    moved = static_cast<uint8_t>(moved + static_cast<uint8_t>(drift));
  }
  return moved;
}

void renew_drift(int16_t& drift) {
  // About one call in 1000 picks a new drift from -2 to 2; 0 holds the component still.
  if (pc::rand() % 1000 == 0) drift = static_cast<int16_t>(pc::rand() % 5 - 2);
}

void set_lamp(int entry, int16_t boost, bool bright) {
  const uint8_t* rgb = &basePalette.rgb[3 * entry];
  const int16_t add = bright ? boost : 0;
  set_dac_color(static_cast<int16_t>(rgb[0] + add), static_cast<int16_t>(rgb[1] + add),
                static_cast<int16_t>(rgb[2] + add), static_cast<int16_t>(entry));
}

}  // namespace

void reset_palette_state() {
  basePalette = Palette{};
  driftR = 3;
  driftG = 0;
  driftB = 0;
  lampTickMark = 0;
  winLampTickMark = 0;
}

void read_dac(Palette& dest) {
  for (int i = 0; i < 256; ++i) read_entry(static_cast<uint8_t>(i), &dest.rgb[3 * i]);
}

void fade_in(const Palette& target) {
  Palette goal;
  std::memcpy(goal.rgb, target.rgb, sizeof goal.rgb);
  Palette current{};

  pc::regsIn.ax = pc::VIDEO_SET_DAC_BLOCK;
  pc::regsIn.bx = 0;
  pc::regsIn.cx = 256;
  pc::regsIn.dx = 0;
  // Blacks out all 256 entries in one call, matching the zeroed current palette the fade counts up
  // from.
  pc::int86x(pc::INT_VIDEO, &pc::regsIn, &pc::regsOut, ZERO_TABLE);

  // A component of value v rises only in the last v steps, so all arrive together: 63 starts at
  // once, 10 waits until s is 10.
  for (int s = FADE_STEPS; s >= 1; --s) {
    for (int i = 0; i < 256; ++i) {
      uint8_t* cur = &current.rgb[3 * i];
      const uint8_t* want = &goal.rgb[3 * i];
      for (int k = 0; k < 3; ++k) {
        if (static_cast<int8_t>(want[k]) >= s) ++cur[k];
      }
      write_entry(static_cast<uint8_t>(i), cur[0], cur[1], cur[2]);
    }
    pc::delay(FADE_STEP_MS);
  }
  // Components of 128 and up read as negative above and never rise, so the exact goal is written
  // at the end.
  for (int i = 0; i < 256; ++i) {
    write_entry(static_cast<uint8_t>(i), goal.rgb[3 * i], goal.rgb[3 * i + 1], goal.rgb[3 * i + 2]);
  }
}

void fade_out() {
  Palette current;
  // Starts from the colours the DAC holds now, which may differ from basePalette.
  read_dac(current);
  for (int step = 0; step < FADE_STEPS; ++step) {
    for (int i = 0; i < 256; ++i) {
      uint8_t* cur = &current.rgb[3 * i];
      for (int k = 0; k < 3; ++k) {
        if (static_cast<int8_t>(cur[k]) > 0) --cur[k];
      }
      write_entry(static_cast<uint8_t>(i), cur[0], cur[1], cur[2]);
    }
    pc::delay(FADE_STEP_MS);
  }
}

void set_dac_color(int16_t r, int16_t g, int16_t b, int16_t index) {
  // Only the upper end is held, so a boosted lamp of 55 + 15 gives 63; callers keep components
  // from going negative.
  if (r > 63) r = 63;
  if (g > 63) g = 63;
  if (b > 63) b = 63;
  write_entry(static_cast<uint8_t>(index), static_cast<uint8_t>(r), static_cast<uint8_t>(g),
              static_cast<uint8_t>(b));
}

void cycle_colors(int16_t first, int16_t last) {
  renew_drift(driftR);
  renew_drift(driftG);
  renew_drift(driftB);
  if (first < 0 || last > 255) return;  // entries exist only from 0 to 255
  int16_t* drifts[3] = {&driftR, &driftG, &driftB};
  // Ascending order matters: each entry takes its upper neighbour's colour before that neighbour
  // is overwritten, and only the last one drifts.
  for (int i = first; i <= last; ++i) {
    pc::outportb(pc::PORT_DAC_WRITE_INDEX, static_cast<uint8_t>(i));
    pause();
    uint8_t* entry = &basePalette.rgb[3 * i];
    for (int k = 0; k < 3; ++k) {
      if (i < last) {
        entry[k] = entry[3 + k];
      } else {
        entry[k] = drift_component(entry[k], *drifts[k]);
      }
      pc::outportb(pc::PORT_DAC_DATA, entry[k]);
    }
  }
}

void blink_lamps(int16_t count) {
  // Acts at most once per 8 clock ticks: after a change at tick 17 the mark is 2, and the next
  // comes at 24.
  if (pc::clock() / 8 <= lampTickMark) return;
  lampTickMark = pc::clock() / 8;
  MachineState& s = machineState;
  // The sign is the phase, so a phase of 0 would never blink.
  for (auto& phase : s.lampPhase) phase = static_cast<int8_t>(-phase);
  const int lamps = count < 7 ? count : 7;
  for (int i = 0; i < lamps; ++i) {
    if (i < 5 && s.lineBets[i] >= 0) continue;  // a bet line's lamp keeps its colour
    set_lamp(PANEL_LAMP_FIRST + i, PANEL_LAMP_BOOST, s.lampPhase[i] > 0);
  }
}

void blink_win_lamps() {
  if (pc::clock() / 4 <= winLampTickMark) return;
  winLampTickMark = pc::clock() / 4;
  MachineState& s = machineState;
  for (int i = 0; i < 5; ++i) s.lampPhase[i] = static_cast<int8_t>(-s.lampPhase[i]);
  for (int i = 0; i < 5; ++i) {
    if (s.winLines[i] > 0) set_lamp(WIN_LAMP_FIRST + i, WIN_LAMP_BOOST, s.lampPhase[i] > 0);
  }
}
