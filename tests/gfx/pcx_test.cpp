// PCX pictures: the reader's result codes for each kind of bad file, its decoding limits, the
// writer's encoding, and a round trip through other image software.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "platform/headless_host.h"
#include "platform/pc.h"
#include "support/test_folder.h"

namespace {

using Bytes = std::string;

// Builds a 128-byte header the reader accepts. Only the first 16 bytes come from the template,
// since those are the ones the header tests break one at a time. In the PCX layout byte 65 is the
// number of planes and bytes 66 and 67 the bytes per line, low byte first: 40h 01h is 0140h, or
// 320.
Bytes header() {
  Bytes h(128, '\0');
  std::memcpy(h.data(), PCX_HEADER_TEMPLATE, 16);
  h[65] = 1, h[66] = 0x40, h[67] = 0x01;
  return h;
}

// A plain run-length encoder, row-blind, runs of up to 63.
Bytes encode(const std::vector<uint8_t>& pixels) {
  Bytes out;
  for (size_t i = 0; i < pixels.size();) {
    size_t n = 1;
    while (i + n < pixels.size() && pixels[i + n] == pixels[i] && n < 63) ++n;
    // Bytes of C0h and above are read as counts, so a lone pixel may stand for itself only below
    // C0h. Three pixels of 5 become C3 05, a single C8h becomes C1 C8, and the longest run of 63
    // gives the count byte FFh.
    if (n == 1 && pixels[i] < 0xC0) {
      out += static_cast<char>(pixels[i]);
    } else {
      out += static_cast<char>(0xC0 + n);
      out += static_cast<char>(pixels[i]);
    }
    i += n;
  }
  return out;
}

// Steps of 11 modulo 256 make neighbouring components differ, so a palette read from a shifted
// position does not compare equal. The seed gives tests distinguishable palettes.
Bytes palette_bytes(int seed = 0) {
  Bytes p(768, '\0');
  for (int i = 0; i < 768; ++i) p[i] = static_cast<char>((i * 11 + seed) & 0xFF);
  return p;
}

// The marker and the palette take the last 769 bytes, which lets a reader find the palette by
// seeking back 768 from the end, whatever the length of the data.
Bytes pcx_file(const Bytes& data, const Bytes& palette = palette_bytes()) { return header() + data + '\x0C' + palette; }

// A picture with runs, single pixels and values of C0h and above.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> px(64000);
  for (int i = 0; i < 64000; ++i) {
    const int x = i % 320, y = i / 320;
    // A chequerboard of 40 x 25 tiles. Even tiles hold 200 to 249, constant along a row, so the
    // first run is E8 C8; odd tiles climb by 3 per pixel and yield single pixels. At most 22 of
    // the 40 pixels in an odd tile's row reach C0h, so encode() makes no more than 200 * 256 =
    // 51200 bytes, below the reader's limit tested further down.
    px[i] = (x / 40 + y / 25) % 2 ? static_cast<uint8_t>(x * 3 + y) : static_cast<uint8_t>(200 + y % 50);
  }
  return px;
}

// Counts through Linux's /proc. The directory being listed is itself open and is counted too, so
// the number only has meaning when compared with another call's result.
size_t open_descriptors() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// The timer divides its clock by this count to make the tone. The integer division has to match
// the count that was programmed, because beeps() compares for equality.
constexpr uint32_t BEEP_COUNT = pc::PIT_HZ / 1300;

// Beeps of 1300 Hz for 100 ms on the speaker.
int beeps(const pc::HeadlessHost& m) {
  const auto& t = m.pc().speaker().timeline();
  int n = 0;
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i].connected && t[i].gate && t[i].count == BEEP_COUNT) {
      ++n;
      // An entry holds until the next one begins; the last one is still in force, so it is
      // measured up to the present time.
      const pc::Clocks end = i + 1 < t.size() ? t[i + 1].time : m.now();
      EXPECT_NEAR(pc::ms_from_clocks(end - t[i].time), 100.0, 1.0);
    }
  }
  return n;
}

// Gives each test a machine with a known screen, palette and DAC, plus a record of that state.
// Tests act through load_pcx and save_pcx, then compare with the record to show what was changed
// and what was left alone.
class PcxTest : public ::testing::Test {
 protected:
  pc::HeadlessHost m{pc::SpeakerHistory::WHOLE_RUN};
  TestFolder folder;
  std::vector<uint8_t> screenBefore;
  Palette paletteBefore;
  std::array<uint8_t, 768> dacBefore;
  size_t heapBefore = 0, fdsBefore = 0;

  // basePalette is not part of the fixture, so it is filled again here instead of keeping what an
  // earlier test loaded. It differs from the DAC contents on purpose, so the two cannot be
  // mistaken for each other. The snapshot has to come last, once all the state is in place.
  void SetUp() override {
    m.pc().files().set_working_folder(folder.path());
    for (size_t i = 0; i < pc::VIDEO_SEGMENT_SIZE; ++i) m.pc().vga().memory()[i] = static_cast<uint8_t>(i * 13 + 5);
    for (int i = 0; i < 768; ++i) basePalette.rgb[i] = static_cast<uint8_t>(i % 64);
    for (int i = 0; i < 256; ++i) set_dac_color(i % 64, 63 - i % 64, 20, static_cast<int16_t>(i));
    snapshot();
  }
  // Takes the heap and descriptor counts as the baseline for expect_released(). Anything a test
  // allocates on the machine's heap or keeps open afterwards would show up there as a leak.
  void snapshot() {
    screenBefore.assign(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE);
    paletteBefore = basePalette;
    dacBefore = m.pc().vga().dac();
    heapBefore = m.pc().heap().used();
    fdsBefore = open_descriptors();
  }
  std::vector<uint8_t> screen() const { return std::vector<uint8_t>(m.pc().vga().memory(), m.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE); }
  bool dac_black() const { return m.pc().vga().dac() == std::array<uint8_t, 768>{}; }
  bool palette_unchanged() const { return std::memcmp(basePalette.rgb, paletteBefore.rgb, 768) == 0; }
  void expect_released() const {
    EXPECT_EQ(m.pc().heap().used(), heapBefore) << "the read buffer is freed";
    EXPECT_EQ(open_descriptors(), fdsBefore) << "the file is closed";
  }
  static Palette converted(const Bytes& palette) {
    Palette p;
    // The inner cast matters where char is signed: byte FFh would otherwise be -1 and scale to 0
    // instead of 63. The division truncates, so 128 gives 8064 / 255 = 31.
    for (int i = 0; i < 768; ++i) p.rgb[i] = static_cast<uint8_t>(static_cast<uint8_t>(palette[i]) * 63 / 255);
    return p;
  }
};

TEST_F(PcxTest, LoadsPixelsAndPaletteAndLeavesTheDacBlack) {
  const auto px = picture();
  const Bytes pal = palette_bytes(3);
  folder.write("PIC.PCX", pcx_file(encode(px), pal));
  EXPECT_EQ(load_pcx("PIC.PCX"), 0);
  EXPECT_TRUE(std::equal(px.begin(), px.end(), m.pc().vga().memory()));
  EXPECT_TRUE(std::equal(m.pc().vga().memory() + 64000, m.pc().vga().memory() + 65536, screenBefore.begin() + 64000))
      << "nothing is written past the visible screen";
  const Palette want = converted(pal);
  EXPECT_EQ(std::memcmp(basePalette.rgb, want.rgb, 768), 0);
  // The new colours are left in basePalette only. With the DAC all zero the picture is in video
  // memory but shows as black until something loads the DAC.
  EXPECT_TRUE(dac_black());
  EXPECT_EQ(beeps(m), 0);
  expect_released();
}

// The file is written in lower case and asked for in upper case, which an exact lookup on a
// case-sensitive file system would miss.
TEST_F(PcxTest, NamesAreFoundWhateverTheirCase) {
  folder.write("karmu_a.pcx", pcx_file(encode(picture())));
  EXPECT_EQ(load_pcx("KARMU_A.PCX"), 0);
}

TEST_F(PcxTest, PaletteComponentsAreScaledDownWithTruncation) {
  const uint8_t in[] = {0, 1, 2, 3, 4, 5, 127, 128, 250, 254, 255};
  // The pairs sit where truncation and rounding part: 4 * 63 = 252 falls short of 255 and gives 0,
  // 5 gives 1, and 254 gives 62.75, cut to 62. Only 255 reaches the full 63.
  const uint8_t out[] = {0, 0, 0, 0, 0, 1, 31, 31, 61, 62, 63};
  Bytes pal(768, '\0');
  for (size_t k = 0; k < sizeof in; ++k) pal[k] = static_cast<char>(in[k]);
  folder.write("PAL.PCX", pcx_file(encode(picture()), pal));
  ASSERT_EQ(load_pcx("PAL.PCX"), 0);
  for (size_t k = 0; k < sizeof in; ++k) EXPECT_EQ(basePalette.rgb[k], out[k]) << int(in[k]);
}

TEST_F(PcxTest, BlanksTheDacWithAPauseBeforeEveryPortAccessButTheFirst) {
  folder.write("PIC.PCX", pcx_file(encode(picture())));
  // Turned on only now, so that the DAC writes made by SetUp() are not in the trace.
  m.pc().trace().set_enabled(true);
  ASSERT_EQ(load_pcx("PIC.PCX"), 0);
  std::vector<std::string> got, want;
  for (const auto& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::DELAY) got.push_back("p" + std::to_string(e.a));
    if (e.kind == pc::TraceEntry::PORT_OUT) got.push_back(std::to_string(e.a) + "=" + std::to_string(e.b));
    // The expected list never contains this word, so a port read or an interrupt call during the
    // load fails the comparison.
    if (e.kind == pc::TraceEntry::PORT_IN || e.kind == pc::TraceEntry::INT_CALL) got.push_back("other");
  }
  // Each colour sends its index and three zero components, although the DAC would advance its
  // index by itself. That makes 1024 writes with 1023 pauses between them; the order is part of
  // what is checked.
  for (int i = 0; i < 256; ++i) {
    if (i > 0) want.push_back("p0");
    want.push_back(std::to_string(pc::PORT_DAC_WRITE_INDEX) + "=" + std::to_string(i));
    for (int k = 0; k < 3; ++k) {
      want.push_back("p0");
      want.push_back(std::to_string(pc::PORT_DAC_DATA) + "=0");
    }
  }
  EXPECT_EQ(got, want);
}

struct BadHeader {
  const char* what;
  Bytes bytes;
  int16_t code;
};

// Takes the bytes by value, so the good file it is given stays intact for the next case.
Bytes with(Bytes b, size_t at, char v) {
  b[at] = v;
  return b;
}

// The code depends on the first byte that is wrong or absent: bytes 0 to 2 give 4, bytes 3 to 15
// give 5. A file of 2 bytes therefore gives 4 and one of 3 bytes gives 5. The checks come before
// the DAC is blanked, so a rejected file leaves the display as it was.
TEST_F(PcxTest, HeaderFaultsGiveCodesFourAndFiveWithABeepAndChangeNothing) {
  const Bytes good = pcx_file(encode(picture()));
  const std::vector<BadHeader> cases = {
      {"empty file", "", 4},
      {"ends after byte 1", good.substr(0, 2), 4},
      {"manufacturer", with(good, 0, 0x0B), 4},
      {"version 3", with(good, 1, 3), 4},
      {"not run-length encoded", with(good, 2, 0), 4},
      {"ends after byte 2", good.substr(0, 3), 5},
      {"4 bits per pixel", with(good, 3, 4), 5},
      {"window x min", with(good, 4, 1), 5},
      {"window x max 639", with(good, 9, 2), 5},
      {"horizontal resolution 300 (a print resolution)", with(good, 12, 0x2C), 5},
      {"vertical resolution 201", with(good, 14, static_cast<char>(0xC9)), 5},
      {"last header byte", with(good, 15, 1), 5},
      {"ends after byte 14", good.substr(0, 15), 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    pc::HeadlessHost fresh{pc::SpeakerHistory::WHOLE_RUN};  // a fresh speaker timeline for each case
    fresh.pc().files().set_working_folder(folder.path());
    std::memcpy(fresh.pc().vga().memory(), screenBefore.data(), screenBefore.size());
    // load_pcx and set_dac_color take no machine argument, and the checks below look at the fresh
    // host, so the case relies on both acting on the host created last. Its screen and DAC are
    // given the fixture's contents to make the recorded state valid for it.
    for (int i = 0; i < 256; ++i) set_dac_color(dacBefore[3 * i], dacBefore[3 * i + 1], dacBefore[3 * i + 2], static_cast<int16_t>(i));
    basePalette = paletteBefore;
    // The fresh host has its own heap, so the fixture's heap baseline does not apply to it.
    const size_t heap = fresh.pc().heap().used(), fds = open_descriptors();
    folder.write("BAD.PCX", c.bytes);
    EXPECT_EQ(load_pcx("BAD.PCX"), c.code);
    EXPECT_EQ(beeps(fresh), 1);
    EXPECT_EQ(std::vector<uint8_t>(fresh.pc().vga().memory(), fresh.pc().vga().memory() + pc::VIDEO_SEGMENT_SIZE), screenBefore);
    EXPECT_EQ(fresh.pc().vga().dac(), dacBefore);
    EXPECT_TRUE(palette_unchanged());
    EXPECT_EQ(fresh.pc().heap().used(), heap);
    EXPECT_EQ(open_descriptors(), fds);
  }
}

// The DAC is expected to keep its colours, so the file must be opened before the blanking starts.
TEST_F(PcxTest, MissingFileGivesTwoWithABeep) {
  EXPECT_EQ(load_pcx("NONE.PCX"), 2);
  EXPECT_EQ(beeps(m), 1);
  EXPECT_EQ(screen(), screenBefore);
  EXPECT_EQ(m.pc().vga().dac(), dacBefore);
  EXPECT_TRUE(palette_unchanged());
  expect_released();
}

TEST_F(PcxTest, NoMemoryForTheReadBufferGivesOneWithABeep) {
  folder.write("PIC.PCX", pcx_file(encode(picture())));
  // Leaves 65534 bytes, one fewer than the 65535 the reader takes in at once. The file itself is
  // good, so only the shortage of memory can cause the code.
  m.pc().heap().set_budget(m.pc().heap().used() + 65534);
  EXPECT_EQ(load_pcx("PIC.PCX"), 1);
  EXPECT_EQ(beeps(m), 1);
  EXPECT_EQ(screen(), screenBefore);
  EXPECT_EQ(m.pc().vga().dac(), dacBefore);
  EXPECT_TRUE(palette_unchanged());
  expect_released();

  // The ample budget rules out the first cause, and the next allocation is then made to fail by
  // its number. The beep count goes from 1 to 2 because both loads share one timeline.
  m.pc().heap().set_budget(655360);
  m.pc().heap().fail_allocation(m.pc().heap().allocation_count() + 1);
  EXPECT_EQ(load_pcx("PIC.PCX"), 1);
  EXPECT_EQ(beeps(m), 2);
}

// A length of 16 is the shortest that passes the header check. The DAC is already black when the
// seek fails, while basePalette is still untouched: blanking comes before the palette is read.
TEST_F(PcxTest, FileTooShortForItsPaletteGivesThreeWithoutABeep) {
  // The header is right but the file holds fewer than 768 bytes: the seek before the palette fails.
  for (size_t size : {16u, 128u, 767u}) {
    SCOPED_TRACE(size);
    const Bytes good = pcx_file(encode(picture()));
    folder.write("SHORT.PCX", good.substr(0, size));
    EXPECT_EQ(load_pcx("SHORT.PCX"), 3);
    EXPECT_EQ(beeps(m), 0);
    EXPECT_TRUE(dac_black());
    EXPECT_TRUE(palette_unchanged());
    EXPECT_EQ(screen(), screenBefore);
    expect_released();
  }
}

// The last 768 of 800 bytes start at offset 32. The palette is converted and the DAC blanked
// before the length after the header is judged, so this error leaves the new colours in
// basePalette, unlike codes 1, 2, 3 and 4.
TEST_F(PcxTest, FewerThan768BytesAfterTheHeaderGivesFive) {
  // 800 bytes: the palette is read from the last 768 (which reach into the unexamined part of
  // the header), but only 672 follow the header.
  const Bytes file = header().substr(0, 32) + palette_bytes(9);
  ASSERT_EQ(file.size(), 800u);
  folder.write("TINY.PCX", file);
  EXPECT_EQ(load_pcx("TINY.PCX"), 5);
  EXPECT_EQ(beeps(m), 1);
  EXPECT_EQ(screen(), screenBefore) << "nothing is decoded";
  EXPECT_TRUE(dac_black());
  const Palette want = converted(palette_bytes(9));
  EXPECT_EQ(std::memcmp(basePalette.rgb, want.rgb, 768), 0);
  expect_released();
}

// Taking the palette and the marker from 768 bytes leaves -1 bytes of pixel data. That has to
// count as none and must not wrap to a huge length; the load still succeeds and delivers the
// palette.
TEST_F(PcxTest, HeaderAndPaletteWithoutPixelDataDrawsNothing) {
  // Exactly 768 bytes after the header: there is no room even for the marker.
  folder.write("EMPTY.PCX", header() + palette_bytes(5));
  EXPECT_EQ(load_pcx("EMPTY.PCX"), 0);
  EXPECT_EQ(screen(), screenBefore);
  const Palette want = converted(palette_bytes(5));
  EXPECT_EQ(std::memcmp(basePalette.rgb, want.rgb, 768), 0);
  expect_released();
}

TEST_F(PcxTest, CountOfZeroConsumesItsValueByte) {
  // Reads as C0 55 (no pixels), 07, C2 09 (two pixels), C0 C0 (no pixels), 03. If a zero count did
  // not take its value byte, 55h would be drawn first and the second C0h would swallow the 03.
  const Bytes data = Bytes("\xC0\x55\x07\xC2\x09\xC0\xC0\x03", 8);
  folder.write("ZERO.PCX", pcx_file(data));
  ASSERT_EQ(load_pcx("ZERO.PCX"), 0);
  EXPECT_EQ(m.pc().vga().memory()[0], 0x07);
  EXPECT_EQ(m.pc().vga().memory()[1], 0x09);
  EXPECT_EQ(m.pc().vga().memory()[2], 0x09);
  EXPECT_EQ(m.pc().vga().memory()[3], 0x03);
  EXPECT_TRUE(std::equal(m.pc().vga().memory() + 4, m.pc().vga().memory() + 65536, screenBefore.begin() + 4))
      << "a truncated picture leaves the rest of the screen as it was";
}

TEST_F(PcxTest, PixelDataPastTheReadBufferIsNotDecoded) {
  // Pairs C1h, v: one pixel per two bytes. The 65535-byte read holds 64767 bytes before the
  // palette's last 768, so 64766 bytes (32383 pixels) are decoded; the palette still comes
  // from the true end of the file.
  std::vector<uint8_t> values(33000);
  Bytes data;
  for (size_t k = 0; k < values.size(); ++k) {
    // Values run from 1 to 190, all below C0h, so none can be taken for a count byte.
    values[k] = static_cast<uint8_t>(1 + k % 190);
    data += '\xC1';
    data += static_cast<char>(values[k]);
  }
  const Bytes pal = palette_bytes(77);
  // After the header come 66000 data bytes and the marker, so the palette starts at 66001, beyond
  // the 65535 bytes read. It can only be right if it is read separately from the end of the file.
  folder.write("LONG.PCX", pcx_file(data, pal));
  ASSERT_EQ(load_pcx("LONG.PCX"), 0);
  for (size_t k = 0; k < 32383; ++k) ASSERT_EQ(m.pc().vga().memory()[k], values[k]) << k;
  EXPECT_TRUE(std::equal(m.pc().vga().memory() + 32383, m.pc().vga().memory() + 65536, screenBefore.begin() + 32383));
  const Palette want = converted(pal);
  EXPECT_EQ(std::memcmp(basePalette.rgb, want.rgb, 768), 0);

  // One literal first: byte 64765 is now a count byte, and its value byte is taken as well.
  SetUp();
  folder.write("LONG.PCX", pcx_file(Bytes("\x05", 1) + data, pal));
  ASSERT_EQ(load_pcx("LONG.PCX"), 0);
  EXPECT_EQ(m.pc().vga().memory()[0], 5);
  // Pair k now starts at 1 + 2k, so pair 32382 has its count at 64765 and its value at 64766. The
  // limit applies to where a code starts, which gives 1 + 32383 = 32384 pixels.
  for (size_t k = 0; k < 32383; ++k) ASSERT_EQ(m.pc().vga().memory()[k + 1], values[k]) << k;
  EXPECT_TRUE(std::equal(m.pc().vga().memory() + 32384, m.pc().vga().memory() + 65536, screenBefore.begin() + 32384));
}

TEST_F(PcxTest, PixelsPastTheScreenAreDropped) {
  Bytes data;
  for (int k = 0; k < 1100; ++k) data += "\xFF\x21";  // 69300 pixels
  folder.write("BIG.PCX", pcx_file(data));
  ASSERT_EQ(load_pcx("BIG.PCX"), 0);
  // The limit falls inside a run: 1015 runs fill 63945 pixels, and the next gives its first 55 and
  // loses 8. The total also exceeds 65536, so a 16-bit offset that was not stopped would come
  // round to the top of the screen.
  EXPECT_TRUE(std::all_of(m.pc().vga().memory(), m.pc().vga().memory() + 64000, [](uint8_t v) { return v == 0x21; }));
  EXPECT_TRUE(std::equal(m.pc().vga().memory() + 64000, m.pc().vga().memory() + 65536, screenBefore.begin() + 64000));
}

TEST_F(PcxTest, CountByteBeforeTheMarkerTakesTheMarkerAsItsValue) {
  // The last data byte is a count: its value byte is the marker, inside what was read.
  folder.write("ODD.PCX", pcx_file(Bytes("\x05\xC3", 2)));
  ASSERT_EQ(load_pcx("ODD.PCX"), 0);
  EXPECT_EQ(m.pc().vga().memory()[0], 5);
  // C3h asks for three pixels and finds 0Ch as its value, so offsets 1 to 3 are filled and offset
  // 4 is the first left alone.
  EXPECT_EQ(m.pc().vga().memory()[1], 0x0C);
  EXPECT_EQ(m.pc().vga().memory()[3], 0x0C);
  EXPECT_EQ(m.pc().vga().memory()[4], screenBefore[4]);
}

// ---- the writer ----

Bytes pixel_data(const Bytes& file) { return file.substr(128, file.size() - 128 - 769); }

TEST_F(PcxTest, SavedHeaderIsTheTemplateWithTheSixteenColourArea) {
  ASSERT_EQ(save_pcx("OUT.PCX"), 0);
  const Bytes file = folder.read("OUT.PCX");
  ASSERT_GE(file.size(), 128u + 769u);
  EXPECT_EQ(std::memcmp(file.data(), PCX_HEADER_TEMPLATE, 16), 0);
  for (int i = 0; i < 16; ++i) {
    // The product groups as (i / 4) * 7, so the sixteen entries form four grey steps of four: 0,
    // 7, 14 and 21.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(static_cast<uint8_t>(file[16 + 3 * i + k]), i / 4 * 7) << i;
  }
  EXPECT_EQ(file[64], 0);
  EXPECT_EQ(file[65], 1);
  EXPECT_EQ(static_cast<uint8_t>(file[66]), 0x40);
  EXPECT_EQ(file[67], 1);
  EXPECT_EQ(file.substr(68, 60), Bytes(60, '\0'));
  EXPECT_EQ(static_cast<uint8_t>(file[file.size() - 769]), 0x0C);
  expect_released();
}

TEST_F(PcxTest, OneColourScreenIsFiveFullRunsAndOneOfFivePerRow) {
  std::memset(m.pc().vga().memory(), 0x21, 64000);
  ASSERT_EQ(save_pcx("ONE.PCX"), 0);
  const Bytes data = pixel_data(folder.read("ONE.PCX"));
  Bytes row;
  // 5 * 63 + 5 = 320, or 12 bytes a row. Runs start afresh on each row, even though the whole
  // screen is one colour.
  for (int k = 0; k < 5; ++k) row += "\xFF\x21";
  row += "\xC5\x21";
  Bytes want;
  for (int y = 0; y < 200; ++y) want += row;
  EXPECT_EQ(data, want);
}

TEST_F(PcxTest, AlternatingHighValuesTakeTwoBytesEachAndLoadOnlyPartly) {
  for (int i = 0; i < 64000; ++i) m.pc().vga().memory()[i] = i % 2 ? 0xC1 : 0xC0;
  ASSERT_EQ(save_pcx("ALT.PCX"), 0);
  const Bytes file = folder.read("ALT.PCX");
  // Each pixel is a lone value of C0h or above and needs a count byte of C1h, which doubles 64000
  // to 128000 bytes.
  EXPECT_EQ(file.size(), 128u + 128000u + 769u);
  EXPECT_EQ(pixel_data(file).substr(0, 6), Bytes("\xC1\xC0\xC1\xC1\xC1\xC0", 6));

  for (size_t i = 0; i < pc::VIDEO_SEGMENT_SIZE; ++i) m.pc().vga().memory()[i] = 0x33;
  ASSERT_EQ(load_pcx("ALT.PCX"), 0);
  // The saved file is complete, but the reader stops after 64766 data bytes, or 32383 pairs. The
  // 33h filled in beforehand is not in the picture, so it marks where decoding ended.
  for (int i = 0; i < 32383; ++i) ASSERT_EQ(m.pc().vga().memory()[i], i % 2 ? 0xC1 : 0xC0) << i;
  EXPECT_TRUE(std::all_of(m.pc().vga().memory() + 32383, m.pc().vga().memory() + 64000, [](uint8_t v) { return v == 0x33; }));
}

TEST_F(PcxTest, RunsStopAtTheEndOfARow) {
  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  m.pc().vga().memory()[317] = 9, m.pc().vga().memory()[318] = 9, m.pc().vga().memory()[319] = 5;  // row 0 ends 9 9 5
  m.pc().vga().memory()[320] = 5;                                        // row 1 begins with the same 5
  m.pc().vga().memory()[639] = 6;                                        // row 1 ends with a 6 ...
  m.pc().vga().memory()[640] = 7;                                        // ... that row 2 does not repeat
  m.pc().vga().memory()[641] = 0xD0;                                     // a lone high value
  ASSERT_EQ(save_pcx("ROWS.PCX"), 0);
  const Bytes data = pixel_data(folder.read("ROWS.PCX"));
  Bytes want;
  // The explicit length keeps the zero byte; built from the bare literal, the string would end
  // before it.
  for (int k = 0; k < 5; ++k) want += Bytes("\xFF\x00", 2);  // row 0: 317 zeros
  want += Bytes("\xC2\x00", 2);
  want += Bytes("\xC2\x09", 2);
  // The writer sees that the next byte in memory is equal and chooses the count form, yet the run
  // ends with the row at length 1. A lone 5 thus becomes C1 05 here and a plain 05 in row 1, where
  // the neighbour differs.
  want += Bytes("\xC1\x05", 2);  // column 319, and row 1 begins with the same value
  want += Bytes("\x05", 1);      // row 1
  for (int k = 0; k < 5; ++k) want += Bytes("\xFF\x00", 2);
  want += Bytes("\xC3\x00", 2);
  want += Bytes("\x06", 1);      // column 319, the next row differs
  want += Bytes("\x07\xC1\xD0", 3);  // row 2
  ASSERT_GE(data.size(), want.size());
  // Only the start is compared; the rest of the screen is zeros.
  EXPECT_EQ(data.substr(0, want.size()), want);
}

TEST_F(PcxTest, PaletteIsReadFromTheDacAndScaledUp) {
  set_dac_color(0, 1, 31, 0);
  set_dac_color(63, 62, 21, 255);
  m.pc().trace().set_enabled(true);
  ASSERT_EQ(save_pcx("PAL.PCX"), 0);
  const Bytes file = folder.read("PAL.PCX");
  const Bytes pal = file.substr(file.size() - 768);
  // Components are multiplied by 255 and divided by 63 with truncation: 1 gives 4, 31 gives 125,
  // 62 gives 250 and 21 gives exactly 85.
  const uint8_t want0[] = {0, 4, 125}, want255[] = {255, 250, 85};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(static_cast<uint8_t>(pal[k]), want0[k]);
    EXPECT_EQ(static_cast<uint8_t>(pal[765 + k]), want255[k]);
  }
  for (int i = 0; i < 256; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_EQ(static_cast<uint8_t>(pal[3 * i + k]), m.pc().vga().dac()[3 * i + k] * 255 / 63);
  }
  std::vector<std::string> got, want;
  for (const auto& e : m.pc().trace().entries()) {
    if (e.kind == pc::TraceEntry::DELAY) got.push_back("p" + std::to_string(e.a));
    if (e.kind == pc::TraceEntry::PORT_OUT) got.push_back("w" + std::to_string(e.a) + "=" + std::to_string(e.b));
    if (e.kind == pc::TraceEntry::PORT_IN) got.push_back("r" + std::to_string(e.a));
  }
  // Each colour writes its index to the read port, then pauses before each of three reads and once
  // more after the last. Unlike the blanking, the sequence therefore ends with a pause.
  for (int i = 0; i < 256; ++i) {
    want.push_back("w" + std::to_string(pc::PORT_DAC_READ_INDEX) + "=" + std::to_string(i));
    for (int k = 0; k < 3; ++k) want.insert(want.end(), {"p0", "r" + std::to_string(pc::PORT_DAC_DATA)});
    want.push_back("p0");
  }
  EXPECT_EQ(got, want);
}

TEST_F(PcxTest, RoundTripKeepsPixelsAndLosesALittleColour) {
  const auto px = picture();
  std::memcpy(m.pc().vga().memory(), px.data(), px.size());
  for (int i = 0; i < 256; ++i) set_dac_color(i % 64, (i / 4) % 64, (i * 5) % 64, static_cast<int16_t>(i));
  // A copy is needed because load_pcx blanks the DAC before the comparison.
  const auto dac = m.pc().vga().dac();
  ASSERT_EQ(save_pcx("RT.PCX"), 0);
  std::memset(m.pc().vga().memory(), 0, pc::VIDEO_SEGMENT_SIZE);
  ASSERT_EQ(load_pcx("RT.PCX"), 0);
  EXPECT_TRUE(std::equal(px.begin(), px.end(), m.pc().vga().memory()));
  for (int c = 0; c < 768; ++c) {
    const int v = dac[c];
    // Both conversions truncate. Since 255 / 63 is 85 / 21, only multiples of 21 scale exactly;
    // any other value comes back one lower: 31 is saved as 125, and 125 * 63 / 255 gives 30.
    const int back = (v == 0 || v == 21 || v == 42 || v == 63) ? v : v - 1;
    ASSERT_EQ(basePalette.rgb[c], back) << "component " << c << " was " << v;
  }
}

TEST_F(PcxTest, WriterFailureCodes) {
  EXPECT_EQ(save_pcx("NO_SUCH_FOLDER/OUT.PCX"), 2);

  // The header's writes are not checked; the first failed pixel byte gives 1.
  m.pc().files().set_write_fault(50, false);
  EXPECT_EQ(save_pcx("F1.PCX"), 1);
  m.pc().files().set_write_fault(128 + 1000, false);
  EXPECT_EQ(save_pcx("F2.PCX"), 1);
  EXPECT_EQ(folder.read("F2.PCX").size(), 128u + 1000u);
  // The palette's writes are not checked either.
  std::memset(m.pc().vga().memory(), 0x21, 64000);
  // The single colour makes the pixel data exactly 12 * 200 = 2400 bytes long, so the fault lands
  // past the marker, among the palette bytes.
  m.pc().files().set_write_fault(128 + 2400 + 100, false);
  EXPECT_EQ(save_pcx("F3.PCX"), 0);
  m.pc().files().set_write_fault(-1, false);
  expect_released();
}

// Reads a binary PPM (P6, maxval 255).
bool read_ppm(const std::filesystem::path& file, int& w, int& h, std::vector<uint8_t>& rgb) {
  std::ifstream in(file, std::ios::binary);
  std::string magic;
  int maxval = 0;
  in >> magic >> w >> h >> maxval;
  // Skips the one whitespace byte that ends the PPM header. The samples are raw, so skipping more
  // could swallow a first sample that happens to look like a space.
  in.get();
  // A file that cannot be opened leaves the magic empty and is turned away here, before its
  // dimensions are used to size the buffer.
  if (magic != "P6" || maxval != 255 || w <= 0 || h <= 0) return false;
  rgb.resize(static_cast<size_t>(w) * h * 3);
  in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
  return static_cast<size_t>(in.gcount()) == rgb.size();
}

TEST_F(PcxTest, ImageMagickReadsTheSavedPictureAndPalette) {
  const char* convert = "/usr/bin/convert";
  if (!std::filesystem::exists(convert)) GTEST_SKIP() << "ImageMagick's convert is not installed";
  // Every palette index appears, and runs cross the row ends.
  for (int i = 0; i < 64000; ++i) {
    const int x = i % 320, y = i / 320;
    // In the upper half the division by 2 gives pairs of equal pixels. In the lower half the step
    // of 7 is odd, so 256 neighbouring columns already go through all 256 indices, as the check at
    // the end requires.
    m.pc().vga().memory()[i] = static_cast<uint8_t>(y < 100 ? (x + 3 * y) / 2 : (x * 7 + y) % 256);
  }
  for (int i = 0; i < 256; ++i) set_dac_color(i % 64, (i / 4) % 64, 63 - i % 64, static_cast<int16_t>(i));
  ASSERT_EQ(save_pcx("IM.PCX"), 0);
  const auto pcxFile = folder / "IM.PCX";
  const auto ppmFile = folder / "IM.PPM";
  // The quotes keep paths with spaces whole, and the ppm: prefix sets the output format regardless
  // of the file name.
  const std::string cmd = std::string(convert) + " '" + pcxFile.string() + "' 'ppm:" + ppmFile.string() + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  int w = 0, h = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(read_ppm(ppmFile, w, h, rgb));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  std::array<bool, 256> seen{};
  for (int i = 0; i < 64000; ++i) {
    const uint8_t p = m.pc().vga().memory()[i];
    seen[p] = true;
    for (int k = 0; k < 3; ++k) {
      // The expected colour comes from the DAC and not from the saved palette, so this checks the
      // writer's scaling and pixel encoding together through an independent reader.
      ASSERT_EQ(rgb[3 * i + k], m.pc().vga().dac()[3 * p + k] * 255 / 63) << "pixel " << i << " index " << int(p);
    }
  }
  EXPECT_TRUE(std::all_of(seen.begin(), seen.end(), [](bool b) { return b; })) << "every palette entry was checked";
}

}  // namespace
