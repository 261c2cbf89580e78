// The installer's pack source: the temporary pack file, opened read-only, shared for reading,
// existing files only, with the sequential-scan hint, and read through the portable PackReader.
#include <windows.h>

#include "pack/pack_file.h"
#include "runtime/program_folder.h"

namespace {
std::int64_t fileRead(void* context, void* buffer, std::uint32_t size) {
  DWORD got = 0;
  if (!ReadFile(static_cast<HANDLE>(context), buffer, size, &got, nullptr)) return -1;
  return got;
}

// Lets the reader refuse an entry header that announces more bytes than the file has left,
// before it allocates for them.
std::int64_t fileRemaining(void* context) {
  HANDLE h = static_cast<HANDLE>(context);
  DWORD high = 0;
  DWORD low = GetFileSize(h, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  LONG posHigh = 0;
  DWORD posLow = SetFilePointer(h, 0, &posHigh, FILE_CURRENT);
  if (posLow == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  std::int64_t size = (std::int64_t(high) << 32) | low;
  std::int64_t position = (std::int64_t(static_cast<DWORD>(posHigh)) << 32) | posLow;
  return size > position ? size - position : 0;
}

void fileClose(void* context) {
  CloseHandle(static_cast<HANDLE>(context));
}
}  // namespace

int PackFile::open(const char* path) {
  static bool endStepRegistered = false;
  if (!endStepRegistered) endStepRegistered = registerEndStep(PackFile::close);
  PackFile::close();
  enterProgramFolder();
  HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                         FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (h == INVALID_HANDLE_VALUE) return 0;
  ByteSource source;
  source.context = h;
  source.read = fileRead;
  source.remaining = fileRemaining;
  source.close = fileClose;
  PackFile::openSource(source);
  return 1;
}
