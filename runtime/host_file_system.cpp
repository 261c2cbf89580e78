// The transaction's file system on the host (POSIX): lwpack unpack and the host tests of the
// transaction run on it. Paths are the host's, '/' between folders; attributes are Windows ones
// and mean nothing here. A rename that must not replace is made with renameat2's
// RENAME_NOREPLACE, or, on a file system without it, as a hard link and an unlink. Written files
// are not flushed one by one, only the journal's "DONE": lwpack undoes a failure or a kill of its
// own run, and leaves a power cut of the host to the file system.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "runtime/failure_text.h"
#include "runtime/file_system.h"

namespace {

// The error of the last call that failed, kept for describeLastFailure.
int lastError = 0;

bool failed() {
  lastError = errno;
  return false;
}

// A descriptor as the handle the interface gives (never null: descriptor 0 is handle 1).
void* handleOf(int fd) {
  return reinterpret_cast<void*>(static_cast<std::intptr_t>(fd) + 1);
}
int descriptorOf(void* handle) {
  return static_cast<int>(reinterpret_cast<std::intptr_t>(handle) - 1);
}

bool namesNothing(int code) {
  return code == ENOENT || code == ENOTDIR || code == ENAMETOOLONG;
}

bool writeAll(int fd, const void* data, std::uint32_t size) {
  const char* at = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = ::write(fd, at, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    at += n;
    size -= static_cast<std::uint32_t>(n);
  }
  return true;
}

}  // namespace

namespace FileSystem {

bool removeFile(const Text& path) {
  if (::unlink(path.c_str()) == 0 || namesNothing(errno)) return true;
  return failed();
}

bool exists(const Text& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

Outcome moveFile(const Text& from, const Text& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return Outcome::done;
  if (errno == EEXIST) return failed(), Outcome::taken;
  if (errno != EINVAL && errno != ENOSYS) return failed(), Outcome::failed;
  if (::link(from.c_str(), to.c_str()) != 0)
    return failed(), errno == EEXIST ? Outcome::taken : Outcome::failed;
  ::unlink(from.c_str());
  return Outcome::done;
}

bool replaceFile(const Text& from, const Text& to) {
  return ::rename(from.c_str(), to.c_str()) == 0 || failed();
}

Outcome linkFile(const Text& link, const Text& existing) {
  if (::link(existing.c_str(), link.c_str()) == 0) return Outcome::done;
  failed();
  return lastError == EEXIST ? Outcome::taken : Outcome::failed;
}

bool isLink(const Text& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

Outcome createFolder(const Text& folder) {
  if (::mkdir(folder.c_str(), 0777) == 0) return Outcome::done;
  return failed(), errno == EEXIST ? Outcome::taken : Outcome::failed;
}

void removeFolder(const Text& folder) {
  std::string_view path = folder.view();
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  Text bare(path);
  ::rmdir(bare.c_str());
}

bool readWholeFile(const Text& path, Text& out, std::uint32_t& error) {
  out.clear();
  error = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    error = static_cast<std::uint32_t>(errno);
    return failed();
  }
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = static_cast<std::uint32_t>(errno);
      failed();
      break;
    }
    if (n == 0) break;
    if (!out.append(std::string_view(buffer, static_cast<std::size_t>(n)))) {
      error = ENOMEM;
      errno = ENOMEM;
      failed();
      break;
    }
  }
  ::close(fd);
  if (error) out.clear();
  return error == 0;
}

Outcome writeNewFile(const Text& path, std::string_view shown, const void* data, std::uint32_t size,
                     std::uint32_t, Text& failure, void** keptOpen) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    failed();
    if (lastError == EEXIST) return Outcome::taken;
    describeLastFailure(failure, FailureText::createFileAction, shown);
    return Outcome::failed;
  }
  bool ok = writeAll(fd, data, size) || failed();
  if (ok && keptOpen) {
    *keptOpen = handleOf(fd);
    return Outcome::done;
  }
  if (::close(fd) != 0 && ok) ok = failed();
  if (ok) return Outcome::done;
  describeLastFailure(failure, FailureText::writeFileAction, shown);
  return Outcome::failed;
}

Outcome copyNewFile(const Text& source, const Text& path, std::string_view shown, Text& failure,
                    void** open) {
  Text bytes;
  std::uint32_t error = 0;
  if (!readWholeFile(source, bytes, error)) {
    describeLastFailure(failure, FailureText::copyFileAction, source);
    return Outcome::failed;
  }
  return writeNewFile(path, shown, bytes.c_str(), static_cast<std::uint32_t>(bytes.size()), 0,
                      failure, open);
}

bool flushAndClose(void* handle, const Text&, std::string_view shown, std::uint32_t,
                   Text& failure) {
  int fd = descriptorOf(handle);
  bool ok = ::close(fd) == 0 || failed();
  if (!ok) describeLastFailure(failure, FailureText::writeFileAction, shown);
  return ok;
}

void closeUnflushed(void* handle) {
  ::close(descriptorOf(handle));
}

bool appendAndFlush(const Text& path, const void* data, std::uint32_t size, Text& failure) {
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  bool ok = fd >= 0 && (writeAll(fd, data, size) && ::fsync(fd) == 0);
  if (!ok) failed();
  if (fd >= 0 && ::close(fd) != 0 && ok) ok = failed();
  if (!ok) describeLastFailure(failure, FailureText::writeFileAction, path);
  return ok;
}

void describeLastFailure(Text& out, const char* action, std::string_view path) {
  describeFailure(out, action, path, lastError ? ::strerror(lastError) : "");
}

}  // namespace FileSystem
