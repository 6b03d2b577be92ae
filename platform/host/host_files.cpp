#include "platform/host/host_files.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace tavro::platform {

namespace {

std::string reason() { return reason_for(errno); }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {  // a descriptor of ours that was made non-blocking
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string dir_of(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string name_of(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// /dev/stdout, /dev/fd/N and the like name descriptors the program already
// has open: writing there means writing into that descriptor, where the
// shell put it, not opening what it points at anew.
int own_descriptor(const std::string& path) {
  if (path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                  "/proc/" + std::to_string(::getpid()) + "/fd/"};
  for (const std::string& prefix : prefixes) {
    if (path.compare(0, prefix.size(), prefix) != 0) continue;
    std::string digits = path.substr(prefix.size());
    if (digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
      return -1;
    return std::atoi(digits.c_str());
  }
  return -1;
}

struct Target {
  std::string path;  // the file itself, every symbolic link followed
  int own_fd = -1;   // or one of the program's descriptors
  std::string error;
};

// Follows symbolic links one at a time, so that a dangling link ends at the
// name it would create.
Target resolve(const std::string& path) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    if (int fd = own_descriptor(at); fd >= 0) return {at, fd, {}};
    struct stat st {};
    if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return {at, -1, {}};
    std::string link(PATH_MAX, '\0');
    ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
    if (n < 0) return {at, -1, reason()};
    link.resize(static_cast<std::size_t>(n));
    at = !link.empty() && link[0] == '/' ? link : dir_of(at) + "/" + link;
  }
  return {at, -1, reason_for(ELOOP)};
}

// Writes into a device or FIFO as it stands. Opened without blocking, so a
// FIFO that nobody reads is refused at once rather than waited on for ever.
std::string write_into(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return reason();
  struct stat st {};
  std::string why;
  if (::fstat(fd, &st) != 0) {
    why = reason();
  } else if (!S_ISCHR(st.st_mode) && !S_ISFIFO(st.st_mode)) {
    why = kNotARegularFile;  // swapped for something else since it was looked at
  } else {
    // A reader is there: from now on wait for it as any writer would.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    if (!write_all(fd, bytes.data(), bytes.size())) why = reason();
  }
  if (::close(fd) != 0 && why.empty() && errno != EINTR) why = reason();
  return why;
}

// A short name for the temporary file, whatever the length of the target's
// name: a target of 255 characters leaves no room for a suffix.
std::string temp_name(const std::string& dir) {
  static std::uint64_t state = static_cast<std::uint64_t>(::getpid()) *
                                   std::uint64_t{0x9e3779b97f4a7c15} ^
                               static_cast<std::uint64_t>(::time(nullptr));
  state ^= state << 13;
  state ^= state >> 7;
  state ^= state << 17;
  static const char digits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string name = dir + "/.tavro-";
  std::uint64_t bits = state;
  for (int i = 0; i < 8; ++i, bits /= 36) name += digits[bits % 36];
  return name;
}

// Gives the unnamed file `fd` a name in `dir`; empty when it cannot.
std::string link_unnamed(int fd, const std::string& dir) {
  std::string proc = "/proc/self/fd/" + std::to_string(fd);
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = temp_name(dir);
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return name;
    if (errno == EEXIST) continue;
    // Without the right to link by descriptor, through its /proc entry.
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
      return name;
    if (errno == EEXIST) continue;
    return {};
  }
  return {};
}

// Puts the finished temporary file in the place of `path`. Renaming over an
// existing file makes ext4 write the new data out before it returns (its
// guard for programs that skip the sync), which costs more than a whole
// assembly. Where the data need not be on the disk yet, the two names are
// exchanged instead, as atomically, and the old file removed. Without an
// old file, or where exchanging is not supported, a plain rename.
bool put_in_place(const std::string& temp, const std::string& path, bool old_is_file,
                  Durability durability) {
#ifdef RENAME_EXCHANGE
  if (durability == Durability::written && old_is_file &&
      ::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temp.c_str());  // the old content; left behind only if this fails
    return true;
  }
#else
  (void)old_is_file;
  (void)durability;
#endif
  return ::rename(temp.c_str(), path.c_str()) == 0;
}

// Fills a new temporary file: content, then owner and mode of the file it
// replaces (owner first: changing it clears the set-id bits).
bool fill(int fd, std::string_view bytes, const struct stat* old, mode_t mode,
          Durability durability, std::string& why) {
  if (!write_all(fd, bytes.data(), bytes.size()) ||
      (durability == Durability::synced && ::fsync(fd) != 0)) {
    why = reason();
    return false;
  }
  if (old != nullptr && (old->st_uid != ::geteuid() || old->st_gid != ::getegid())) {
    // Only as far as the user may: another user's file stays ours, but
    // its group where we are in it.
    if (::fchown(fd, old->st_uid, old->st_gid) != 0)
      (void)!::fchown(fd, static_cast<uid_t>(-1), old->st_gid);
  }
  if (::fchmod(fd, mode) != 0) {
    why = reason();
    return false;
  }
  return true;
}

std::string replace_regular(const std::string& path, const struct stat* old, std::string_view bytes,
                            Durability durability) {
  mode_t mode = old != nullptr ? old->st_mode & 07777 : 0666 & ~[] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  const std::string dir = dir_of(path);
  std::string temp, why;
  // Unnamed first: a run killed while writing leaves nothing behind. It
  // gets a name only once it is whole, just before the rename.
  int fd = -1;
#ifdef O_TMPFILE
  fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0) {
    if (!fill(fd, bytes, old, mode, durability, why)) {
      ::close(fd);
      return why;
    }
    temp = link_unnamed(fd, dir);
    ::close(fd);
    fd = -1;
  }
#endif
  if (temp.empty()) {
    // No unnamed files here (or no way to name one): a named one.
    std::string pattern = dir + "/.tavro-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    fd = ::mkstemp(name.data());
    if (fd < 0) return reason();
    temp = name.data();
    bool ok = fill(fd, bytes, old, mode, durability, why);
    if (::close(fd) != 0 && ok) {
      ok = false;
      why = reason();
    }
    if (!ok) {
      ::unlink(temp.c_str());
      return why;
    }
  }
  if (!put_in_place(temp, path, old != nullptr, durability)) {
    why = reason();
    ::unlink(temp.c_str());
  }
  return why;
}

}  // namespace

bool HostFiles::exists(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ReadResult HostFiles::read(const std::string& path) const {
  // Only regular files: a FIFO or a terminal would wait for input for ever.
  // Looked at before opening, and the opened file again, non-blocking, in
  // case the name was swapped for a FIFO in between.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {std::nullopt, reason()};
  if (!S_ISREG(st.st_mode))
    return {std::nullopt, S_ISDIR(st.st_mode) ? kIsADirectory : kNotARegularFile};
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, reason()};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {std::nullopt, kNotARegularFile};
  }
  // Straight into the string: its size is known, and a file that grows or
  // shrinks while it is read is still read to its end.
  std::string bytes;
  std::size_t size = 0;
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  for (;;) {
    if (size == bytes.size()) bytes.resize(size * 2);
    ssize_t n = ::read(fd, bytes.data() + size, bytes.size() - size);
    if (n < 0) {
      if (errno == EINTR) continue;
      std::string why = reason();
      ::close(fd);
      return {std::nullopt, why};
    }
    if (n == 0) break;
    size += static_cast<std::size_t>(n);
  }
  ::close(fd);
  bytes.resize(size);
  return {std::move(bytes), {}};
}

std::string HostFiles::replace(const std::string& path, std::string_view bytes,
                               Durability durability) {
  Target target = resolve(path);
  if (!target.error.empty()) return target.error;
  if (target.own_fd >= 0) {
    if (::fcntl(target.own_fd, F_GETFD) < 0) return reason();
    return write_all(target.own_fd, bytes.data(), bytes.size()) ? "" : reason();
  }
  struct stat old {};
  if (::stat(target.path.c_str(), &old) != 0) {
    if (errno != ENOENT) return reason();
    return replace_regular(target.path, nullptr, bytes, durability);
  }
  if (S_ISCHR(old.st_mode) || S_ISFIFO(old.st_mode)) return write_into(target.path, bytes);
  if (!S_ISREG(old.st_mode)) return kNotARegularFile;
  // The directory may let us replace a file we may not write: that would
  // undo its protection.
  if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0)
    return errno == EACCES || errno == EPERM || errno == EROFS ? kReadOnly : reason();
  return replace_regular(target.path, &old, bytes, durability);
}

FileIdentity HostFiles::identity(const std::string& path) const {
  Target target = resolve(path);
  if (target.own_fd >= 0) return {"fd:" + std::to_string(target.own_fd), true};
  struct stat st {};
  if (::stat(target.path.c_str(), &st) == 0) {
    return {std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino),
            S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)};
  }
  // Not there yet: where it would be made.
  std::string key = target.path;
  if (char* dir = ::realpath(dir_of(target.path).c_str(), nullptr)) {
    key = std::string(dir) + "/" + name_of(target.path);
    std::free(dir);
  }
  return {"new:" + key, false};
}

std::string make_private_folders(const std::string& path) {
  for (std::size_t at = 1; at <= path.size(); ++at) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    if (::mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    return reason_for(errno);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return reason_for(errno);
  if (!S_ISDIR(st.st_mode)) return "not a folder: " + path;
  return {};
}

}  // namespace tavro::platform
