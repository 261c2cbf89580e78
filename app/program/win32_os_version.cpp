#include <windows.h>

#include "app/program/os_version.h"

bool isNtFamily() {
  return isNtFamilyOf(GetVersion());
}

std::int32_t osVersionClass() {
  OSVERSIONINFOA info;  // the system fills it; only its size is the caller's to give
  info.dwOSVersionInfoSize = sizeof info;  // the 148-byte record every Windows knows
  if (!GetVersionExA(&info)) return versionClassOf(false, 0, 0, 0);
  return versionClassOf(true, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}
