// The window machine's parts that need no display: picture placement, mouse mapping, keys, console
// text, host time and the sound queue; and what happens where there is no display at all.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "platform/pc.h"
#include "platform/realtime/cp437.h"
#include "platform/sdl/crisp_scaler.h"
#include "platform/sdl/keymap.h"
#include "platform/realtime/layout.h"
#include "platform/realtime/audio_plan.h"
#include "platform/realtime/pacer.h"
#include "platform/sdl/window_machine.h"

namespace {

using pc::ScreenRect;

TEST(Letterbox, FitsTheLargest4To3PictureCentred) {
  struct Case {
    int w, h;
    ScreenRect want;
  };
  const Case cases[] = {
      {960, 720, {0, 0, 960, 720}},     // the default window: exactly 4:3
      {1200, 600, {200, 0, 800, 600}},  // wide: bars left and right
      {640, 800, {0, 160, 640, 480}},   // tall: bars above and below
      {1920, 1080, {240, 0, 1440, 1080}},
      {321, 240, {0, 0, 320, 240}},     // odd width: centred, rounding down
      {1, 1, {0, 0, 1, 1}},
      {0, 100, {0, 0, 0, 0}},
      {-5, 100, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::letterbox(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
}

TEST(Letterbox, MapsWindowPointsOntoTheDriverRange) {
  struct Case {
    ScreenRect pic;
    int ax, ay;
    int wantX, wantY;
    bool inside;
  };
  const Case cases[] = {
      {{0, 0, 960, 720}, 0, 0, 0, 0, true},
      {{0, 0, 960, 720}, 959, 719, 639, 199, true},
      {{0, 0, 960, 720}, 300, 200, 200, 55, true},  // 300 * 640 / 960, 200 * 200 / 720
      {{0, 0, 960, 720}, 480, 360, 320, 100, true},
      {{200, 0, 800, 600}, 600, 300, 320, 100, true},
      {{200, 0, 800, 600}, 100, 300, 0, 100, false},    // on the left bar: the nearest edge
      {{200, 0, 800, 600}, 1100, 599, 639, 199, false}, // on the right bar
      {{200, 0, 800, 600}, 1000, 10, 639, 3, false},    // just past the picture
      {{0, 160, 640, 480}, 320, 0, 320, 0, false},      // the top bar
      {{0, 160, 640, 480}, -50, 2000, 0, 199, false},   // far outside the window
      {{0, 0, 0, 0}, 10, 10, 0, 0, false},              // no picture at all
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    EXPECT_EQ(pc::area_to_driver(c.pic, c.ax, c.ay, x, y), c.inside) << c.ax << "," << c.ay;
    EXPECT_EQ(x, c.wantX) << c.ax << "," << c.ay;
    EXPECT_EQ(y, c.wantY) << c.ax << "," << c.ay;
  }
}

TEST(Letterbox, EveryDriverColumnIsReachedAcrossThePicture) {
  const ScreenRect pic = pc::letterbox(1200, 600);
  int last = -1;
  for (int ax = pic.x; ax < pic.x + pic.w; ++ax) {
    int x, y;
    ASSERT_TRUE(pc::area_to_driver(pic, ax, pic.y, x, y));
    ASSERT_GE(x, last);
    ASSERT_LE(x - last, 1 + 640 / pic.w);
    last = x;
  }
  EXPECT_EQ(last, 639);
}

TEST(CrispScale, WholePixelsAtLeastTheFinalSizeWithinTheTextureLimit) {
  struct Case {
    ScreenRect pic;
    int maxW, maxH;
    int wantX, wantY;
  };
  const Case cases[] = {
      {{0, 0, 960, 720}, 8192, 8192, 3, 4},  // 960 x 800, then shrunk to 960 x 720
      {{0, 0, 800, 600}, 8192, 8192, 3, 3},
      {{0, 0, 320, 240}, 8192, 8192, 1, 2},
      {{0, 0, 100, 75}, 8192, 8192, 1, 1},   // smaller than the picture: no enlargement
      {{0, 0, 3840, 2880}, 8192, 8192, 12, 15},
      {{0, 0, 3840, 2880}, 2048, 2048, 6, 10},  // limited by the texture size
      {{0, 0, 3840, 2880}, 0, 0, 12, 15},       // limit unknown
      {{0, 0, 3840, 2880}, 100, 100, 1, 1},
  };
  for (const Case& c : cases) {
    const pc::IntegerScale s = pc::crisp_scale(c.pic, c.maxW, c.maxH);
    EXPECT_EQ(s.x, c.wantX) << c.pic.w << "x" << c.pic.h;
    EXPECT_EQ(s.y, c.wantY) << c.pic.w << "x" << c.pic.h;
  }
}

// The two steps as a graphics card does them: each pixel repeated sx by sy times, then a linear
// filter sampling that at the centre of each final pixel.
uint32_t reference_pixel(const std::vector<uint32_t>& src, pc::IntegerScale k, int w, int h, int x, int y) {
  const int bigW = 320 * k.x, bigH = 200 * k.y;
  const double u = std::clamp((x + 0.5) * bigW / w - 0.5, 0.0, bigW - 1.0);
  const double v = std::clamp((y + 0.5) * bigH / h - 0.5, 0.0, bigH - 1.0);
  const int u0 = static_cast<int>(u), v0 = static_cast<int>(v);
  const int u1 = std::min(u0 + 1, bigW - 1), v1 = std::min(v0 + 1, bigH - 1);
  const double fu = u - u0, fv = v - v0;
  auto big = [&](int bx, int by) { return src[static_cast<size_t>(by / k.y) * 320 + bx / k.x]; };
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    auto c = [&](uint32_t p) { return static_cast<double>((p >> shift) & 0xFF); };
    const double top = c(big(u0, v0)) * (1 - fu) + c(big(u1, v0)) * fu;
    const double bottom = c(big(u0, v1)) * (1 - fu) + c(big(u1, v1)) * fu;
    out |= static_cast<uint32_t>(std::lround(top * (1 - fv) + bottom * fv)) << shift;
  }
  return out;
}

std::vector<uint32_t> test_picture() {
  std::vector<uint32_t> src(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      // Stripes, checks and a smooth ramp: every kind of edge.
      const uint32_t r = (x & 1) ? 255 : 0, g = ((x / 3 + y / 2) & 1) ? 200 : 30, b = static_cast<uint32_t>(y);
      src[static_cast<size_t>(y) * 320 + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  }
  return src;
}

TEST(CrispScaler, MatchesWholePixelsThenALinearFilter) {
  const std::vector<uint32_t> src = test_picture();
  for (const auto& [w, h] : {std::pair{960, 720}, std::pair{800, 600}, std::pair{1440, 1080}, std::pair{320, 240},
                             std::pair{1023, 767}}) {
    const pc::IntegerScale k = pc::crisp_scale({0, 0, w, h}, 16384, 16384);
    pc::CrispScaler scaler;
    scaler.set_size(w, h, k);
    const int pitch = (w + 3) * 4;  // rows wider than the picture: the pitch is honoured
    std::vector<uint32_t> out(static_cast<size_t>(w + 3) * h, 0x12345678u);
    scaler.scale(src.data(), out.data(), pitch);
    int worst = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const uint32_t got = out[static_cast<size_t>(y) * (w + 3) + x];
        const uint32_t want = reference_pixel(src, k, w, h, x, y);
        for (int shift = 0; shift < 24; shift += 8) {
          worst = std::max(worst, std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)));
        }
      }
      for (int x = w; x < w + 3; ++x) ASSERT_EQ(out[static_cast<size_t>(y) * (w + 3) + x], 0x12345678u);
    }
    EXPECT_LE(worst, 2) << w << "x" << h;
  }
}

TEST(CrispScaler, ExactMultiplesAreNearestNeighbour) {
  const std::vector<uint32_t> src = test_picture();
  pc::CrispScaler scaler;
  scaler.set_size(640, 400, {2, 2});
  std::vector<uint32_t> out(640 * 400);
  scaler.scale(src.data(), out.data(), 640 * 4);
  for (int y = 0; y < 400; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(out[static_cast<size_t>(y) * 640 + x], src[static_cast<size_t>(y / 2) * 320 + x / 2]) << x << "," << y;
    }
  }
}

TEST(CrispScaler, OnePixelLinesStaySharp) {
  // 200 rows onto 720: every picture row keeps at least two rows of its own colour, with at most
  // one mixed row between neighbours.
  std::vector<uint32_t> src(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) src[static_cast<size_t>(y) * 320 + x] = (y & 1) ? 0xFFFFFFFFu : 0xFF000000u;
  }
  pc::CrispScaler scaler;
  scaler.set_size(960, 720, pc::crisp_scale({0, 0, 960, 720}, 0, 0));
  std::vector<uint32_t> out(960 * 720);
  scaler.scale(src.data(), out.data(), 960 * 4);
  int run = 0, mixedRun = 0;
  uint32_t last = 0;
  for (int y = 0; y < 720; ++y) {
    const uint32_t c = out[static_cast<size_t>(y) * 960 + 5];
    const bool pure = c == 0xFFFFFFFFu || c == 0xFF000000u;
    if (pure) {
      if (c != last && y > 0 && last != 0) {
        EXPECT_GE(run, 2) << y;
        run = 0;
      }
      ++run;
      last = c;
      mixedRun = 0;
    } else {
      EXPECT_EQ(++mixedRun, 1) << y;
    }
  }
}

TEST(CrispScaler, MixesColours) {
  EXPECT_EQ(pc::mix(0xFF102030u, 0xFF908070u, 0), 0xFF102030u);
  EXPECT_EQ(pc::mix(0xFF102030u, 0xFF102030u, 77), 0xFF102030u);
  EXPECT_EQ(pc::mix(0xFF000000u, 0xFFFFFFFFu, 128), 0xFF7F7F7Fu);
  EXPECT_EQ(pc::mix(0xFF0000FFu, 0xFFFF0000u, 64), 0xFF3F00BFu);
  EXPECT_EQ(pc::mix(0xFF000000u, 0xFFFFFFFFu, 255), 0xFFFEFEFEu);
}

TEST(Keymap, HostKeysBecomeSet1ScanCodes) {
  struct Case {
    SDL_Scancode key;
    uint16_t code;
  };
  const Case cases[] = {
      {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02},       {SDL_SCANCODE_9, 0x0A},
      {SDL_SCANCODE_0, 0x0B},      {SDL_SCANCODE_Q, 0x10},       {SDL_SCANCODE_P, 0x19},
      {SDL_SCANCODE_A, 0x1E},      {SDL_SCANCODE_L, 0x26},       {SDL_SCANCODE_Z, 0x2C},
      {SDL_SCANCODE_M, 0x32},      {SDL_SCANCODE_RETURN, 0x1C},  {SDL_SCANCODE_SPACE, 0x39},
      {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},  {SDL_SCANCODE_LSHIFT, 0x2A},
      {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LCTRL, 0x1D},   {SDL_SCANCODE_LALT, 0x38},
      {SDL_SCANCODE_F1, 0x3B},     {SDL_SCANCODE_F10, 0x44},     {SDL_SCANCODE_F11, 0x57},
      {SDL_SCANCODE_F12, 0x58},    {SDL_SCANCODE_KP_7, 0x47},    {SDL_SCANCODE_KP_0, 0x52},
      {SDL_SCANCODE_UP, 0xE048},   {SDL_SCANCODE_DOWN, 0xE050},  {SDL_SCANCODE_LEFT, 0xE04B},
      {SDL_SCANCODE_RIGHT, 0xE04D}, {SDL_SCANCODE_KP_ENTER, 0xE01C}, {SDL_SCANCODE_RCTRL, 0xE01D},
      {SDL_SCANCODE_RALT, 0xE038}, {SDL_SCANCODE_DELETE, 0xE053}, {SDL_SCANCODE_KP_DIVIDE, 0xE035},
      {SDL_SCANCODE_VOLUMEUP, 0},  {SDL_SCANCODE_UNKNOWN, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::pc_scan_code(c.key), c.code) << SDL_GetScancodeName(c.key);
  }
}

TEST(Keymap, EveryKeyHasItsOwnCode) {
  // Two host keys on one PC code only where the PC had one key for both (the two hash keys).
  std::map<uint16_t, int> seen;
  for (int k = 0; k < SDL_NUM_SCANCODES; ++k) {
    const uint16_t code = pc::pc_scan_code(static_cast<SDL_Scancode>(k));
    if (!code) continue;
    ++seen[code];
    EXPECT_LT(code & 0xFF, 0x80) << k;  // a make code, never a break code
  }
  for (const auto& [code, n] : seen) EXPECT_EQ(n, code == 0x2B ? 2 : 1) << std::hex << code;
  EXPECT_GE(seen.size(), 100u);
}

TEST(Cp437, BytesBecomeUtf8) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"Karmu 1.0\n", "Karmu 1.0\n"},
      {"T\x84m\x84", "T\xC3\xA4m\xC3\xA4"},                // ä
      {"\x94\x99\x8E\x81", "\xC3\xB6\xC3\x96\xC3\x84\xC3\xBC"},  // ö Ö Ä ü
      {"\xC9\xCD\xBB", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},  // box corners and line
      {"\x01\x7F\xE4\xFF", "\xE2\x98\xBA\xE2\x8C\x82\xCE\xA3\xC2\xA0"},
      {"a\r\n\tb\x07\x08", "a\r\n\tb\x07\x08"},             // the console's controls stay controls
      {std::string("x\0y", 3), "xy"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::cp437_to_utf8(c.in.data(), c.in.size()), c.out) << c.in;
  }
}

TEST(Cp437, EveryByteGivesOneWellFormedCharacter) {
  for (int b = 1; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    const std::string s = pc::cp437_to_utf8(&byte, 1);
    ASSERT_FALSE(s.empty()) << b;
    const auto lead = static_cast<uint8_t>(s[0]);
    const size_t len = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
    EXPECT_EQ(s.size(), len) << b;
    for (size_t i = 1; i < s.size(); ++i) EXPECT_EQ(static_cast<uint8_t>(s[i]) & 0xC0, 0x80) << b;
    if (b >= 0x20 && b < 0x7F) {
      EXPECT_EQ(s, std::string(1, byte));
    }
  }
}

TEST(HostTime, NanosecondsAndTimerClocks) {
  EXPECT_EQ(pc::clocks_from_ns(0), 0u);
  EXPECT_EQ(pc::clocks_from_ns(1000000000), pc::PIT_HZ);
  EXPECT_EQ(pc::clocks_from_ns(1000000), 1193u);              // 1 ms
  EXPECT_EQ(pc::clocks_from_ns(54925000), 65535u);            // about one BIOS tick
  EXPECT_EQ(pc::clocks_from_ns(86400ull * 1000000000), 86400ull * pc::PIT_HZ);  // a day: no overflow
  EXPECT_EQ(pc::ns_from_clocks(pc::PIT_HZ), 1000000000u);
  EXPECT_EQ(pc::ns_from_clocks(65536), 54925401u);
  for (uint64_t ns : {1ull, 999ull, 123456789ull, 7200000000000ull}) {
    const pc::Clocks c = pc::clocks_from_ns(ns);
    EXPECT_LE(pc::ns_from_clocks(c), ns);
    EXPECT_GT(pc::ns_from_clocks(c + 1), ns);
  }
}

TEST(AudioQueue, KeepsTheQueueShort) {
  constexpr int RATE = 48000;
  const size_t lead = 576, most = 960;  // 12 ms and 20 ms
  struct Case {
    size_t queued, piece;
    bool audible;
    size_t leadSilence, skip;
  };
  const Case cases[] = {
      {0, 192, true, lead, 0},          // sound after the card ran dry: a fresh lead
      {0, 192, false, 0, 192},          // silence with nothing queued: nothing to queue
      {200, 192, false, 0, 0},          // silence keeps the queue up to the lead
      {400, 192, false, 0, 16},         // ... and no longer
      {1000, 192, false, 0, 192},
      {400, 192, true, 0, 0},           // sound is queued as it is
      {most - 192, 192, true, 0, 0},    // right at the limit
      {most, 192, true, 0, 192},        // over it: dropped back towards the lead
      {200, 2000, true, 0, 200 + 2000 - lead},  // a long piece after a stall: its start goes
      {1000, 1000, true, 0, 1000},
      {5000, 192, true, 0, 192},
  };
  for (const Case& c : cases) {
    const pc::AudioPlan p = pc::plan_audio(c.queued, c.piece, c.audible, RATE);
    EXPECT_EQ(p.leadSilence, c.leadSilence) << c.queued << " " << c.piece << " " << c.audible;
    EXPECT_EQ(p.skip, c.skip) << c.queued << " " << c.piece << " " << c.audible;
    EXPECT_LE(p.skip, c.piece);
    if (c.queued > 0) {
      EXPECT_LE(c.queued + c.piece - p.skip, std::max(most, c.queued)) << c.queued;
    }
  }
  // Another rate: the same times.
  const pc::AudioPlan p = pc::plan_audio(0, 100, true, 44100);
  EXPECT_EQ(p.leadSilence, 529u);
}

// ---- without a display -------------------------------------------------------------------------------

class NoDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
    setenv("SDL_AUDIODRIVER", "dummy", 1);
  }
};

int print_only(int, char**) {
  pc::printf("Tervetuloa \x84\x94!\n");
  return 0;
}

int graphics(int, char**) {
  pc::regsIn.ax = 0x13;
  pc::int86(0x10, &pc::regsIn, &pc::regsOut);
  pc::printf("not reached\n");
  return 0;
}

TEST_F(NoDisplay, TextOnlyProgramOpensNothingAndPrintsUtf8) {
  pc::WindowMachine m;
  testing::internal::CaptureStdout();
  const int status = m.run_program(print_only, {"/?"});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 0);
  EXPECT_EQ(out, "Tervetuloa \xC3\xA4\xC3\xB6!\n");
  EXPECT_EQ(m.pc().runtime().console_output(), "Tervetuloa \x84\x94!\n");
  EXPECT_FALSE(m.window_open());
  EXPECT_FALSE(m.audio_open());
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

TEST_F(NoDisplay, ModeSetEndsTheProgramWithOneLineAndStatus3) {
  pc::WindowMachine m;
  testing::internal::CaptureStderr();
  testing::internal::CaptureStdout();
  const int status = m.run_program(graphics, {});
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, pc::WindowMachine::STATUS_NO_DISPLAY);
  EXPECT_EQ(out, "");
  ASSERT_FALSE(err.empty());
  EXPECT_EQ(err.find('\n'), err.size() - 1) << err;  // one line
  EXPECT_NE(err.find("display"), std::string::npos) << err;
  EXPECT_FALSE(m.window_open());
}

// ---- real time, without a display -------------------------------------------------------------------

int report_time(int, char**) { return static_cast<int>(pc::time()); }

TEST_F(NoDisplay, TheDosClockShowsTheHostsTime) {
  // The game seeds its random numbers from it: every run must start from a different seed.
  pc::WindowMachine m;
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  const int shown = m.run_program(report_time, {});
  const int64_t after = static_cast<int64_t>(std::time(nullptr));
  EXPECT_GE(shown, before);
  EXPECT_LE(shown, after + 1);
  EXPECT_FALSE(m.window_open());
}

volatile int fastCalls = 0;
void fast_timer_handler() {
  fastCalls = fastCalls + 1;
  pc::outportb(0x42, 30);
  pc::outportb(0x20, 0x20);
}

void program_channel0(uint16_t divisor) {
  pc::outportb(0x43, 0x36);
  pc::outportb(0x40, static_cast<uint8_t>(divisor & 0xFF));
  pc::outportb(0x40, static_cast<uint8_t>(divisor >> 8));
}

struct FastRun {
  pc::Clocks virtualSpan = 0;
  double wallSeconds = 0;
  int calls = 0;
};
FastRun fastRun;

// Half a second of a busy wait under a timer handler at 18078 a second, as the intro music runs.
int run_fast_handler(int, char**) {
  pc::VirtualPc& m = pc::VirtualPc::current();
  pc::disable();
  const pc::FarVector saved = pc::getvect(pc::VECTOR_TIMER);
  pc::setvect(pc::VECTOR_TIMER, pc::FarVector{fast_timer_handler, nullptr});
  program_channel0(66);
  pc::outportb(0x43, 0x90);
  pc::outportb(0x61, static_cast<uint8_t>(pc::inportb(0x61) | 3));
  pc::enable();
  pc::idle();
  const int calls0 = fastCalls;
  const pc::Clocks v0 = m.now();
  const auto wall0 = std::chrono::steady_clock::now();
  while (m.now() - v0 < pc::PIT_HZ / 2) pc::idle();
  fastRun.calls = fastCalls - calls0;
  fastRun.virtualSpan = m.now() - v0;
  fastRun.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
  pc::disable();
  pc::setvect(pc::VECTOR_TIMER, saved);
  program_channel0(0);
  pc::outportb(0x61, static_cast<uint8_t>(pc::inportb(0x61) & 0xFC));
  pc::enable();
  return 0;
}

TEST_F(NoDisplay, AFastTimerHandlerRunsAtItsRateWithExactTimeStamps) {
  pc::WindowMachine m;
  m.pc().trace().set_enabled(true);
  ASSERT_EQ(m.run_program(run_fast_handler, {}), 0);
  // Real time drives the clock: half a second of it, at the handler's rate.
  EXPECT_NEAR(fastRun.virtualSpan / static_cast<double>(pc::PIT_HZ), fastRun.wallSeconds, 0.1);
  EXPECT_NEAR(fastRun.calls, static_cast<double>(fastRun.virtualSpan) / 66, 2);
  // Each of the handler's port writes carries its interrupt's own time, however the host ran it.
  // (The first interrupt may have come due while interrupts were still disabled for the set-up,
  // and then runs late at the enable, as on a PC.)
  std::vector<pc::Clocks> writes;
  for (const pc::TraceEntry& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::PORT_OUT && e.a == 0x42) writes.push_back(e.time);
  }
  ASSERT_GT(writes.size(), 9000u);
  size_t off = 0;
  for (size_t i = 2; i < writes.size(); ++i) off += writes[i] - writes[i - 1] != 66;
  EXPECT_EQ(off, 0u) << "of " << writes.size() << " writes";
}

}  // namespace
