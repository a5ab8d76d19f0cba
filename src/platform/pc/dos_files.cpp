#include "platform/pc/dos_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/pc/runtime.h"

namespace pc {

struct File {
  std::FILE* f = nullptr;
  bool text = false;
  bool writing = false;
};

namespace {

bool same_name_but_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::filesystem::path DosFiles::resolve(const char* name) const {
  std::filesystem::path exact = folder_ / name;
  std::error_code ec;
  if (std::filesystem::exists(exact, ec)) return exact;
  const std::string wanted = std::filesystem::path(name).filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(exact.parent_path(), ec)) {
    if (same_name_but_case(entry.path().filename().string(), wanted)) return entry.path();
  }
  return exact;
}

void DosFiles::set_write_fault(long bytes, bool crash) {
  writeFaultLeft_ = bytes;
  writeFaultCrash_ = crash;
}

File* DosFiles::open(const char* name, const char* mode) {
  if (!name || !mode || !*name) return nullptr;
  const bool writing = mode[0] == 'w';
  if (!writing && mode[0] != 'r') return nullptr;
  const bool text = std::strchr(mode, 't') != nullptr;
  std::FILE* f = std::fopen(resolve(name).string().c_str(), writing ? "wb" : "rb");
  if (!f) return nullptr;
  File* file = new File{f, text, writing};
  open_.push_back(file);
  return file;
}

int DosFiles::close(File* f) {
  auto it = std::find(open_.begin(), open_.end(), f);
  if (it == open_.end()) return -1;
  open_.erase(it);
  const int r = std::fclose(f->f);
  delete f;
  return r == 0 ? 0 : -1;
}

void DosFiles::close_all() {
  for (File* f : open_) {
    std::fclose(f->f);
    delete f;
  }
  open_.clear();
}

int DosFiles::seek(File* f, long offset, int whence) {
  if (!f) return -1;
  const int origin = whence == SEEK_FROM_END ? SEEK_END : whence == 1 ? SEEK_CUR : SEEK_SET;
  return std::fseek(f->f, offset, origin) == 0 ? 0 : -1;
}

bool DosFiles::writing() const {
  return std::any_of(open_.begin(), open_.end(), [](const File* f) { return f->writing; });
}

bool DosFiles::readable(const File* f) const { return f && !f->writing; }

bool DosFiles::text_mode(const File* f) const { return f && f->text; }

size_t DosFiles::read_binary(void* dest, size_t size, size_t count, File* f) {
  return std::fread(dest, size, count, f->f);
}

int DosFiles::get(File* f) {
  if (!f || f->writing) return -1;
  int c = std::getc(f->f);
  if (c == EOF) return -1;
  if (f->text && c == '\r') {
    const int next = std::getc(f->f);
    if (next == '\n') return '\n';
    if (next != EOF) std::ungetc(next, f->f);
  }
  return c;
}

int DosFiles::put(int c, File* f) {
  if (!f || !f->writing) return -1;
  const char crlf[2] = {'\r', '\n'};
  const char one = static_cast<char>(c);
  const bool newline = f->text && c == '\n';
  const char* bytes = newline ? crlf : &one;
  const size_t n = newline ? 2 : 1;
  for (size_t i = 0; i < n; ++i) {
    if (writeFaultLeft_ == 0) {
      if (writeFaultCrash_) {
        // The power goes: what reached the disk stays, the program is gone.
        std::fflush(f->f);
        throw ProgramExit{STATUS_CRASHED};
      }
      return -1;
    }
    if (std::putc(bytes[i], f->f) == EOF) return -1;
    if (writeFaultLeft_ > 0) --writeFaultLeft_;
  }
  return c & 0xFF;
}

int DosFiles::flush(File* f) {
  if (!f) return -1;
  return std::fflush(f->f) == 0 ? 0 : -1;
}

int DosFiles::rename(const char* from, const char* to) {
  std::error_code ec;
  std::filesystem::rename(resolve(from), resolve(to), ec);
  return ec ? -1 : 0;
}

int DosFiles::remove(const char* name) {
  std::error_code ec;
  return std::filesystem::remove(resolve(name), ec) ? 0 : -1;
}

}  // namespace pc
