// The file system of whole files: the few calls on files and folders that the programs read and
// write settings files through, and that a run's staging, commit, rollback and recovery
// (app/transaction/transaction.h) are written on; the file channels and folder walks beside it
// are runtime/file_channels.h. It is implemented twice: for Windows in win32_file_system.cpp (the
// system's file functions through runtime/wide_path.h, a relative path against the program's
// folder), for the host in host_file_system.cpp (POSIX calls: lwpack unpack and the host tests of
// the transaction).
//
// Paths are taken as the caller holds them and never split here. Each call tells done or not; a
// call whose name is taken tells that apart (taken) where the transaction acts on it. After a
// call that failed, describeLastFailure gives the failure text (runtime/failure_text.h) of
// that very call, with the system's own text; the calls in between that succeed keep it.
// Failures that are texts name the file as shown (runtime/wide_path.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "runtime/text.h"

namespace FileSystem {

enum class Outcome : std::uint8_t {
  done,
  taken,  // the name to create is there already: nothing was changed
  failed,
};

// Deletes a file, a read-only one too; a file that is not there, or a name that cannot be there
// (characters no name can hold, a path past the limit, a file where a folder is named), counts as
// removed. A drive or share that does not answer does not: it may come back with the file on it.
bool removeFile(const Text& path);
bool exists(const Text& path);
// Renames a file, never over one that is there (taken).
Outcome moveFile(const Text& from, const Text& to);
// Renames a file over the one at to, in one step (where linkFile is open: the NT family from
// Windows 2000 on, and the host).
bool replaceFile(const Text& from, const Text& to);
// Gives the file existing the second name link (a hard link); failed where the system or the
// volume has none.
Outcome linkFile(const Text& link, const Text& existing);
// Whether path (without a separator at its end) names a link: a reparse point, as Windows reports
// symbolic links and junctions; a symbolic link on the host.
bool isLink(const Text& path);
// Creates the folder (a separator at its end or not); taken when a file or folder of that name
// is there.
Outcome createFolder(const Text& folder);
// Removes the folder (without a separator at its end) when it is empty.
void removeFolder(const Text& folder);
// The whole file; false, out empty and error the system's code, when it cannot be read.
bool readWholeFile(const Text& path, Text& out, std::uint32_t& error);
// Creates path (taken when it is there), writes data and flushes it to the disk (on Windows; the
// host's flushes only the journal, host_file_system.cpp), closes it, then gives it attributes
// (Windows file attributes, 0 for none); on failure the failure text names shown (the target of a
// staged file), and a file that was created stays for the caller to remove. With open given, the
// file stays open after its data, unflushed, and open gets its handle: many files can be written
// before they are flushed (flushAndClose, from another thread if need be), and a flush then
// mostly finds the data on its way to the disk already. closeUnflushed lets go of a handle after
// a failure elsewhere.
Outcome writeNewFile(const Text& path, std::string_view shown, const void* data, std::uint32_t size,
                     std::uint32_t attributes, Text& failure, void** open = nullptr);
// A copy of the file source made as path (taken when path is there), flushed or, with open given,
// left open as writeNewFile leaves it; on failure the failure text names source, or shown where
// the copy cannot be opened again.
Outcome copyNewFile(const Text& source, const Text& path, std::string_view shown, Text& failure,
                    void** open = nullptr);
bool flushAndClose(void* handle, const Text& path, std::string_view shown, std::uint32_t attributes,
                   Text& failure);
void closeUnflushed(void* handle);
// Appends data to the file at path in one write and flushes it.
bool appendAndFlush(const Text& path, const void* data, std::uint32_t size, Text& failure);
void describeLastFailure(Text& out, const char* action, std::string_view path);

}  // namespace FileSystem

#ifdef _WIN32
// Win32 (runtime/win32_file_system.cpp): the helpers that Windows code around the interface shares.
// A relative path resolves against the installer's folder, which is then made the working folder;
// an absolute one needs nothing (every change of folder costs the system a walk of its path).
void enterFolderFor(std::string_view path);
void enterFolderFor(const Text& path);  // the same, for the texts the run holds
// A file opened as the run opens them (attributes normal, no security), the last error cleared
// first so that a failure's code is its own; null when it cannot be.
void* openFile(const Text& path, std::uint32_t access, std::uint32_t share,
               std::uint32_t disposition);
// The system's own description of an error code, appended to out as the system gives it (its line
// ends included); false, out unchanged, when it has none of fewer than 1024 bytes (the error box
// shows it too). systemErrorText gives it without its line ends, "Error <code>." when the system
// has none, and nothing for 0.
bool appendSystemText(Text& out, std::uint32_t code);
void systemErrorText(Text& out, std::uint32_t code);
// describeFailure (runtime/failure_text.h) with the system's text of code.
void describeSystemFailure(Text& out, const char* action, std::string_view path,
                           std::uint32_t code);
// The last error of a call that failed; fallback when the call set none (a write that stopped
// short without one ran out of room).
std::uint32_t lastErrorOr(std::uint32_t fallback);
// describeSystemFailure with the last error of the call that failed, ERROR_ACCESS_DENIED when it
// set none.
void describeLastFailure(Text& out, const char* action, std::string_view path);
void describeLastFailure(Text& out, const char* action, const Text& path);
#endif
