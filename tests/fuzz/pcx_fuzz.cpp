// libFuzzer target: load_pcx on any file, on a headless host.
//
// Besides the sanitizers' checks, every input must give a code 0..5, free the read buffer, leave
// the bytes past the visible screen alone, and, when it loads, show exactly the pixels that a
// plain decoding of the file gives.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "gfx/palette.h"
#include "gfx/pcx.h"
#include "platform/headless_host.h"
#include "platform/pc.h"

namespace {

std::filesystem::path& folder() {
  static std::filesystem::path path;
  return path;
}

void remove_folder() {
  std::error_code ec;
  std::filesystem::remove_all(folder(), ec);
}

void check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "pcx_fuzz: %s\n", what);
    std::abort();
  }
}

uint8_t fill_byte(size_t i) { return static_cast<uint8_t>(i * 29 + 3); }

// The screen a successful load must leave: the decoding of at most 65535 bytes after the header,
// the last 768 of which are not pixel data, from offset 0 on, 64000 pixels at most.
std::vector<uint8_t> expected_screen(const uint8_t* data, size_t size) {
  std::vector<uint8_t> screen(pc::VIDEO_SEGMENT_SIZE);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = fill_byte(i);
  const size_t n = std::min<size_t>(size - 128, 65535);
  const uint8_t* in = data + 128;
  const size_t end = n - 768;
  size_t s = 0;
  for (size_t i = 0;;) {
    const uint8_t c = in[i++];
    if (i >= end) break;
    int count = 1;
    uint8_t value = c;
    if (c >= 0xC0) {
      count = c - 0xC0;
      value = in[i++];
    }
    for (int k = 0; k < count; ++k, ++s) {
      if (s < 64000) screen[s] = value;
    }
  }
  return screen;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (folder().empty()) {
    char name[] = "/tmp/karmu-pcx-fuzz-XXXXXX";
    check(::mkdtemp(name) != nullptr, "cannot make a working folder");
    folder() = name;
    std::atexit(remove_folder);
  }
  {
    std::ofstream out(folder() / "FUZZ.PCX", std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }

  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder());
  for (size_t i = 0; i < pc::VIDEO_SEGMENT_SIZE; ++i) m.pc().vga().memory()[i] = fill_byte(i);
  const size_t heap = m.pc().heap().used();

  const int16_t code = load_pcx("FUZZ.PCX");

  check(code >= 0 && code <= 5, "result code out of range");
  check(m.pc().heap().used() == heap && m.pc().heap().blocks() == 0, "read buffer not freed");
  for (size_t i = 64000; i < pc::VIDEO_SEGMENT_SIZE; ++i) check(m.pc().vga().memory()[i] == fill_byte(i), "write past the screen");
  size_t first = 0;  // first header byte that differs or is missing
  while (first < 16 && first < size && data[first] == PCX_HEADER_TEMPLATE[first]) ++first;
  if (first < 16) {
    check(code == (first <= 2 ? 4 : 5), "wrong code for a bad header");
  } else if (size < 768) {
    check(code == 3, "a file shorter than its palette must give 3");
  } else if (size < 128 + 768) {
    check(code == 5, "fewer than 768 bytes after the header must give 5");
  } else {
    check(code == 0, "a file with a good header and enough bytes must load");
  }
  if (code == 0) {
    check(size >= 128 + 768, "a file too short was loaded");
    check(m.pc().vga().dac() == std::array<uint8_t, 768>{}, "the DAC is not black after a load");
    const auto want = expected_screen(data, size);
    check(std::memcmp(m.pc().vga().memory(), want.data(), want.size()) == 0, "decoded pixels differ");
    for (int i = 0; i < 768; ++i) {
      check(basePalette.rgb[i] == data[size - 768 + i] * 63 / 255, "palette differs");
    }
  }
  return 0;
}
