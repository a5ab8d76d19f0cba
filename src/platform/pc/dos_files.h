// DOS files in the program's working folder.
//
// Names are looked up without regard to case, as DOS does ("KARMU_A.PCX" finds karmu_a.pcx).
// Modes "rb", "wb", "rt", "wt": a text-mode file writes CR LF for "\n" and reads CR LF or LF as
// "\n". Files left open when a program ends are closed, so that what it wrote reaches the disk.
// For tests, writes can be made to fail, or to end the program as in a power cut, after a number
// of bytes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "platform/pc.h"

namespace pc {

class DosFiles {
 public:
  DosFiles() = default;
  ~DosFiles() { close_all(); }
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  void set_working_folder(const std::filesystem::path& folder) { folder_ = folder; }
  const std::filesystem::path& working_folder() const { return folder_; }
  // After `bytes` more bytes written, every write fails (crash = false) or the program ends as in
  // a power cut, with STATUS_CRASHED (crash = true). A negative value turns it off.
  void set_write_fault(long bytes, bool crash);

  File* open(const char* name, const char* mode);  // null on failure
  int close(File* f);                              // 0, or -1 for a file not open
  int seek(File* f, long offset, int whence);      // 0 on success
  bool readable(const File* f) const;
  bool text_mode(const File* f) const;
  size_t read_binary(void* dest, size_t size, size_t count, File* f);
  int get(File* f);          // -1 at the end; a text file's CR LF reads as "\n"
  int put(int c, File* f);   // -1 on failure
  int flush(File* f);        // 0 on success
  int rename(const char* from, const char* to);
  int remove(const char* name);
  // A file is open for writing (the program is saving something).
  bool writing() const;
  // Closes every file still open (the end of a run).
  void close_all();

 private:
  std::filesystem::path resolve(const char* name) const;

  std::filesystem::path folder_ = ".";
  std::vector<File*> open_;
  long writeFaultLeft_ = -1;
  bool writeFaultCrash_ = false;
};

}  // namespace pc
