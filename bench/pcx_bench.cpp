// Loading a full-screen PCX picture beside a plain copy of the 64000 screen bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

#include "gfx/pcx.h"
#include "platform/headless_host.h"
#include "platform/pc.h"

namespace {

// A working folder with one picture written by save_pcx, removed at the end.
struct PictureFolder {
  std::filesystem::path path;
  PictureFolder() {
    path = std::filesystem::temp_directory_path() / ("karmu-pcx-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
  }
  ~PictureFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

// Artwork-like: flat areas with long runs, a dithered band of single pixels and high colours.
void draw_picture(uint8_t* vram) {
  for (int i = 0; i < 64000; ++i) {
    const int x = i % 320, y = i / 320;
    if (y < 70) {
      vram[i] = static_cast<uint8_t>(16 + y / 10);
    } else if (y < 140) {
      vram[i] = static_cast<uint8_t>((x * 7 + y * 13) % 256);
    } else {
      vram[i] = static_cast<uint8_t>((x / 20 + y / 20) % 2 ? 0xC8 : 0x30);
    }
  }
}

void BM_LoadPcxFullScreen(benchmark::State& state) {
  PictureFolder folder;
  pc::HeadlessHost m;
  m.pc().files().set_working_folder(folder.path);
  draw_picture(m.pc().vga().memory());
  if (save_pcx("BENCH.PCX") != 0) {
    state.SkipWithError("save_pcx failed");
    return;
  }
  const auto fileBytes = std::filesystem::file_size(folder.path / "BENCH.PCX");
  for (auto _ : state) {
    const int16_t code = load_pcx("BENCH.PCX");
    benchmark::DoNotOptimize(code);
    benchmark::DoNotOptimize(m.pc().vga().memory());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
  state.counters["file_bytes"] = static_cast<double>(fileBytes);
}
BENCHMARK(BM_LoadPcxFullScreen);

void BM_PlainCopy64000(benchmark::State& state) {
  pc::HeadlessHost m;
  std::vector<uint8_t> picture(64000);
  draw_picture(picture.data());
  for (auto _ : state) {
    std::memcpy(pc::video_memory(), picture.data(), picture.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 64000);
}
BENCHMARK(BM_PlainCopy64000);

}  // namespace
