// DOS files in the program's working folder.
//
// The working folder is two layers: the player's folder, where every file is written, renamed and
// removed, and the data folder under it, which is only read. A name is looked for in the player's
// folder first (a file there shadows the data folder's), then in the data folder; in each it is
// looked up without regard to case, as DOS does ("KARMU_A.PCX" finds karmu_a.pcx). A language
// layer (the pictures of the player's language) may lie between the two: it is read after the
// player's folder and before the data folder, and never written.
//
// Modes "rb", "wb", "rt", "wt": a text-mode file writes CR LF for "\n" and reads CR LF or LF as
// "\n". Only regular files are opened: a folder, device, FIFO or socket fails the open at once,
// without waiting for anything. Reading follows links; writing never does (a link where a file
// is to be written fails the open). A unique file is created only under a name nothing has yet.
// flush puts what was written on the disk; rename replaces only a regular file, whose mode the
// new one keeps, and syncs the folder (a folder that fails to sync is told in a note: the file has
// its new name all the same). A read that fails marks its file (failed) as the runtime's ferror
// does. Every failure leaves its FileError and text for the program to ask for. Files left open
// when a program ends are closed, so that what it wrote reaches the disk.
//
// The statistics file is read and replaced whole by every copy of the game on the folder: it is
// read up to a bound no real one reaches (beyond it the read fails as for a damaged file, at
// once), and from its opening for reading until a file is renamed over it the copy holds a lock
// file beside it, so that a second copy saving at the same moment waits and then reads the
// totals the first one wrote. A save that gives up lets the lock go too: a read of the file that
// failed, a new file that could not be made or was removed, a rename that failed, the program's
// end.
//
// For tests, writes can be made to fail, or to end the program as in a power cut, after a number
// of bytes; the opening of a name can be made to fail with a host error (EACCES as a file without
// read permission would give; tests run as root, for whom permissions do not count), and so can
// reading a name after a number of bytes (EIO as a bad disk gives), or the folder's sync; renames
// can be slowed.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/pc_types.h"
#include "platform/pc/host_files.h"

namespace pc {

class DosFiles {
 public:
  DosFiles() = default;
  ~DosFiles() { close_all(); }
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  // Both layers are one folder.
  void set_working_folder(const std::filesystem::path& folder) { set_folders(folder, folder); }
  void set_folders(const std::filesystem::path& player, const std::filesystem::path& data);
  // The player's folder: where files are written.
  const std::filesystem::path& working_folder() const { return player_; }
  const std::filesystem::path& data_folder() const { return data_; }
  // The language layer; empty (the default): none.
  void set_language_folder(const std::filesystem::path& folder) { language_ = folder; }
  // Called with every name the program opens for reading, before it is looked for: a host that
  // makes the data files when they are first needed makes that one then. None by default.
  void before_reading(std::function<void(const char* name)> make) { beforeReading_ = std::move(make); }
  // After `bytes` more bytes written, every write fails (crash = false) or the program ends as in
  // a power cut, with STATUS_CRASHED (crash = true). A negative value turns it off.
  void set_write_fault(long bytes, bool crash);
  // Opening `name` (as the program gives it, any case; for open_unique its pattern) fails with
  // the host error `hostError`; 0 takes the fault away.
  void fail_opening(const std::string& name, int hostError);
  // Reading `name` fails with `hostError` after `bytes` bytes; 0 takes the fault away.
  void fail_reading(const std::string& name, int hostError, long bytes);
  // The folder's sync after a rename fails with `hostError`; 0 takes the fault away.
  void fail_syncing_folder(int hostError) { folderSyncFault_ = hostError; }
  // Every rename waits this long first, as a slow disk would make it.
  void delay_renames(std::chrono::milliseconds delay) { renameDelay_ = delay; }
  // Where notes go: what went wrong although the service succeeded (one line each).
  void on_note(std::function<void(const std::string&)> note) { note_ = std::move(note); }

  // The statistics file's name and the most bytes a real one has.
  static constexpr const char* STATISTICS_NAME = "karmu.til";
  static constexpr long STATISTICS_BOUND = 4096;
  // How long a copy waits for another to finish saving (10 s unless a test says otherwise).
  void set_lock_patience(std::chrono::milliseconds patience) { lockPatience_ = patience; }

  File* open(const char* name, const char* mode);  // null on failure
  File* open_unique(char* pattern, const char* mode);
  int close(File* f);                              // 0, or -1 for a file not open
  int seek(File* f, long offset, int whence);      // 0 on success
  bool readable(const File* f) const;
  bool text_mode(const File* f) const;
  bool failed(const File* f) const;  // a read of it failed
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

  // The last failure.
  FileError error() const { return error_.error; }
  const std::string& error_text() const { return error_.text; }

 private:
  // Where `name` is read from: its entry in the player's folder, else in the data folder.
  std::filesystem::path for_reading(const char* name) const;
  // Where `name` is written, renamed or removed: the player's folder.
  std::filesystem::path for_writing(const char* name) const;
  bool fault_injected(const char* name);
  File* adopt(int fd, bool text, bool writing);
  void fail(HostFailure failure);
  bool write_fault(File* f);
  // Reading `f` may go on; else it is marked failed.
  bool may_read(File* f);
  bool statistics_name(const char* name) const;
  bool lock_statistics();
  void release_statistics();

  std::filesystem::path player_ = ".";
  std::filesystem::path data_ = ".";
  std::filesystem::path language_;
  std::vector<File*> open_;
  long writeFaultLeft_ = -1;
  bool writeFaultCrash_ = false;
  std::map<std::string, int> openFaults_;  // by name in lower case
  struct ReadFault {
    int hostError;
    long bytes;
  };
  std::map<std::string, ReadFault> readFaults_;  // by name in lower case
  int folderSyncFault_ = 0;
  std::chrono::milliseconds renameDelay_{0};
  std::function<void(const std::string&)> note_;
  std::function<void(const char*)> beforeReading_;
  int statisticsLock_ = -1;
  std::chrono::milliseconds lockPatience_{10000};
  HostFailure error_;
};

}  // namespace pc
