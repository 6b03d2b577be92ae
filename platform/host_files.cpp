#include "platform/host_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace tavro::platform {

namespace {

std::string errno_text() { return std::strerror(errno); }

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Puts the finished temporary file in the place of `path`. Renaming over an
// existing file makes ext4 write the new data out before it returns (its
// guard for programs that skip the sync), which costs more than a whole
// assembly. Where the data need not be on the disk yet, the two names are
// exchanged instead, as atomically, and the old file removed. Without an
// old file, or where exchanging is not supported, a plain rename.
bool put_in_place(const char* temp, const std::string& path, bool old_is_file, Durability durability) {
#ifdef RENAME_EXCHANGE
  if (durability == Durability::written && old_is_file &&
      ::renameat2(AT_FDCWD, temp, AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0) {
    ::unlink(temp);  // the old content; left behind only if this fails
    return true;
  }
#else
  (void)old_is_file;
  (void)durability;
#endif
  return ::rename(temp, path.c_str()) == 0;
}

}  // namespace

bool HostFiles::exists(const std::string& path) const {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ReadResult HostFiles::read(const std::string& path) const {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {std::nullopt, errno_text()};
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    std::string why = S_ISDIR(st.st_mode) ? "is a directory" : "not a regular file";
    ::close(fd);
    return {std::nullopt, why};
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
      std::string why = errno_text();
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

std::string HostFiles::replace(const std::string& path, std::string_view bytes, Durability durability) {
  mode_t mode = 0666 & ~[] { mode_t m = ::umask(0); ::umask(m); return m; }();
  struct stat old {};
  bool old_is_file = false;
  if (::stat(path.c_str(), &old) == 0) {
    if (S_ISDIR(old.st_mode)) return "is a directory";
    mode = old.st_mode & 07777;
    old_is_file = S_ISREG(old.st_mode);
  }
  std::vector<char> temp(path.begin(), path.end());
  const char suffix[] = ".tavro-XXXXXX";
  temp.insert(temp.end(), suffix, suffix + sizeof suffix);  // keeps the NUL
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return errno_text();
  // The rename alone already keeps a half-written file from taking the old
  // one's place; the sync makes the new content survive a crash as well.
  bool ok = write_all(fd, bytes.data(), bytes.size()) &&
            (durability == Durability::written || ::fsync(fd) == 0);
  std::string why = ok ? "" : errno_text();
  if (::fchmod(fd, mode) != 0 && ok) {
    ok = false;
    why = errno_text();
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    why = errno_text();
  }
  if (ok && !put_in_place(temp.data(), path, old_is_file, durability)) {
    ok = false;
    why = errno_text();
  }
  if (!ok) ::unlink(temp.data());
  return why;
}

}  // namespace tavro::platform
