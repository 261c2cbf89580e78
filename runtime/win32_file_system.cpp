/*
 * Carries out the programs' file operations on Win32 and turns system errors into failure text.
 * Relative paths depend on the process-wide working directory, so the path operations call
 * enterFolderFor before the system call; openFile leaves that to its caller. A new file goes from
 * openAndWrite to flushAndClose, or its open handle goes to the caller, who ends it with
 * flushAndClose or closeUnflushed. Results travel through the thread's last error, so it is read
 * before another system call can replace it.
 */
#include <windows.h>

#include "runtime/failure_text.h"
#include "runtime/file_system.h"
#include "runtime/program_folder.h"
#include "runtime/wide_path.h"

namespace {

// Whether a call's error says that its path names nothing that could be there: no such file or
// folder, a name or path that cannot exist (characters a file name cannot hold, a path past the
// limit, a file where a folder is named). A drive or share that does not answer is not one of
// them: it may come back with the file on it, and its steps wait for it.
bool namesNothing(DWORD code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY: return true;
    default: return false;
  }
}

// A file opened for writing with the data written at its start (CREATE_NEW) or its end; null on
// failure, the failure text set unless the name was taken.
HANDLE openAndWrite(const Text& path, std::string_view shown, const void* data, std::uint32_t size,
                    Text& failure, bool append) {
  enterFolderFor(path);
  HANDLE h = openFile(path, GENERIC_WRITE, 0, append ? OPEN_EXISTING : CREATE_NEW);
  if (!h) {
    // A taken name makes no call here that could change the last error: writeNewFile still finds
    // ERROR_FILE_EXISTS after the null and answers taken.
    if (append || GetLastError() != ERROR_FILE_EXISTS)
      describeLastFailure(
          failure, append ? FailureText::writeFileAction : FailureText::createFileAction, shown);
    return nullptr;
  }
  DWORD done = 0;
  SetLastError(0);
  // An empty write skips WriteFile. A short one counts as failure even when WriteFile succeeds:
  // 100 bytes asked and 60 done leaves the last error at 0, which becomes ERROR_DISK_FULL below.
  if ((append && SetFilePointer(h, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER) ||
      (size && (!WriteFile(h, data, size, &done, nullptr) || done != size))) {
    DWORD code = lastErrorOr(ERROR_DISK_FULL);
    CloseHandle(h);
    describeSystemFailure(failure, FailureText::writeFileAction, shown, code);
    // Closing the handle and building the text may have changed the last error, so the write's own
    // code is put back for the caller.
    SetLastError(code);
    return nullptr;
  }
  return h;
}

}  // namespace

namespace FileSystem {

// Without asking first, since every question about a name costs the system a walk of its
// folder; a read-only one (a backup of APILIST.TXT) is made writable on refusal.
bool removeFile(const Text& path) {
  enterFolderFor(path);
  if (deleteFileAt(path.c_str())) return true;
  // A file that is not there counts as removed, so removing twice succeeds.
  if (namesNothing(GetLastError())) return true;
  setAttributesAt(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  return deleteFileAt(path.c_str()) != 0;
}

// True for folders as well. False means only that no attributes came back, which a drive that does
// not answer also causes.
bool exists(const Text& path) {
  enterFolderFor(path);
  return attributesAt(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Only the target decides whether the program folder is entered: a relative source with an
// absolute target is resolved against whatever working directory is set.
Outcome moveFile(const Text& from, const Text& to) {
  enterFolderFor(to);
  SetLastError(0);
  if (moveFileAt(from.c_str(), to.c_str())) return Outcome::done;
  return GetLastError() == ERROR_ALREADY_EXISTS ? Outcome::taken : Outcome::failed;
}

bool replaceFile(const Text& from, const Text& to) {
  enterFolderFor(to);
  SetLastError(0);
  // The flag leads moveFileAt to MoveFileEx; on a system without that function the call fails with
  // ERROR_CALL_NOT_IMPLEMENTED.
  return moveFileAt(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

Outcome linkFile(const Text& link, const Text& existing) {
  enterFolderFor(link);
  SetLastError(0);
  if (linkFileAt(link.c_str(), existing.c_str())) return Outcome::done;
  return GetLastError() == ERROR_ALREADY_EXISTS ? Outcome::taken : Outcome::failed;
}

bool isLink(const Text& path) {
  enterFolderFor(path);
  DWORD attributes = attributesAt(path.c_str());
  // The failure value has all bits set and would pass the flag test, so it is ruled out first.
  // Junctions carry the flag too.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

// Makes the last level only, so the parent must exist. A file of that name also gives taken.
Outcome createFolder(const Text& folder) {
  enterFolderFor(folder);
  SetLastError(0);
  if (CreateDirectoryA(folder.c_str(), nullptr)) return Outcome::done;
  return GetLastError() == ERROR_ALREADY_EXISTS ? Outcome::taken : Outcome::failed;
}

void removeFolder(const Text& folder) {
  enterFolderFor(folder);
  // The system refuses a folder that is not empty, so its contents stay; the result is not
  // reported.
  RemoveDirectoryA(folder.c_str());
}

bool readWholeFile(const Text& path, Text& out, std::uint32_t& error) {
  out.clear();
  enterFolderFor(path);
  HANDLE h = openFile(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (!h) {
    error = lastErrorOr(ERROR_FILE_NOT_FOUND);
    return false;
  }
  // Read straight into the text, which then takes the bytes where they lie.
  DWORD size = GetFileSize(h, nullptr);
  bool room = size != INVALID_FILE_SIZE && out.reserve(size);
  DWORD got = 0;
  bool ok = room && (size == 0 || (ReadFile(h, out.data(), size, &got, nullptr) && got == size));
  // Taken before CloseHandle can change it. A read that ends short without an error is reported as
  // ERROR_READ_FAULT.
  error = ok ? 0 : lastErrorOr(room ? ERROR_READ_FAULT : ERROR_NOT_ENOUGH_MEMORY);
  CloseHandle(h);
  if (ok)
    out.assign(std::string_view(out.data(), size));
  else
    out.clear();
  return ok;
}

Outcome writeNewFile(const Text& path, std::string_view shown, const void* data, std::uint32_t size,
                     std::uint32_t attributes, Text& failure, void** open) {
  HANDLE h = openAndWrite(path, shown, data, size, failure, false);
  if (!h) return GetLastError() == ERROR_FILE_EXISTS ? Outcome::taken : Outcome::failed;
  // The handle passes to the caller unflushed, and the attributes are not applied; flushAndClose
  // takes them later.
  if (open) {
    *open = h;
    return Outcome::done;
  }
  return flushAndClose(h, path, shown, attributes, failure) ? Outcome::done : Outcome::failed;
}

Outcome copyNewFile(const Text& source, const Text& path, std::string_view shown, Text& failure,
                    void** open) {
  enterFolderFor(path);
  SetLastError(0);
  // Never copied over what is there.
  if (!CopyFileA(source.c_str(), path.c_str(), TRUE)) {
    // CopyFileA reports a taken name as ERROR_FILE_EXISTS, where the moves and links above test
    // for ERROR_ALREADY_EXISTS.
    if (GetLastError() == ERROR_FILE_EXISTS) return Outcome::taken;
    ::describeLastFailure(failure, FailureText::copyFileAction, source);
    return Outcome::failed;
  }
  // CopyFileA leaves no handle, and FlushFileBuffers needs one with write access, so the copy is
  // opened again.
  HANDLE h = openFile(path, GENERIC_WRITE, 0, OPEN_EXISTING);
  if (!h) {
    ::describeLastFailure(failure, FailureText::writeFileAction, shown);
    return Outcome::failed;
  }
  if (open) {
    *open = h;
    return Outcome::done;
  }
  return flushAndClose(h, path, shown, 0, failure) ? Outcome::done : Outcome::failed;
}

// The file must exist already: the append opens with OPEN_EXISTING and creates nothing.
bool appendAndFlush(const Text& path, const void* data, std::uint32_t size, Text& failure) {
  HANDLE h = openAndWrite(path, path, data, size, failure, true);
  return h && flushAndClose(h, path, path, 0, failure);
}

void describeLastFailure(Text& out, const char* action, std::string_view path) {
  ::describeLastFailure(out, action, path);
}

}  // namespace FileSystem

// The handle is used up whatever the result, so callers must not close it again. Attributes of 0
// leave the file's own; if setting them fails, the result is false though the data is already
// flushed.
bool FileSystem::flushAndClose(void* handle, const Text& path, std::string_view shown,
                               std::uint32_t attributes, Text& failure) {
  HANDLE h = static_cast<HANDLE>(handle);
  SetLastError(0);
  if (!FlushFileBuffers(h)) {
    DWORD code = lastErrorOr(ERROR_WRITE_FAULT);
    CloseHandle(h);
    describeSystemFailure(failure, FailureText::writeFileAction, shown, code);
    return false;
  }
  SetLastError(0);
  if (!CloseHandle(h)) {
    describeSystemFailure(failure, FailureText::writeFileAction, shown,
                          lastErrorOr(ERROR_WRITE_FAULT));
    return false;
  }
  if (!attributes) return true;
  enterFolderFor(path);
  if (!setAttributesAt(path.c_str(), attributes)) {
    ::describeLastFailure(failure, FailureText::writeFileAction, shown);
    return false;
  }
  return true;
}

void FileSystem::closeUnflushed(void* handle) {
  CloseHandle(static_cast<HANDLE>(handle));
}

// "C:\a" and "\\server\a" are absolute. "C:a" and "\a" are not, and lead into the program folder
// first.
void enterFolderFor(std::string_view path) {
  bool absolute = (path.size() >= 3 && path[1] == ':' && path[2] == '\\') ||
                  (path.size() >= 2 && path[0] == '\\' && path[1] == '\\');
  if (!absolute) enterProgramFolder();
}

void enterFolderFor(const Text& path) {
  enterFolderFor(path.view());
}

// Turns INVALID_HANDLE_VALUE into null, so callers can test the handle as a pointer. The last
// error is cleared first, so that no older code is taken for this call's.
void* openFile(const Text& path, std::uint32_t access, std::uint32_t share,
               std::uint32_t disposition) {
  SetLastError(0);
  HANDLE h = createFileAt(path.c_str(), access, share, disposition);
  return h == INVALID_HANDLE_VALUE ? nullptr : h;
}

bool appendSystemText(Text& out, std::uint32_t code) {
  char text[1024];
  // System messages may hold inserts such as %1; without the ignore flag they would call for
  // arguments that are not passed here.
  DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                           code, 0, text, sizeof text, nullptr);
  if (n == 0 || n >= sizeof text) return false;
  out.append(std::string_view(text, n));
  return true;
}

// Code 0 gives an empty text. A code the system has no message for, say 70000, gives "Error
// 70000."
void systemErrorText(Text& out, std::uint32_t code) {
  out.clear();
  if (code == 0) return;
  if (!appendSystemText(out, code)) {
    out.assign("Error ");
    out.appendNumber(code);
    out.append('.');
    return;
  }
  out.assign(withoutLineEnds(out));
}

void describeSystemFailure(Text& out, const char* action, std::string_view path,
                           std::uint32_t code) {
  Text system;
  systemErrorText(system, code);
  describeFailure(out, action, shownPath(path), system);
}

// Some failures set no error; the fallback keeps their reason from coming out empty, as
// systemErrorText makes it for 0.
__attribute__((noinline)) std::uint32_t lastErrorOr(std::uint32_t fallback) {
  DWORD code = GetLastError();
  return code ? code : fallback;
}

__attribute__((noinline)) void describeLastFailure(Text& out, const char* action,
                                                   std::string_view path) {
  describeSystemFailure(out, action, path, lastErrorOr(ERROR_ACCESS_DENIED));
}

void describeLastFailure(Text& out, const char* action, const Text& path) {
  describeLastFailure(out, action, path.view());
}
