// The sampled music player on the headless host: loading into the buffers, the hardware
// programming in order, the handler's sample hold and end rules, Esc, the colour flow, and
// everything set back afterwards.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "platform/headless_host.h"
#include "sound/music.h"
#include "support/test_folder.h"

namespace {

using pc::Clocks;
using pc::TraceEntry;

constexpr size_t FULL = CHUNK_BYTES;

// Sample bytes with a pattern that differs between neighbouring positions and buffers.
std::vector<uint8_t> pattern(size_t n) {
  std::vector<uint8_t> d(n);
  for (size_t i = 0; i < n; ++i) d[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return d;
}

std::string sample_file(const std::vector<uint8_t>& data) {
  std::string bytes(128, '\x55');  // the lead-in, never read
  bytes.append(data.begin(), data.end());
  return bytes;
}

class MusicTest : public ::testing::Test {
 protected:
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  TestFolder folder;
  std::vector<std::vector<uint8_t>> storage;

  void SetUp() override {
    m.pc().files().set_working_folder(folder.path());
    reset_music_state();
    reset_palette_state();
  }

  // The start-up sequence's buffers: n blocks of 64000 bytes, chunkCount their last index.
  void give_buffers(size_t n) {
    storage.assign(n, std::vector<uint8_t>(FULL, 0xEE));
    for (size_t i = 0; i < n; ++i) chunkBuffers[i] = storage[i].data();
    chunkCount = static_cast<uint16_t>(n - 1);
  }
  void write_samples(const std::vector<uint8_t>& data) { folder.write("karmu.wav", sample_file(data)); }

  // Buffers already filled, as load_samples leaves them: one per entry of `buffers`.
  void preload(const std::vector<std::vector<uint8_t>>& buffers) {
    storage = buffers;
    for (auto& b : storage) b.reserve(1);  // a valid pointer even for an empty buffer
    for (size_t i = 0; i < storage.size(); ++i) {
      chunkBuffers[i] = storage[i].data();
      chunkLength[i] = static_cast<uint16_t>(storage[i].size());
    }
    chunkCount = static_cast<uint16_t>(storage.size() - 1);
    lastChunk = chunkCount;
  }

  // Plays with the port trace on; returns the port accesses of the call.
  std::vector<TraceEntry> play_traced() {
    m.pc().trace().set_enabled(true);
    m.pc().trace().entries().clear();
    play_samples();
    m.pc().trace().set_enabled(false);
    std::vector<TraceEntry> ports;
    for (const TraceEntry& e : m.pc().trace().entries()) {
      if (e.kind == TraceEntry::PORT_OUT || e.kind == TraceEntry::PORT_IN) ports.push_back(e);
    }
    m.pc().trace().entries().clear();
    return ports;
  }
};

bool is_out(const TraceEntry& e, uint16_t port) { return e.kind == TraceEntry::PORT_OUT && e.a == port; }
bool is_in(const TraceEntry& e, uint16_t port) { return e.kind == TraceEntry::PORT_IN && e.a == port; }
bool is_dac(const TraceEntry& e) { return e.a >= pc::PORT_DAC_READ_INDEX && e.a <= pc::PORT_DAC_DATA; }

// What the handler did while the music played, read from the port trace: one entry per
// interrupt (each interrupt reads port 60h once), with the value written to channel 2 in it, if any.
struct Interrupt {
  Clocks time;      // of its first port access
  int channel2;     // value written to port 42h, -1 when none
  uint8_t port60;   // value read
};

struct Playback {
  std::vector<TraceEntry> setup;    // up to the first interrupt
  std::vector<Interrupt> interrupts;
  std::vector<TraceEntry> restore;  // from the speaker switched off on
  bool wellFormed = true;           // every interrupt as the handler's four accesses
};

// Splits the trace of play_samples into set-up, interrupts and restore. The colour flow's DAC
// accesses are left out.
Playback split(const std::vector<TraceEntry>& ports) {
  Playback p;
  size_t i = 0;
  // The set-up ends with the mode write of channel 1 (43h <- 50h).
  for (; i < ports.size(); ++i) {
    p.setup.push_back(ports[i]);
    if (is_out(ports[i], pc::PORT_PIT_MODE) && ports[i].b == pc::pit_command(1, pc::PIT_LOW_BYTE, pc::PIT_ONE_SHOT)) {
      ++i;
      break;
    }
  }
  std::vector<TraceEntry> body;
  for (; i < ports.size(); ++i) {
    if (is_out(ports[i], pc::PORT_SPEAKER_GATE)) break;  // the restore's first step
    if (!is_dac(ports[i])) body.push_back(ports[i]);
  }
  p.restore.assign(ports.begin() + static_cast<std::ptrdiff_t>(i), ports.end());
  // Each interrupt: [out 42h], in 60h, out 41h, out 20h.
  for (size_t k = 0; k < body.size();) {
    Interrupt irq{0, -1, 0};
    irq.time = body[k].time;
    if (is_out(body[k], pc::PORT_PIT_CHANNEL2)) irq.channel2 = body[k++].b;
    if (k + 2 >= body.size() || !is_in(body[k], pc::PORT_KEYBOARD_DATA) || !is_out(body[k + 1], pc::PORT_PIT_CHANNEL1) ||
        !is_out(body[k + 2], pc::PORT_PIC_COMMAND) || body[k + 1].b != 33 || body[k + 2].b != pc::PIC_END_OF_INTERRUPT) {
      p.wellFormed = false;
      break;
    }
    irq.port60 = static_cast<uint8_t>(body[k].b);
    p.interrupts.push_back(irq);
    k += 3;
  }
  return p;
}

std::string describe(const std::vector<TraceEntry>& entries) {
  std::ostringstream out;
  out << std::hex;
  for (const TraceEntry& e : entries) {
    if (e.kind == TraceEntry::PORT_OUT) out << "out " << e.a << " " << e.b << "; ";
    if (e.kind == TraceEntry::PORT_IN) out << "in " << e.a << "; ";
  }
  return out.str();
}

// ---- scaling ------------------------------------------------------------------------------------

TEST(ScaleSample, WrapsBelowSixtyAndScalesByNineTenths) {
  const std::pair<uint8_t, uint8_t> cases[] = {{60, 0},  {61, 0},   {62, 1},    {70, 9},   {128, 61},
                                               {133, 65}, {255, 175}, {0, 176},  {1, 177}, {59, 229}};
  for (auto [s, want] : cases) EXPECT_EQ(scale_sample(s), want) << "sample " << int(s);
  for (int s = 0; s < 256; ++s) EXPECT_LE(scale_sample(static_cast<uint8_t>(s)), 229) << s;
}

// ---- loading ------------------------------------------------------------------------------------

struct LoadCase {
  const char* what;
  size_t dataBytes;
  size_t buffers;
  std::vector<uint16_t> lengths;  // chunkLength of the buffers read
};
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.what; }

class LoadSamplesTest : public MusicTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadSamplesTest, FillsBuffersInOrderAndStopsAfterTheFirstShortOne) {
  const LoadCase& c = GetParam();
  const std::vector<uint8_t> data = pattern(c.dataBytes);
  write_samples(data);
  give_buffers(c.buffers);
  for (auto& len : chunkLength) len = 0xBEEF;

  ASSERT_EQ(load_samples("karmu.wav"), 0);
  ASSERT_EQ(lastChunk, c.lengths.size() - 1);
  size_t offset = 0;
  for (size_t i = 0; i < c.lengths.size(); ++i) {
    ASSERT_EQ(chunkLength[i], c.lengths[i]) << "buffer " << i;
    for (size_t k = 0; k < c.lengths[i]; ++k) {
      ASSERT_EQ(chunkBuffers[i][k], data[offset + k]) << "buffer " << i << " byte " << k;
    }
    offset += c.lengths[i];
  }
  for (size_t i = c.lengths.size(); i < CHUNK_BUFFERS; ++i) {
    EXPECT_EQ(chunkLength[i], 0xBEEF) << "buffer " << i << " is past the last one read";
  }
  // Buffers after the last one read are not written to.
  for (size_t i = c.lengths.size(); i < c.buffers; ++i) {
    for (uint8_t b : storage[i]) ASSERT_EQ(b, 0xEE);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Chunking, LoadSamplesTest,
    ::testing::Values(LoadCase{"64001 bytes, two buffers", FULL + 1, 2, {64000, 1}},
                      LoadCase{"exactly 64000 bytes, two buffers", FULL, 2, {64000, 0}},
                      LoadCase{"exactly 64000 bytes, three buffers", FULL, 3, {64000, 0}},
                      LoadCase{"exactly 64000 bytes, one buffer", FULL, 1, {64000}},
                      LoadCase{"more data than two buffers", 3 * FULL + 5, 2, {64000, 64000}},
                      LoadCase{"more data than nine buffers", 9 * FULL + 1, 9,
                               {64000, 64000, 64000, 64000, 64000, 64000, 64000, 64000, 64000}},
                      LoadCase{"a short file, nine buffers", 100, 9, {100}},
                      LoadCase{"nothing after the header", 0, 3, {0}},
                      LoadCase{"128064 bytes, three buffers", 2 * FULL + 64, 3, {64000, 64000, 64}}));

TEST_F(MusicTest, MissingFileReturnsTwoAndLeavesTheBuffers) {
  give_buffers(2);
  chunkLength[0] = 77;
  lastChunk = 5;
  EXPECT_EQ(load_samples("karmu.wav"), 2);
  EXPECT_EQ(chunkLength[0], 77);
  EXPECT_EQ(lastChunk, 5);
}

// A file shorter than its lead-in can still be positioned past it (as DOS allows); it holds no
// samples, so the music would end at the first interrupt.
TEST_F(MusicTest, FileShorterThanTheLeadInLoadsNoSamples) {
  folder.write("karmu.wav", std::string(50, 'x'));
  give_buffers(2);
  chunkLength[1] = 77;
  EXPECT_EQ(load_samples("karmu.wav"), 0);
  EXPECT_EQ(chunkLength[0], 0);
  EXPECT_EQ(lastChunk, 0);
  EXPECT_EQ(chunkLength[1], 77);
}

// The start-up sequence may get no buffer at all (chunkCount then wraps to 65535): there is
// nowhere to load the music, so nothing is opened or written and the intro goes without it.
TEST_F(MusicTest, NoBufferAtAllReturnsNonZeroAndTouchesNothing) {
  write_samples(pattern(1000));
  chunkCount = 65535;
  chunkLength[0] = 77;
  lastChunk = 5;
  EXPECT_EQ(load_samples("karmu.wav"), 3);
  EXPECT_EQ(chunkLength[0], 77);
  EXPECT_EQ(lastChunk, 5);
  EXPECT_EQ(chunkBuffers[0], nullptr);
}

// A buffer count beyond the table is held to the nine buffers there are.
TEST_F(MusicTest, ChunkCountBeyondTheTableReadsOnlyTheNineBuffers) {
  write_samples(pattern(10 * FULL));
  give_buffers(CHUNK_BUFFERS);
  chunkCount = 65535;
  ASSERT_EQ(load_samples("karmu.wav"), 0);
  EXPECT_EQ(lastChunk, CHUNK_BUFFERS - 1);
  for (int i = 0; i < CHUNK_BUFFERS; ++i) EXPECT_EQ(chunkLength[i], FULL) << i;
}

// ---- playing: the hardware in order ---------------------------------------------------------------

// Three samples. The handler writes the value loaded last on every interrupt and loads the next
// sample on every third: 0 0 0 | 61 61 61 | 229 229 229, then the interrupt that passes the end.
TEST_F(MusicTest, PortAccessesInOrder) {
  preload({{128, 59, 60}});
  const pc::FarVector bios = m.pc().pic().vector(pc::VECTOR_TIMER);
  const std::vector<TraceEntry> ports = play_traced();
  const Playback p = split(ports);
  ASSERT_TRUE(p.wellFormed) << describe(ports);

  ASSERT_EQ(p.setup.size(), 8u) << describe(p.setup);
  EXPECT_EQ(describe(p.setup), "out 43 36; out 40 42; out 40 0; out 21 fe; out 43 90; in 61; out 61 3; out 43 50; ");
  const uint8_t speakerOff = static_cast<uint8_t>(p.setup[5].b & 0xFC);

  const int expected[] = {0, 0, 0, 61, 61, 61, 229, 229, 229, -1};
  ASSERT_EQ(p.interrupts.size(), std::size(expected));
  for (size_t i = 0; i < p.interrupts.size(); ++i) {
    EXPECT_EQ(p.interrupts[i].channel2, expected[i]) << "interrupt " << i + 1;
    if (i > 0) {
      EXPECT_EQ(p.interrupts[i].time - p.interrupts[i - 1].time, 66u) << "interrupt " << i + 1;
    }
  }

  std::ostringstream restore;
  restore << std::hex << "out 61 " << int(speakerOff)
          << "; out 43 54; out 41 12; out 43 b6; out 42 0; out 42 0; out 43 24; out 40 0; out 40 0; out 21 0; ";
  EXPECT_EQ(describe(p.restore), restore.str());
  EXPECT_EQ(m.pc().pic().vector(pc::VECTOR_TIMER).handler, bios.handler);
}

// While the music plays: the handler is on vector 8, only the timer may interrupt, channel 0
// divides by 66 and channel 2 takes single-byte mode-0 counts.
TEST_F(MusicTest, HardwareWhileThePlayerIsInstalled) {
  preload({pattern(200)});
  const pc::FarVector bios = m.pc().pic().vector(pc::VECTOR_TIMER);
  bool seen = false;
  m.at(m.now() + 66 * 100, [&](pc::HeadlessHost& hm) {
    seen = true;
    EXPECT_EQ(hm.pc().pic().vector(pc::VECTOR_TIMER).handler, &sample_tick);
    EXPECT_EQ(hm.pc().pic().mask(), pc::pic_mask_all_but(pc::IRQ_TIMER));
    EXPECT_EQ(hm.pc().pit().count(0), 66u);
    EXPECT_EQ(hm.pc().pit().mode(0), 3);
    EXPECT_EQ(hm.pc().pit().mode(2), 0);
    EXPECT_EQ(hm.pc().speaker().port61() & 3, 3);
  });
  play_samples();
  EXPECT_TRUE(seen);
  EXPECT_EQ(savedTimerVector.handler, bios.handler);
  EXPECT_EQ(timerDivisor, 66);
  EXPECT_EQ(channel1Count, 33);
}

// ---- playing: where the music ends ------------------------------------------------------------------

struct EndCase {
  const char* what;
  std::vector<size_t> lengths;
};
void PrintTo(const EndCase& c, std::ostream* os) { *os << c.what; }

class MusicEndTest : public MusicTest, public ::testing::WithParamInterface<EndCase> {};

// Every sample of every buffer is held for three interrupts; each buffer's end costs one interrupt
// without a write; the music ends at the interrupt that passes the end of the last buffer. The
// value loaded last in a buffer is written in the first three interrupts of the next one, and the
// very last value loaded is never written.
TEST_P(MusicEndTest, EveryBufferPlayedThroughToTheEndOfTheLast) {
  const EndCase& c = GetParam();
  std::vector<std::vector<uint8_t>> buffers;
  std::vector<uint8_t> all;
  uint8_t next = 61;
  for (size_t len : c.lengths) {
    std::vector<uint8_t> b(len);
    for (auto& s : b) {
      s = next;
      next = static_cast<uint8_t>(next == 133 ? 61 : next + 1);
    }
    all.insert(all.end(), b.begin(), b.end());
    buffers.push_back(b);
  }
  preload(buffers);

  std::string expectedShape;  // W: an interrupt with a channel-2 write, '-': one without
  for (size_t len : c.lengths) expectedShape += std::string(3 * len, 'W') + "-";
  std::vector<int> expectedValues(3, 0);
  for (size_t i = 0; i + 1 < all.size(); ++i) expectedValues.insert(expectedValues.end(), 3, scale_sample(all[i]));
  if (all.empty()) expectedValues.clear();

  const Playback p = split(play_traced());
  ASSERT_TRUE(p.wellFormed);
  std::string shape;
  std::vector<int> values;
  for (const Interrupt& irq : p.interrupts) {
    shape += irq.channel2 >= 0 ? 'W' : '-';
    if (irq.channel2 >= 0) values.push_back(irq.channel2);
  }
  EXPECT_EQ(shape, expectedShape);
  EXPECT_EQ(values, expectedValues);
  EXPECT_EQ(musicStop, 1);
  EXPECT_EQ(playChunk, c.lengths.size() - 1);
}

INSTANTIATE_TEST_SUITE_P(Buffers, MusicEndTest,
                         ::testing::Values(EndCase{"one sample", {1}}, EndCase{"one buffer of five", {5}},
                                           EndCase{"an empty buffer", {0}}, EndCase{"two, then one", {2, 1}},
                                           EndCase{"one, then an empty last", {1, 0}},
                                           EndCase{"three of three", {3, 3, 3}},
                                           EndCase{"an empty one between", {2, 0, 2}}));

// The first edge case in full size: 64001 bytes into two buffers. 192000 + 3 interrupts write to
// channel 2, two pass the buffers' ends, and the BIOS clock does not move meanwhile.
TEST_F(MusicTest, DataOf64001BytesEndsAfterBufferOneAndTheClockStandsStill) {
  const std::vector<uint8_t> data = pattern(FULL + 1);
  write_samples(data);
  give_buffers(2);
  ASSERT_EQ(load_samples("karmu.wav"), 0);
  ASSERT_EQ(lastChunk, 1);

  m.pc().advance_to(m.now() + 5 * 65536 + 1234);
  const uint32_t ticksBefore = m.pc().runtime().bios_ticks();
  const int32_t clockBefore = pc::clock();
  const Clocks start = m.now();
  const Playback p = split(play_traced());
  const Clocks end = m.now();
  ASSERT_TRUE(p.wellFormed);
  ASSERT_EQ(p.interrupts.size(), 3 * FULL + 1 + 3 + 1);
  size_t writes = 0;
  for (const Interrupt& irq : p.interrupts) writes += irq.channel2 >= 0;
  EXPECT_EQ(writes, 3 * FULL + 3);
  EXPECT_EQ(p.interrupts[3 * FULL].channel2, -1) << "the end of buffer 0";
  // Buffer 0's last byte is written in the first three interrupts of buffer 1.
  for (size_t k = 1; k <= 3; ++k) EXPECT_EQ(p.interrupts[3 * FULL + k].channel2, scale_sample(data[FULL - 1]));
  EXPECT_EQ(p.interrupts.back().channel2, -1);

  EXPECT_GE(end - start, (p.interrupts.size() - 1) * 66);
  EXPECT_EQ(m.pc().runtime().bios_ticks(), ticksBefore) << "the BIOS tick ran during the music";
  EXPECT_EQ(pc::clock(), clockBefore);
}

// Exactly 64000 bytes with two buffers: buffer 1 is empty and the music ends on reaching it.
TEST_F(MusicTest, DataOfExactly64000BytesEndsWhenBufferOneIsReached) {
  write_samples(pattern(FULL));
  give_buffers(2);
  ASSERT_EQ(load_samples("karmu.wav"), 0);
  const Playback p = split(play_traced());
  ASSERT_TRUE(p.wellFormed);
  ASSERT_EQ(p.interrupts.size(), 3 * FULL + 2);
  EXPECT_EQ(p.interrupts[3 * FULL].channel2, -1);
  EXPECT_EQ(p.interrupts[3 * FULL + 1].channel2, -1);
  EXPECT_EQ(playChunk, 1);
}

// A file with nothing after its header: the first interrupt ends the music, nothing reaches
// channel 2, and everything is set back at once.
TEST_F(MusicTest, EmptyDataEndsAtTheFirstInterrupt) {
  write_samples({});
  give_buffers(1);
  ASSERT_EQ(load_samples("karmu.wav"), 0);
  ASSERT_EQ(chunkLength[0], 0);
  const Playback p = split(play_traced());
  ASSERT_TRUE(p.wellFormed);
  ASSERT_EQ(p.interrupts.size(), 1u);
  EXPECT_EQ(p.interrupts[0].channel2, -1);
  EXPECT_EQ(p.restore.size(), 10u);
  EXPECT_EQ(m.pc().pit().count(0), 65536u);
  EXPECT_EQ(m.pc().pic().mask(), 0);
}

// ---- Esc ------------------------------------------------------------------------------------------

// Esc pressed during the music: the first interrupt after it reads scan code 1 from port 60h and
// is the last one.
TEST_F(MusicTest, EscStopsTheMusicAtTheNextInterrupt) {
  preload({pattern(FULL)});
  const Clocks press = m.now() + pc::clocks_from_ms(500) + 17;
  m.key_at(press, pc::SC_ESC);
  const Playback p = split(play_traced());
  ASSERT_TRUE(p.wellFormed);
  ASSERT_GT(p.interrupts.size(), 2u);
  const Interrupt& last = p.interrupts.back();
  EXPECT_EQ(last.port60, 1);
  EXPECT_GE(last.time, press);
  EXPECT_LT(last.time, press + 66);
  for (size_t i = 0; i + 1 < p.interrupts.size(); ++i) ASSERT_NE(p.interrupts[i].port60, 1) << i;
  EXPECT_NEAR(static_cast<double>(p.interrupts.size()), 0.5 * 1193182.0 / 66, 2.0);
  EXPECT_EQ(p.restore.size(), 10u);
}

// Esc held down when the music starts: it stops at the first interrupt.
TEST_F(MusicTest, EscHeldAtTheStartStopsAtTheFirstInterrupt) {
  preload({pattern(FULL)});
  m.pc().input_key_press(pc::SC_ESC);
  pc::delay(1);
  const Playback p = split(play_traced());
  ASSERT_TRUE(p.wellFormed);
  ASSERT_EQ(p.interrupts.size(), 1u);
  EXPECT_EQ(p.interrupts[0].port60, 1);
  EXPECT_EQ(p.interrupts[0].channel2, 0);
}

// Other keys do not stop the music.
TEST_F(MusicTest, OtherKeysDoNotStopTheMusic) {
  preload({pattern(300)});
  m.key_at(m.now() + 66 * 50, pc::SC_SPACE);
  m.key_at(m.now() + 66 * 300, pc::SC_A);
  const Playback p = split(play_traced());
  ASSERT_TRUE(p.wellFormed);
  EXPECT_EQ(p.interrupts.size(), 3 * 300 + 1u);
}

// ---- the colour flow -------------------------------------------------------------------------------

// The foreground runs one colour step when more than 500 interrupts have been counted and then
// clears the count, so interrupts that come during a step are dropped: from the end of one step
// to the start of the next there are exactly 501 interrupts, about 36 steps a second.
TEST_F(MusicTest, ColourStepEvery501Interrupts) {
  preload({pattern(FULL)});
  m.pc().trace().set_enabled(true);
  m.pc().trace().entries().clear();
  play_samples();
  m.pc().trace().set_enabled(false);

  struct Step {
    size_t firstIrq;  // interrupts before its first DAC access
    size_t lastIrq;   // interrupts before its last DAC access
    size_t dacWrites;
  };
  std::vector<Step> steps;
  size_t irqs = 0;
  bool inStep = false;
  for (const TraceEntry& e : m.pc().trace().entries()) {
    if (is_in(e, pc::PORT_KEYBOARD_DATA)) {
      ++irqs;
      continue;
    }
    if (!is_dac(e)) continue;
    // A step begins by writing entry 223's index; within a step there is no gap of 50 interrupts.
    if (!inStep || irqs - steps.back().lastIrq > 50) {
      ASSERT_TRUE(is_out(e, pc::PORT_DAC_WRITE_INDEX) && e.b == 223) << "a colour step begins elsewhere";
      steps.push_back(Step{irqs, irqs, 0});
      inStep = true;
    }
    steps.back().lastIrq = irqs;
    if (is_out(e, pc::PORT_DAC_DATA)) ++steps.back().dacWrites;
  }
  m.pc().trace().entries().clear();

  const size_t total = irqs;
  ASSERT_EQ(total, 3 * FULL + 1);
  ASSERT_GT(steps.size(), 300u);
  EXPECT_EQ(steps[0].firstIrq, 501u);
  for (size_t i = 0; i < steps.size(); ++i) {
    EXPECT_EQ(steps[i].dacWrites, 32u * 3) << "step " << i;
    if (i > 0) {
      EXPECT_EQ(steps[i].firstIrq - steps[i - 1].lastIrq, 501u) << "step " << i;
    }
  }
  const double seconds = total * 66.0 / pc::PIT_HZ;
  EXPECT_NEAR(steps.size() / seconds, 36.0, 1.0);
}

// ---- after the music -------------------------------------------------------------------------------

// Timer, speaker, interrupt mask and vector are set back: channel 0 divides by 65536 again, the
// speaker is off, every interrupt line is enabled (whatever the mask was), and the BIOS handler
// is back on vector 8 and ticks at 18.2 Hz.
TEST_F(MusicTest, EverythingSetBackAfterwards) {
  preload({pattern(2000)});
  pc::outportb(pc::PORT_PIC_MASK, 0xB8);
  pc::outportb(pc::PORT_SPEAKER_GATE, 0x0C);
  pc::sound(440);
  const pc::FarVector bios = m.pc().pic().vector(pc::VECTOR_TIMER);
  const uint8_t port61Before = m.pc().speaker().port61();

  play_samples();

  EXPECT_EQ(m.pc().pit().count(0), 65536u);
  EXPECT_EQ(m.pc().pit().mode(0), 2);
  EXPECT_EQ(m.pc().pit().count(1), 18u);
  EXPECT_EQ(m.pc().pit().mode(1), 2);
  EXPECT_EQ(m.pc().pit().count(2), 65536u);
  EXPECT_EQ(m.pc().pit().mode(2), 3);
  EXPECT_EQ(m.pc().pic().mask(), 0);
  EXPECT_EQ(m.pc().pic().vector(pc::VECTOR_TIMER).handler, bios.handler);
  EXPECT_EQ(m.pc().pic().vector(pc::VECTOR_TIMER).data, bios.data);
  EXPECT_EQ(m.pc().speaker().port61(), port61Before & 0xFC);
  EXPECT_FALSE(m.pc().speaker().timeline().back().connected);
  // The level at the start, and no change after it: silence.
  const std::vector<pc::LevelChange> after = m.pc().speaker().changes(m.now(), m.now() + pc::PIT_HZ);
  ASSERT_EQ(after.size(), 1u) << "the speaker is not silent";
  EXPECT_EQ(after[0].level, 0);

  const uint32_t ticks = m.pc().runtime().bios_ticks();
  m.pc().advance_to(m.now() + 10 * static_cast<Clocks>(pc::PIT_HZ));
  EXPECT_NEAR(static_cast<double>(m.pc().runtime().bios_ticks() - ticks), 182.0, 1.0);
}

// Interrupts during the set-up and the restore are held off; they are enabled again afterwards,
// so the keyboard works once the music is over.
TEST_F(MusicTest, KeyboardWorksAgainAfterTheMusic) {
  preload({pattern(100)});
  play_samples();
  m.key_at(m.now() + 1000, pc::SC_A);
  const Clocks until = m.now() + pc::clocks_from_ms(200);
  while (m.now() < until && !pc::kbhit()) pc::idle();
  ASSERT_TRUE(pc::kbhit());
  EXPECT_EQ(pc::getch(), 'a');
}

// The set-up and the restore with the interrupt flag and the vector calls among the port
// accesses, in the player's order.
TEST_F(MusicTest, InterruptFlagAndVectorCallsInOrder) {
  preload({{128}});
  m.pc().trace().set_enabled(true);
  m.pc().trace().entries().clear();
  play_samples();
  m.pc().trace().set_enabled(false);
  std::ostringstream order;
  order << std::hex;
  for (const TraceEntry& e : m.pc().trace().entries()) {
    if (e.kind == TraceEntry::DISABLE) order << "cli; ";
    if (e.kind == TraceEntry::ENABLE) order << "sti; ";
    if (e.kind == TraceEntry::GET_VECTOR) order << "get " << e.a << "; ";
    if (e.kind == TraceEntry::SET_VECTOR) order << "set " << e.a << "; ";
    if (e.kind == TraceEntry::PORT_OUT && e.a != pc::PORT_PIT_CHANNEL2 && e.a != pc::PORT_PIT_CHANNEL1 && e.a != pc::PORT_PIC_COMMAND && !is_dac(e)) {
      order << "out " << e.a << " " << e.b << "; ";
    }
  }
  const std::string text = order.str();
  const std::string setup = "cli; get 8; out 43 36; out 40 42; out 40 0; out 21 fe; out 43 90; set 8; out 61 3; out 43 50; sti; ";
  EXPECT_EQ(text.substr(0, setup.size()), setup);
  const std::string restoreTail = "out 43 54; out 43 b6; out 43 24; out 40 0; out 40 0; out 21 0; set 8; sti; ";
  ASSERT_GE(text.size(), restoreTail.size());
  EXPECT_EQ(text.substr(text.size() - restoreTail.size()), restoreTail);
  EXPECT_NE(text.find("cli; out 61 "), std::string::npos) << text;
}

}  // namespace
