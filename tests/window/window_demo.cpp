// A small program for the window host's tests: it draws a known picture, sets colours, beeps
// at 1000 Hz and then reports on standard output every input it sees, until Esc. Its command line
// gives the window's settings (--scale=N, --fullscreen, --volume=N, --mute, --shots=FOLDER, --shots4x3).
//
// Keys: 's' saves the screen as the program sees it (screen.rgb, 320 x 200 x RGB) and prints the
// mouse position; 'd' changes the background colour through the DAC ports alone; 'f' changes it
// on every pass for a second and prints the frames shown meanwhile and the real time taken; 'w'
// starts a ten second delay; 'p' stays silent for 600 ms (up to 2 s more until the sound device
// pauses, on a busy host), prints whether the sound device is paused, beeps for 200 ms at a pitch
// of its own each time (600, 800, 1200, then 1400 Hz: a tone the recording tells apart by its
// pitch) and waits until the card has played it.
// A close request (window, Ctrl+C, SIGTERM) prints "closing", takes two seconds as a slow exit
// would (waiting, then polling), and ends with status 0.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <filesystem>
#include <fstream>

#include "platform/pc.h"
#include "platform/sdl/window_host.h"

namespace {

// The machine the program runs on.
pc::WindowHost* theWindow = nullptr;

void set_mode(uint8_t mode) {
  pc::regsIn.ax = mode;
  pc::int86(0x10, &pc::regsIn, &pc::regsOut);
}

void mouse(uint16_t fn) {
  pc::regsIn.ax = fn;
  pc::int86(0x33, &pc::regsIn, &pc::regsOut);
}

void box(int x0, int y0, int w, int h, uint8_t c) {
  uint8_t* vram = pc::video_memory();
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) vram[y * 320 + x] = c;
  }
}

// The picture: a blue field with an orange frame two pixels wide, four coloured blocks, a row of
// one-pixel stripes and a grey ramp.
void draw_picture() {
  box(0, 0, 320, 200, 1);
  box(0, 0, 320, 2, 2);
  box(0, 198, 320, 2, 2);
  box(0, 0, 2, 200, 2);
  box(318, 0, 2, 200, 2);
  box(20, 20, 60, 40, 3);
  box(240, 20, 60, 40, 4);
  box(20, 140, 60, 40, 5);
  box(240, 140, 60, 40, 6);
  uint8_t* vram = pc::video_memory();
  for (int x = 100; x < 220; ++x) {
    for (int y = 100; y < 110; ++y) vram[y * 320 + x] = (x & 1) ? 3 : 6;
  }
  for (int x = 0; x < 64; ++x) box(96 + x * 2, 170, 2, 10, static_cast<uint8_t>(16 + x / 4));
}

void set_colours() {
  // Entries 0..15 in one block call; 16..31 a grey ramp through the ports, one entry at a time.
  static const uint8_t TABLE[16 * 3] = {0,  0,  0,  0,  0,  40, 63, 40, 0,  63, 0,  0,  0,  50, 0,  20,
                                        30, 63, 63, 63, 0,  30, 30, 30, 40, 40, 40, 50, 10, 50, 10, 50,
                                        50, 20, 20, 50, 50, 50, 20, 60, 20, 60, 20, 20, 60, 63, 63, 63};
  pc::regsIn.ax = 0x1012;
  pc::regsIn.bx = 0;
  pc::regsIn.cx = 16;
  pc::int86x(0x10, &pc::regsIn, &pc::regsOut, TABLE);
  for (int i = 0; i < 16; ++i) {
    pc::outportb(0x3C8, static_cast<uint8_t>(16 + i));
    for (int c = 0; c < 3; ++c) pc::outportb(0x3C9, static_cast<uint8_t>(i * 4 + 2));
  }
}

void save_screen() {
  const std::vector<uint8_t> rgb = pc::VirtualPc::current().vga().screen_rgb();
  const auto file = pc::VirtualPc::current().files().working_folder() / "screen.rgb";
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
}

// Waits until the sound device rests in a silence: the card has played out what was queued and
// the quiet after it. A busy host, which may have let virtual time catch up in a burst or not let
// the card's thread run, gets up to two seconds more for it.
void wait_for_rest() {
  for (int more = 0; more < 2000 && !theWindow->audio_paused(); more += 50) pc::delay(50);
}

// 600 ms of silence, whether the sound device is paused then, and 200 ms of a tone at `hz`, played
// out before the program goes on (a test may end it at once).
void beep_after_silence(uint16_t hz) {
  pc::delay(600);
  wait_for_rest();
  pc::printf("paused %d\n", theWindow->audio_paused() ? 1 : 0);
  pc::sound(hz);
  pc::delay(200);
  pc::nosound();
  wait_for_rest();
}

int demo_main(int, char**) {
  try {
    set_mode(0x13);
    mouse(0);
    draw_picture();
    set_colours();
    mouse(1);
    pc::printf("ready\n");
    pc::sound(1000);
    pc::delay(400);
    pc::nosound();
    pc::printf("beeped\n");
    pc::printf("full screen %d\n", theWindow->window_fullscreen() ? 1 : 0);
    int lastX = -1, lastY = -1, lastButtons = -1;
    for (;;) {
      if (pc::kbhit()) {
        const int c = pc::getch();
        if (c == 0) {
          pc::printf("key 0 %d\n", pc::getch());
          continue;
        }
        pc::printf("key %d\n", c);
        if (c == 27) break;
        if (c == 's') {
          save_screen();
          pc::printf("saved %d %d %d\n", lastX, lastY, pc::VirtualPc::current().mouse().pointer_visible() ? 1 : 0);
        }
        if (c == 'd') {
          pc::outportb(0x3C8, 1);
          pc::outportb(0x3C9, 50);
          pc::outportb(0x3C9, 10);
          pc::outportb(0x3C9, 30);
          pc::printf("dac\n");
        }
        if (c == 'f') {
          // A second of colour changes on every pass: shown at most at the VGA's 70 frames a second.
          pc::WindowHost& machine = *theWindow;
          const uint64_t frames = machine.frames_presented();
          const auto began = std::chrono::steady_clock::now();
          const int32_t start = pc::clock();
          uint8_t v = 0;
          while (pc::clock() - start < 18) {
            pc::outportb(0x3C8, 1);
            pc::outportb(0x3C9, v);
            pc::outportb(0x3C9, 0);
            pc::outportb(0x3C9, static_cast<uint8_t>(63 - v));
            v = static_cast<uint8_t>((v + 1) & 63);
          }
          // The frames are counted in real time: on a slow host the program's second takes longer.
          const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
          pc::printf("flashed %llu in %lld ms\n", static_cast<unsigned long long>(machine.frames_presented() - frames),
                     static_cast<long long>(ms.count()));
        }
        if (c == 'p') {
          static const uint16_t PITCHES[] = {600, 800, 1200, 1400};
          static size_t next = 0;
          const uint16_t hz = PITCHES[next];
          next = (next + 1) % 4;
          beep_after_silence(hz);
          pc::printf("piped %d Hz\n", hz);
        }
        if (c == 'w') {
          pc::printf("waiting\n");
          pc::delay(10000);
          pc::printf("waited\n");
        }
      }
      pc::regsIn.ax = 3;
      pc::int86(0x33, &pc::regsIn, &pc::regsOut);
      const int x = pc::regsOut.cx, y = pc::regsOut.dx, b = pc::regsOut.bx;
      if (b != lastButtons) pc::printf("buttons %d %d %d\n", b, x, y);
      if (x != lastX || y != lastY) pc::printf("mouse %d %d\n", x, y);
      lastX = x, lastY = y, lastButtons = b;
    }
    mouse(2);
    set_mode(0x03);
    pc::printf("bye\n");
    return 0;
  } catch (const pc::CloseRequest&) {
    pc::printf("closing\n");
    // A slow exit: a second of delay, then a second of polling the keyboard.
    pc::delay(1000);
    const int32_t start = pc::clock();
    while (pc::clock() - start < 18) pc::kbhit();
    set_mode(0x03);
    pc::printf("closed\n");
    return 0;
  }
}

}  // namespace

// The window's settings from the command line: --scale=N, --fullscreen, --volume=N, --mute,
// --shots=FOLDER, --shots4x3.
pc::WindowHost::Settings settings_from(int argc, char** argv) {
  pc::WindowHost::Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--scale=", 0) == 0) settings.scale = std::atoi(arg.c_str() + 8);
    if (arg == "--fullscreen") settings.fullscreen = true;
    if (arg == "--mute") settings.mute = true;
    if (arg.rfind("--volume=", 0) == 0) settings.volume = std::atoi(arg.c_str() + 9);
    if (arg == "--shots4x3") settings.screenshot4x3 = true;
    if (arg.rfind("--shots=", 0) == 0) settings.screenshotFolder = arg.substr(8);
  }
  return settings;
}

int main(int argc, char** argv) {
  pc::WindowHost::install_signal_handlers();
  pc::WindowHost machine;
  theWindow = &machine;
  machine.set_settings(settings_from(argc, argv));
  machine.pc().files().set_working_folder(std::filesystem::current_path());
  const int status = machine.run_program(demo_main, {});
  std::printf("audio-rate %d\n", machine.audio_rate());
  std::printf("frames %llu\n", static_cast<unsigned long long>(machine.frames_presented()));
  std::printf("worst sound latency %.1f ms\n", machine.worst_sound_latency_ms());
  return status;
}
