#include "platform/pc/host_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>
#include <thread>

namespace pc {

namespace {

bool same_name_but_case(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// What has the name instead of a regular file.
HostFailure not_a_file(mode_t mode) {
  const char* kind = S_ISDIR(mode)                     ? "a folder, not a file"
                     : S_ISCHR(mode) || S_ISBLK(mode)  ? "a device, not a file"
                     : S_ISFIFO(mode)                  ? "a FIFO, not a file"
                     : S_ISSOCK(mode)                  ? "a socket, not a file"
                                                       : "not a regular file";
  return {FileError::NOT_A_FILE, kind};
}

HostFailure a_link() { return {FileError::LINK, "a symbolic link, which is never written through"}; }

// Why an open of `p` failed with `hostError`: what is there when that explains it (a link when
// links are not followed, anything but a regular file), else the host's error.
HostFailure failed_open(const std::filesystem::path& p, int hostError, bool followLinks) {
  struct stat st {};
  const int found = followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st);
  if (found == 0 && S_ISLNK(st.st_mode)) return a_link();
  if (found == 0 && !S_ISREG(st.st_mode)) return not_a_file(st.st_mode);
  return failure_from_errno(hostError);
}

// The open descriptor is a regular file: otherwise it is closed and `why` says what it is. A
// regular file then blocks as files do (O_NONBLOCK only kept the open from waiting).
bool keep_if_regular(int fd, HostFailure& why) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    why = failure_from_errno(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = not_a_file(st.st_mode);
  } else {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags != -1 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) return true;
    why = failure_from_errno(errno);
  }
  ::close(fd);
  return false;
}

// What is at `to`, where a file is to take the name: nothing or a regular file is fine.
bool may_take_name(const std::filesystem::path& to, bool replace, HostFailure& why) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) != 0) {
    if (errno == ENOENT) return true;
    why = failure_from_errno(errno);
    return false;
  }
  if (S_ISLNK(st.st_mode)) {
    why = a_link();
  } else if (!S_ISREG(st.st_mode)) {
    why = not_a_file(st.st_mode);
  } else if (!replace) {
    why = failure_from_errno(EEXIST);
  } else {
    return true;
  }
  return false;
}

// The open file `fd` is the one named `p` (not one a holder before removed).
bool still_named(int fd, const std::filesystem::path& p) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::lstat(p.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

bool sync_folder(const std::filesystem::path& folder, HostFailure& why) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    why = failure_from_errno(errno);
    return false;
  }
  const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!synced) why = failure_from_errno(errno);
  ::close(fd);
  return synced;
}

HostFailure failure_from_errno(int hostError) {
  FileError error = FileError::OTHER;
  switch (hostError) {
    case ENOENT:
    case ENOTDIR: error = FileError::NOT_FOUND; break;
    case EACCES:
    case EPERM:
    case EROFS: error = FileError::NO_ACCESS; break;
    case ENOSPC:
    case EDQUOT: error = FileError::DISK_FULL; break;
    case EISDIR: return not_a_file(S_IFDIR);
    default: break;
  }
  std::string text = std::strerror(hostError);
  if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
  return {error, text, hostError};
}

std::optional<std::filesystem::path> find_entry(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path exact = folder / name;
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::symlink_status(exact, ec))) return exact;
  const std::string wanted = std::filesystem::path(name).filename().string();
  for (const auto& entry : std::filesystem::directory_iterator(exact.parent_path(), ec)) {
    if (same_name_but_case(entry.path().filename().string(), wanted)) return entry.path();
  }
  return std::nullopt;
}

int open_for_reading(const std::filesystem::path& p, HostFailure& why) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    why = failed_open(p, errno, true);
    return -1;
  }
  return keep_if_regular(fd, why) ? fd : -1;
}

int open_for_writing(const std::filesystem::path& p, HostFailure& why) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    why = failed_open(p, errno, false);
    return -1;
  }
  if (!keep_if_regular(fd, why)) return -1;
  if (::ftruncate(fd, 0) == 0) return fd;
  why = failure_from_errno(errno);
  ::close(fd);
  return -1;
}

int create_unique(const std::filesystem::path& folder, std::string& name, HostFailure& why) {
  const size_t base = name.find_last_of('/') == std::string::npos ? 0 : name.find_last_of('/') + 1;
  const size_t dot = name.find_last_of('.');
  const size_t stem = dot == std::string::npos || dot < base ? name.size() : dot;
  size_t first = stem;
  while (first > base && name[first - 1] == 'X') --first;
  if (first == stem) {
    why = failure_from_errno(EINVAL);
    return -1;
  }
  static const char LETTERS[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  // One source of random names per thread: opening one costs more than a whole save.
  static thread_local std::random_device random;
  std::uniform_int_distribution<size_t> pick(0, sizeof LETTERS - 2);
  constexpr int ATTEMPTS = 100;
  for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
    for (size_t i = first; i < stem; ++i) name[i] = LETTERS[pick(random)];
    // O_EXCL: a name already there (a link included) is never opened, whatever it is.
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  why = failure_from_errno(errno);
  return -1;
}

bool copy_bytes(int from, int to, HostFailure& why) {
  char buffer[4096];
  for (;;) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got == 0) return true;
    if (got < 0) {
      if (errno == EINTR) continue;
      why = failure_from_errno(errno);
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(to, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        why = failure_from_errno(errno);
        return false;
      }
      done += put;
    }
  }
}

bool sync_file(int fd, HostFailure& why) {
  if (::fsync(fd) == 0) return true;
  why = failure_from_errno(errno);
  return false;
}

bool rename_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace, HostFailure& why) {
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) {
    why = failure_from_errno(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    why = S_ISLNK(st.st_mode) ? a_link() : not_a_file(st.st_mode);
    return false;
  }
  if (!may_take_name(to, replace, why)) return false;
  struct stat old {};
  // The new file keeps the mode the player gave the old one (a private 0600 stays private).
  if (::lstat(to.c_str(), &old) == 0 && ::chmod(from.c_str(), old.st_mode & 07777) != 0) {
    why = failure_from_errno(errno);
    return false;
  }
  int moved = -1;
#ifdef RENAME_NOREPLACE
  if (!replace) {
    // Where the file system can, the check that `to` is free and the move are one step (not in
    // every C library: elsewhere the check above has to do).
    moved = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (moved != 0 && errno != EINVAL && errno != ENOSYS) {
      why = failure_from_errno(errno);
      return false;
    }
  }
#endif
  if (moved != 0 && ::rename(from.c_str(), to.c_str()) != 0) {
    why = failure_from_errno(errno);
    return false;
  }
  return true;
}

bool move_file(const std::filesystem::path& from, const std::filesystem::path& to, bool replace, HostFailure& why) {
  if (!rename_file(from, to, replace, why)) return false;
  HostFailure ignored;
  sync_folder(to.parent_path(), ignored);
  if (from.parent_path() != to.parent_path()) sync_folder(from.parent_path(), ignored);
  return true;
}

int take_lock(const std::filesystem::path& p, std::chrono::milliseconds patience, HostFailure& why) {
  const auto deadline = std::chrono::steady_clock::now() + patience;
  for (;;) {
    const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0) {
      why = failed_open(p, errno, false);
      return -1;
    }
    if (!keep_if_regular(fd, why)) return -1;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (still_named(fd, p)) return fd;
      ::close(fd);  // the holder before removed it as it let go: the next one is made anew
      continue;
    }
    const int error = errno;
    if (error == ENOLCK || error == ENOSYS || error == EOPNOTSUPP || error == EINVAL) return fd;
    ::close(fd);
    if (error != EWOULDBLOCK && error != EINTR) {
      why = failure_from_errno(error);
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      char waited[32];
      std::snprintf(waited, sizeof waited, "%.1f s", std::chrono::duration<double>(patience).count());
      why = {FileError::OTHER, std::string("another copy of the game held it for longer than ") + waited};
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

void release_lock(const std::filesystem::path& p, int fd) {
  // Removed while still held, so that whoever waits on this file sees that it is gone.
  ::unlink(p.c_str());
  ::close(fd);
}

bool remove_name(const std::filesystem::path& p, HostFailure& why) {
  if (::unlink(p.c_str()) == 0) {
    HostFailure ignored;
    sync_folder(p.parent_path(), ignored);
    return true;
  }
  why = errno == EISDIR ? not_a_file(S_IFDIR) : failure_from_errno(errno);
  return false;
}

}  // namespace pc
