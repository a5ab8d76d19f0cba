// Start-up: the intro, the loading and cutting of all pictures, the machine on the screen and the
// calibration of the animation delay.
#include "game/startup.h"

#include <cstring>

#include "game/betting.h"
#include "game/machine.h"
#include "game/spin.h"
#include "game/sprites.h"
#include "gfx/draw.h"
#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "input/mouse.h"
#include "platform/pc.h"
#include "sound/effects.h"
#include "sound/music.h"

namespace {

constexpr uint16_t SCREEN_COPY_BYTES = 64000;
// A machine that fades the intro in faster than this (in clock ticks) is fast enough for music.
constexpr int16_t MUSIC_FADE_LIMIT = 35;
constexpr int COLOUR_FLOW_PASSES = 800;

[[noreturn]] void fail(const char* message, int status) {
  set_text_mode();
  if (message != nullptr) pc::printf("%s", message);
  pc::exit(status);
}

[[noreturn]] void out_of_memory() { fail("Out of memory!\n", 2); }

// Besides the game's own message (or none), one line on standard error says what is wrong with
// the picture's file.
void explain_picture_failure(const char* name, int16_t result) {
  if (result == 2) pc::eprintf("karmu: cannot open %s: %s\n", name, pc::file_error_text());
  if (result == 3) pc::eprintf("karmu: %s is too short to be a picture\n", name);
  if (result == 4) pc::eprintf("karmu: %s is not a PCX picture\n", name);
  if (result == 5) pc::eprintf("karmu: %s is not a whole 320 x 200 PCX picture of 256 colours\n", name);
}

// Loads one of the pictures; a failure ends the program with its message.
void load_picture(char letter) {
  char name[] = "KARMU_?.PCX";
  name[6] = letter;
  const int16_t result = load_pcx(name);
  if (result == 0) return;
  set_text_mode();
  if (result == 1) pc::printf("Out of memory!\n");
  if (result == 2) pc::printf("File %s not found!\n", name);
  if (result == 5) pc::printf("%s is corrupted!\n", name);
  explain_picture_failure(name, result);
  pc::exit(2);
}

// The intro music: as many sample buffers as can be had, the sample file, the player.
void play_intro_music() {
  MachineState& s = machineState;
  for (auto& buffer : chunkBuffers) buffer = nullptr;
  chunkCount = 0;
  for (int i = 0; i < CHUNK_BUFFERS; ++i) {
    chunkBuffers[i] = static_cast<uint8_t*>(pc::farmalloc(CHUNK_BYTES));
    if (chunkBuffers[i] == nullptr) break;
    ++chunkCount;
  }
  if (chunkCount == 0) {
    // Not one buffer: the intro goes on without music.
    s.introMode = 1;
    return;
  }
  --chunkCount;
  if (load_samples("karmu.wav") != 0) {
    pc::eprintf("karmu: cannot read karmu.wav: %s; the intro goes on without music\n", pc::file_error_text());
    s.introMode = 1;
  } else {
    play_samples();
  }
  for (uint16_t i = 0; i <= chunkCount; ++i) {
    pc::free(chunkBuffers[i]);
    chunkBuffers[i] = nullptr;
  }
}

void colour_flow() {
  for (int pass = 0; pass < COLOUR_FLOW_PASSES; ++pass) {
    cycle_colors(FLOW_FIRST, FLOW_LAST);
    wait_ticks(1);
    cycle_colors(FLOW_FIRST, FLOW_LAST);
    if (pc::kbhit() && pc::getch() == pc::KEY_ESC) break;
  }
}

void intro() {
  MachineState& s = machineState;
  load_picture('E');
  const int32_t fadeStart = pc::clock();
  fade_in(basePalette);
  const int16_t fadeTicks = static_cast<int16_t>(pc::clock() - fadeStart);
  const bool fastEnough = fadeTicks < MUSIC_FADE_LIMIT;
  if (fastEnough && s.introMode == 0) play_intro_music();
  if (!fastEnough || s.introMode != 0) colour_flow();
  fade_out();
}

}  // namespace

int16_t start_up() {
  MachineState& s = machineState;
  pc::srand(static_cast<unsigned>(pc::time() & 0xFFFF));
  set_mode_13h();
  if (mouse_reset() == 0) fail("Microsoft mousedriver not found!\n", 1);

  if (s.introMode != 2) intro();

  load_picture('B');
  if (cut_sheet_sprites() != 0) out_of_memory();
  load_picture('F');
  if (keep_picture_f() != 0) out_of_memory();
  load_picture('D');
  if (cut_lower_panel() != 0) out_of_memory();

  load_picture('C');
  // This block is held until the end of start-up, so that the page buffers are taken only while
  // another full screen's worth stays free for the payout and page F.
  screenSave = static_cast<uint8_t*>(pc::malloc(SCREEN_COPY_BYTES));
  if (screenSave == nullptr) out_of_memory();
  pictureC = static_cast<uint8_t*>(pc::malloc(SCREEN_COPY_BYTES));
  if (pictureC != nullptr) screenSave2 = static_cast<uint8_t*>(pc::malloc(SCREEN_COPY_BYTES));
  if (pictureC == nullptr || screenSave2 == nullptr) {
    s.pagesEnabled = 0;
  } else {
    std::memcpy(pictureC, pc::video_memory(), SCREEN_COPY_BYTES);
  }

  load_picture('A');
  const int32_t calibrationStart = pc::clock();
  for (auto& stop : s.reelStops) stop = static_cast<int8_t>(pc::rand() % STRIP_LENGTH + 1);
  for (int16_t r = 0; r < REEL_COUNT; ++r) draw_reel(r, s.reelStops[r], 0, 3, 255);
  draw_counter(s.credits, 0);
  draw_counter(s.winnings, 1);
  draw_counter(s.lastWin, 2);
  fade_in(basePalette);
  const int16_t took = static_cast<int16_t>(pc::clock() - calibrationStart);
  int16_t delayUnit = static_cast<int16_t>(25 - took);
  if (delayUnit < 0) delayUnit = 0;
  s.speedDelay = static_cast<int16_t>(delayUnit * 2);

  pc::free(screenSave);
  screenSave = nullptr;
  while (pc::kbhit()) pc::getch();
  return 0;
}
