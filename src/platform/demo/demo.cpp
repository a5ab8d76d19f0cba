#include "platform/demo/demo.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "platform/pc/vga.h"

#ifndef KARMU_VERSION
#error "the build defines KARMU_VERSION"
#endif

namespace pc {

uint64_t fnv1a(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}

uint64_t fnv1a_words(const void* data, size_t n, uint64_t h) {
  const auto* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i + 8 <= n; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    h = (h ^ word) * 0x100000001b3ull;
  }
  return h;
}

namespace {

using Hash = uint64_t (*)(const void*, size_t, uint64_t);

Hash screen_hash(int format) { return format == 1 ? fnv1a : fnv1a_words; }

}  // namespace

uint64_t screen_print(const Vga& vga, int format) {
  const Hash hash = screen_hash(format);
  const uint64_t h = hash(vga.memory(), SCREEN_BYTES, FNV_BASIS);
  return hash(vga.dac().data(), vga.dac().size(), h);
}

ScreenPrinter::ScreenPrinter(int format) : hash_(screen_hash(format)), frame_(SCREEN_BYTES), dac_(768) {}

uint64_t ScreenPrinter::print(const Vga& vga) {
  const uint8_t* frame = vga.memory();
  const auto chunk_bytes = [](size_t k) { return std::min(CHUNK, SCREEN_BYTES - k * CHUNK); };
  // The first chunk that differs from the copy; the hash goes on from the state before it.
  size_t k = 0;
  if (known_) {
    while (k < CHUNKS && std::memcmp(frame + k * CHUNK, &frame_[k * CHUNK], chunk_bytes(k)) == 0) ++k;
    if (k == CHUNKS && std::memcmp(vga.dac().data(), dac_.data(), dac_.size()) == 0) return print_;
  }
  states_[0] = FNV_BASIS;
  for (; k < CHUNKS; ++k) {
    std::memcpy(&frame_[k * CHUNK], frame + k * CHUNK, chunk_bytes(k));
    states_[k + 1] = hash_(frame + k * CHUNK, chunk_bytes(k), states_[k]);
  }
  std::memcpy(dac_.data(), vga.dac().data(), dac_.size());
  known_ = true;
  print_ = hash_(dac_.data(), dac_.size(), states_[CHUNKS]);
  return print_;
}

const char* program_version() { return KARMU_VERSION; }

bool dos_file_name(const std::string& name) {
  const auto plain = [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  };
  const size_t dot = name.find('.');
  const size_t stem = dot == std::string::npos ? name.size() : dot;
  const size_t extension = dot == std::string::npos ? 0 : name.size() - dot - 1;
  if (stem == 0 || stem > 8 || extension > 3 || (dot != std::string::npos && extension == 0)) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (i != dot && !plain(name[i])) return false;
  }
  return true;
}

bool read_whole(const std::filesystem::path& file, std::string& content) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return false;
  // C stdio rather than a file stream: the page links this, and streams would weigh much there.
  std::FILE* in = std::fopen(file.c_str(), "rb");
  if (!in) return false;
  content.clear();
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;) content.append(buffer, got);
  const bool failed = std::ferror(in) != 0;
  std::fclose(in);
  return !failed;
}

std::vector<DataPrint> data_prints(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<DataPrint> prints;
  for (const std::string& name : names) {
    DataPrint p;
    p.name = name;
    std::string content;
    p.present = read_whole(folder / name, content);
    if (p.present) {
      p.size = content.size();
      p.print = fnv1a(content.data(), content.size());
    }
    prints.push_back(p);
  }
  return prints;
}

std::vector<PlayerFile> player_files(const std::filesystem::path& folder, const std::vector<std::string>& names) {
  std::vector<PlayerFile> files;
  for (const std::string& name : names) {
    PlayerFile f;
    f.name = name;
    f.present = read_whole(folder / name, f.content);
    if (!f.present) f.content.clear();
    files.push_back(f);
  }
  return files;
}

}  // namespace pc
