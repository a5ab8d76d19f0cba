/*
 * Carries out the program's file calls on stdio streams. open and open_unique get a host
 * descriptor from the folder layers, and adopt wraps it in a File that open_ tracks until close or
 * close_all. Reading checks the file's readLeft and put checks writeFaultLeft_, which is where
 * bounds and injected faults take effect. A failure goes into error_ and a later success does not
 * clear it, so it means something only just after a call has failed. Opening the statistics file
 * for reading takes a lock that outlasts the File: it is held over several calls until the rename
 * or a step that gives up.
 */
#include "platform/pc/dos_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>

#include "platform/pc/runtime.h"

namespace pc {

struct File {
  std::FILE* f = nullptr;
  bool text = false;
  bool writing = false;
  bool failed = false;      // a read failed
  bool statistics = false;  // the statistics file, open for reading
  long readLeft = -1;       // bytes that may still be read before `readFailure`; -1: no end
  HostFailure readFailure;
};

namespace {

std::string lower_case(std::string s) {
  // tolower takes only EOF or values of an unsigned char, so a name byte above 127 must not reach
  // it as a negative char.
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
  // No layer has the name; the player's path is returned all the same, so that the open itself
  // reports the missing file.
  return player_ / name;
}

std::filesystem::path DosFiles::for_writing(const char* name) const {
  // An existing entry keeps its spelling: writing "KARMU.TIL" over karmu.til must not leave two
  // files that differ only in case.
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

void DosFiles::fail_reading(const std::string& name, int hostError, long bytes) {
  if (hostError == 0) {
    readFaults_.erase(lower_case(name));
  } else {
    readFaults_[lower_case(name)] = {hostError, bytes};
  }
}

void DosFiles::fail(HostFailure failure) { error_ = std::move(failure); }

bool DosFiles::statistics_name(const char* name) const { return lower_case(name) == STATISTICS_NAME; }

bool DosFiles::lock_statistics() {
  // One lock serves repeated opens, so a second read before the save does not wait for this copy's
  // own lock.
  if (statisticsLock_ >= 0) return true;
  HostFailure why;
  statisticsLock_ = take_lock(player_ / (std::string(STATISTICS_NAME) + ".lock"), lockPatience_, why);
  if (statisticsLock_ >= 0) return true;
  why.text = "its lock file " + std::string(STATISTICS_NAME) + ".lock: " + why.text;
  fail(why);
  return false;
}

void DosFiles::release_statistics() {
  // Without a lock this does nothing, so failure paths can call it whether or not statistics are
  // being saved.
  if (statisticsLock_ < 0) return;
  release_lock(player_ / (std::string(STATISTICS_NAME) + ".lock"), statisticsLock_);
  statisticsLock_ = -1;
}

// Where reading a file ends before its end: at the statistics file's bound, or at a fault.
static void set_read_end(File* file, long bytes, HostFailure failure) {
  // The nearer end wins: with the bound at 4096, a fault after 100 bytes replaces it and one after
  // 5000 is ignored.
  if (file->readLeft >= 0 && file->readLeft <= bytes) return;
  file->readLeft = bytes;
  file->readFailure = std::move(failure);
}

File* DosFiles::adopt(int fd, bool text, bool writing) {
  std::FILE* f = ::fdopen(fd, writing ? "wb" : "rb");
  if (!f) {
    // errno is taken before ::close can change it. adopt owns fd from the start: it closes it
    // here, and otherwise fclose does so later.
    fail(failure_from_errno(errno));
    ::close(fd);
    return nullptr;
  }
  File* file = new File{f, text, writing, false, false, -1, {}};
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
  // This must come before for_reading looks the name up, or a file made by the callback would not
  // be found.
  if (!writing && beforeReading_) beforeReading_(name);
  const bool statistics = !writing && statistics_name(name);
  // Held from the read of the totals until the new file has taken their name.
  if (statistics && !lock_statistics()) return nullptr;
  HostFailure why;
  const int fd = writing ? open_for_writing(for_writing(name), why) : open_for_reading(for_reading(name), why);
  if (fd < 0) {
    if (!writing && why.error == FileError::NOT_FOUND) {
      why.text = "no such file in " + player_.string() + (data_ != player_ ? " or in " + data_.string() : "");
    }
    // A missing file keeps the lock, since the first totals may still be written and renamed into
    // place under it.
    if (statistics && why.error != FileError::NOT_FOUND) release_statistics();  // nothing will be saved
    fail(why);
    return nullptr;
  }
  const std::string tooLong = "longer than " + std::to_string(STATISTICS_BOUND) + " bytes, which no statistics file is";
  struct stat st {};
  if (statistics && (::fstat(fd, &st) != 0 || st.st_size > STATISTICS_BOUND)) {
    // Treated as damaged at once: a line of megabytes is never read at the machine's pace.
    fail({FileError::OTHER, tooLong});
    ::close(fd);
    release_statistics();
    return nullptr;
  }
  File* file = adopt(fd, std::strchr(mode, 't') != nullptr, writing);
  if (!file || writing) return file;
  file->statistics = statistics;
  if (statistics) set_read_end(file, STATISTICS_BOUND, {FileError::OTHER, tooLong});  // should it grow meanwhile
  const auto fault = readFaults_.find(lower_case(name));
  if (fault != readFaults_.end()) {
    set_read_end(file, fault->second.bytes, failure_from_errno(fault->second.hostError));
  }
  return file;
}

File* DosFiles::open_unique(char* pattern, const char* mode) {
  if (!pattern || !mode || mode[0] != 'w') {
    fail(failure_from_errno(EINVAL));
    return nullptr;
  }
  std::string name = pattern;
  HostFailure why;
  const int fd = fault_injected(pattern) ? -1 : create_unique(player_, name, why);
  if (fd < 0) {
    release_statistics();  // a save that cannot begin
    // fault_injected has already recorded its own failure; why is passed on only when it holds an
    // error, so that it does not overwrite that one.
    if (why.error != FileError::NONE) fail(why);
    return nullptr;
  }
  std::memcpy(pattern, name.data(), name.size());  // the same length: only the "X"s changed
  return adopt(fd, std::strchr(mode, 't') != nullptr, true);
}

int DosFiles::close(File* f) {
  auto it = std::find(open_.begin(), open_.end(), f);
  // A null f, or one not in open_, is turned away here before anything reads through it.
  if (it == open_.end()) return -1;
  open_.erase(it);
  // After a good read the lock stays held past the close; letting it go here would let another
  // copy read totals that this one is about to replace.
  if (f->statistics && f->failed) release_statistics();  // nothing will be saved
  const int r = std::fclose(f->f);
  if (r != 0) fail(failure_from_errno(errno));
  // The File goes even when fclose fails, because the stream cannot be used again after either
  // result.
  delete f;
  return r == 0 ? 0 : -1;
}

void DosFiles::close_all() {
  for (File* f : open_) {
    std::fclose(f->f);
    delete f;
  }
  open_.clear();
  release_statistics();
}

int DosFiles::seek(File* f, long offset, int whence) {
  if (!f) return -1;
  // Any whence other than SEEK_FROM_END and 1 counts from the start of the file.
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

bool DosFiles::failed(const File* f) const { return f && f->failed; }

bool DosFiles::may_read(File* f) {
  // Charges one byte to the file's allowance. A negative readLeft never runs down; at 0 the file
  // is marked failed, so a fault set after 0 bytes fails the very first get.
  if (f->readLeft < 0) return true;
  if (f->readLeft > 0) {
    --f->readLeft;
    return true;
  }
  f->failed = true;
  fail(f->readFailure);
  return false;
}

size_t DosFiles::read_binary(void* dest, size_t size, size_t count, File* f) {
  size_t n = 0;
  // A request beyond the allowance is read as single bytes up to it, then may_read marks the
  // failure. With readLeft = 10, size 4 and count 5, ten bytes are read and 2 whole items
  // returned.
  if (f->readLeft >= 0 && static_cast<unsigned long>(f->readLeft) < size * count) {
    n = std::fread(dest, 1, static_cast<size_t>(f->readLeft), f->f);
    f->readLeft -= static_cast<long>(n);
    may_read(f);
    return n / size;
  }
  n = std::fread(dest, size, count, f->f);
  // A short count alone is just the end of the file; only ferror makes it a failure.
  if (n < count && std::ferror(f->f)) {
    f->failed = true;
    fail(failure_from_errno(errno));
  }
  return n;
}

// One byte, or -1 at the end or when the read failed (the file is then marked failed).
static int get_byte(std::FILE* f, bool& failedNow) {
  const int c = std::getc(f);
  if (c == EOF && std::ferror(f)) failedNow = true;
  return c == EOF ? -1 : c;
}

int DosFiles::get(File* f) {
  if (!f || f->writing || !may_read(f)) return -1;
  bool failedNow = false;
  int c = get_byte(f->f, failedNow);
  // CR LF becomes one "\n". A CR before another byte is returned as it is and that byte is pushed
  // back for the next call; a CR at the end of the file is also returned.
  if (c >= 0 && f->text && c == '\r') {
    if (!may_read(f)) return -1;
    const int next = get_byte(f->f, failedNow);
    if (next == '\n') return '\n';
    if (next >= 0) std::ungetc(next, f->f);
  }
  if (failedNow) {
    f->failed = true;
    fail(failure_from_errno(errno));
    return -1;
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
  // The fault is counted in bytes on disk and over all files together, so a text newline costs
  // two: with 1 byte left the CR is written and the LF fails. The count then stays at 0, and every
  // later write fails too.
  for (size_t i = 0; i < n; ++i) {
    if (write_fault(f)) return -1;
    if (std::putc(bytes[i], f->f) == EOF) {
      fail(failure_from_errno(errno));
      return -1;
    }
    if (writeFaultLeft_ > 0) --writeFaultLeft_;
  }
  // Masked so that a written byte 0xFF returns 255 and cannot be taken for the failure value -1.
  return c & 0xFF;
}

int DosFiles::flush(File* f) {
  if (!f) return -1;
  if (std::fflush(f->f) != 0) {
    fail(failure_from_errno(errno));
    return -1;
  }
  HostFailure why;
  // The sync must follow fflush, as bytes still in the stdio buffer are unknown to the host. A
  // file open for reading has nothing to sync.
  if (!f->writing || sync_file(::fileno(f->f), why)) return 0;
  fail(why);
  return -1;
}

int DosFiles::rename(const char* from, const char* to) {
  if (renameDelay_.count() > 0) std::this_thread::sleep_for(renameDelay_);
  HostFailure why;
  const std::filesystem::path target = for_writing(to);
  if (!rename_file(for_writing(from), target, true, why)) {
    release_statistics();
    fail(why);
    return -1;
  }
  HostFailure unsynced = failure_from_errno(folderSyncFault_);
  // The sync runs even when nobody listens for notes; an injected fault takes its place. Neither
  // changes the result, since the rename has already happened.
  if ((folderSyncFault_ != 0 || !sync_folder(target.parent_path(), unsynced)) && note_) {
    note_("karmu: cannot sync the folder " + player_.string() + " after renaming " + to + " (" + unsynced.text +
          "): the new file has its name, but a power cut now could still lose it");
  }
  // Released last, so that a waiting copy opens the new totals and not the old ones.
  if (statistics_name(to)) release_statistics();
  return 0;
}

int DosFiles::remove(const char* name) {
  release_statistics();  // a save that gave up removes its new file
  HostFailure why;
  if (remove_name(for_writing(name), why)) return 0;
  fail(why);
  return -1;
}

}  // namespace pc
