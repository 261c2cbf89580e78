#include <windows.h>

#include "app/os_version.h"

bool isNtFamily() {
  return isNtFamilyOf(GetVersion());
}

std::int32_t osVersionClass() {
  OSVERSIONINFOA info = {};
  info.dwOSVersionInfoSize = sizeof info;  // the 148-byte record every Windows knows
  bool ok = GetVersionExA(&info) != 0;
  return versionClassOf(ok, info.dwPlatformId, info.dwMajorVersion, info.dwMinorVersion);
}
