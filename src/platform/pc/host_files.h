// The host's file calls under the DOS files: only regular files are opened, a FIFO or a device
// never blocks an open, nothing is written through a symbolic link, and a file is put in place
// under its name only whole and on the disk.
//
// Reading follows links (a player may link a picture from elsewhere); writing never does. Every
// call that fails says why in a HostFailure: a FileError and one short text for a message ("a
// FIFO, not a file", or the host's own words for its error, in lower case).
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/pc_types.h"

namespace pc {

struct HostFailure {
  FileError error = FileError::NONE;
  std::string text;
  int hostError = 0;  // the host's errno, when it was the host that failed
};

// The failure that a host error number (errno) stands for.
HostFailure failure_from_errno(int hostError);

// The entry of `name` in `folder`: the exact name when it is there (a broken link included), else
// the first entry whose name differs from it only in case, as DOS finds names. `name` may lead
// through subfolders; only its last part is matched without regard to case.
std::optional<std::filesystem::path> find_entry(const std::filesystem::path& folder, const std::string& name);

// An existing regular file, open for reading (through links); -1 and `why` on failure.
int open_for_reading(const std::filesystem::path& p, HostFailure& why);
// A regular file open for writing, emptied, created when missing; never through a link.
int open_for_writing(const std::filesystem::path& p, HostFailure& why);
// A new file in `folder`, open for writing: `name` holds a pattern whose last run of "X" is
// replaced with letters and digits that give a name no entry of the folder has, and gets that
// name. An existing entry (a file, a link, anything) is never opened.
int create_unique(const std::filesystem::path& folder, std::string& name, HostFailure& why);
// Copies what is left to read of `from` to `to`, all of it (a call the host breaks off is made
// again).
bool copy_bytes(int from, int to, HostFailure& why);
// Writes what the host holds of an open file to the disk.
bool sync_file(int fd, HostFailure& why);

// Gives the regular file `from` the name `to` in one step, so that the new name holds either the
// old file or the whole new one. `to` may be a regular file (which it replaces, and whose mode the
// new file takes) or missing; a link or anything else there is refused. With `replace` false, an
// existing `to` is refused too.
bool rename_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace, HostFailure& why);
// Puts a change of the folder's names on the disk. A file system that cannot sync a folder at
// all is no failure.
bool sync_folder(const std::filesystem::path& folder, HostFailure& why);
// rename_file, then the folders synced, so that the new name holds the whole file also after a
// power cut (a folder that fails to sync is let be: the name has changed all the same).
bool move_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace, HostFailure& why);

// An exclusive lock through the lock file `p` (made for the player alone when missing, never
// through a link), waited for up to `patience` while another holder has it: its descriptor, or
// -1 and `why`. Where the file system has no locks, the file is had without one.
int take_lock(const std::filesystem::path& p, std::chrono::milliseconds patience, HostFailure& why);
// Removes the lock file and lets the lock go; the next holder makes the file anew.
void release_lock(const std::filesystem::path& p, int fd);

// Removes a name that is not a folder (a link itself, not what it names).
bool remove_name(const std::filesystem::path& p, HostFailure& why);

}  // namespace pc
