#include "platform/pc/dos_files.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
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

std::string lower_case(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

void DosFiles::set_folders(const std::filesystem::path& player, const std::filesystem::path& data) {
  player_ = player;
  data_ = data;
}

std::filesystem::path DosFiles::for_reading(const char* name) const {
  if (auto entry = find_entry(player_, name)) return *entry;
  if (!language_.empty()) {
    if (auto entry = find_entry(language_, name)) return *entry;
  }
  if (auto entry = find_entry(data_, name)) return *entry;
  return player_ / name;
}

std::filesystem::path DosFiles::for_writing(const char* name) const {
  return find_entry(player_, name).value_or(player_ / name);
}

void DosFiles::set_write_fault(long bytes, bool crash) {
  writeFaultLeft_ = bytes;
  writeFaultCrash_ = crash;
}

void DosFiles::fail_opening(const std::string& name, int hostError) {
  if (hostError == 0) {
    openFaults_.erase(lower_case(name));
  } else {
    openFaults_[lower_case(name)] = hostError;
  }
}

bool DosFiles::fault_injected(const char* name) {
  const auto it = openFaults_.find(lower_case(name));
  if (it == openFaults_.end()) return false;
  fail(failure_from_errno(it->second));
  return true;
}

void DosFiles::fail(HostFailure failure) { error_ = std::move(failure); }

File* DosFiles::adopt(int fd, bool text, bool writing) {
  std::FILE* f = ::fdopen(fd, writing ? "wb" : "rb");
  if (!f) {
    fail(failure_from_errno(errno));
    ::close(fd);
    return nullptr;
  }
  File* file = new File{f, text, writing};
  open_.push_back(file);
  return file;
}

File* DosFiles::open(const char* name, const char* mode) {
  if (!name || !mode || !*name || (mode[0] != 'r' && mode[0] != 'w')) {
    fail(failure_from_errno(EINVAL));
    return nullptr;
  }
  if (fault_injected(name)) return nullptr;
  const bool writing = mode[0] == 'w';
  HostFailure why;
  const int fd = writing ? open_for_writing(for_writing(name), why) : open_for_reading(for_reading(name), why);
  if (fd < 0) {
    if (!writing && why.error == FileError::NOT_FOUND) {
      why.text = "no such file in " + player_.string() + (data_ != player_ ? " or in " + data_.string() : "");
    }
    fail(why);
    return nullptr;
  }
  return adopt(fd, std::strchr(mode, 't') != nullptr, writing);
}

File* DosFiles::open_unique(char* pattern, const char* mode) {
  if (!pattern || !mode || mode[0] != 'w') {
    fail(failure_from_errno(EINVAL));
    return nullptr;
  }
  if (fault_injected(pattern)) return nullptr;
  std::string name = pattern;
  HostFailure why;
  const int fd = create_unique(player_, name, why);
  if (fd < 0) {
    fail(why);
    return nullptr;
  }
  std::memcpy(pattern, name.data(), name.size());  // the same length: only the "X"s changed
  return adopt(fd, std::strchr(mode, 't') != nullptr, true);
}

int DosFiles::close(File* f) {
  auto it = std::find(open_.begin(), open_.end(), f);
  if (it == open_.end()) return -1;
  open_.erase(it);
  const int r = std::fclose(f->f);
  if (r != 0) fail(failure_from_errno(errno));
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
  if (std::fseek(f->f, offset, origin) == 0) return 0;
  fail(failure_from_errno(errno));
  return -1;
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

// The injected write fault: true when this byte is not to be written.
bool DosFiles::write_fault(File* f) {
  if (writeFaultLeft_ != 0) return false;
  if (writeFaultCrash_) {
    // The power goes: what reached the disk stays, the program is gone.
    std::fflush(f->f);
    throw ProgramExit{STATUS_CRASHED};
  }
  fail(failure_from_errno(ENOSPC));
  return true;
}

int DosFiles::put(int c, File* f) {
  if (!f || !f->writing) return -1;
  const char crlf[2] = {'\r', '\n'};
  const char one = static_cast<char>(c);
  const bool newline = f->text && c == '\n';
  const char* bytes = newline ? crlf : &one;
  const size_t n = newline ? 2 : 1;
  for (size_t i = 0; i < n; ++i) {
    if (write_fault(f)) return -1;
    if (std::putc(bytes[i], f->f) == EOF) {
      fail(failure_from_errno(errno));
      return -1;
    }
    if (writeFaultLeft_ > 0) --writeFaultLeft_;
  }
  return c & 0xFF;
}

int DosFiles::flush(File* f) {
  if (!f) return -1;
  if (std::fflush(f->f) != 0) {
    fail(failure_from_errno(errno));
    return -1;
  }
  HostFailure why;
  if (!f->writing || sync_file(::fileno(f->f), why)) return 0;
  fail(why);
  return -1;
}

int DosFiles::rename(const char* from, const char* to) {
  HostFailure why;
  if (move_file(for_writing(from), for_writing(to), true, why)) return 0;
  fail(why);
  return -1;
}

int DosFiles::remove(const char* name) {
  HostFailure why;
  if (remove_name(for_writing(name), why)) return 0;
  fail(why);
  return -1;
}

}  // namespace pc
