/*
 * Turns version numbers already queried by the Win32 wrappers into a family test and a class,
 * making no system call itself.
 */
#include "app/program/os_version.h"

namespace {
// The version record's platforms (VER_PLATFORM_WIN32_WINDOWS, VER_PLATFORM_WIN32_NT).
constexpr std::uint32_t windows95Platform = 1;
constexpr std::uint32_t ntPlatform = 2;
}  // namespace

bool isNtFamilyOf(std::uint32_t packedVersion) {
  return (packedVersion & 0x00FF0000u) != 0;
}

std::int32_t versionClassOf(bool queried, std::uint32_t platformId, std::uint32_t major,
                            std::uint32_t minor) {
  using namespace VersionClass;
  if (!queried) return unknown;
  if (platformId == windows95Platform) {
    switch (minor) {
      case 0: return windows95;
      case 10: return windows98;
      case 90: return windowsMe;
      default: return unknown;
    }
  }
  if (platformId == ntPlatform) {
    if (major == 3) return nt3;
    if (major == 4) return nt4;
    // Minor counts only under major 5: 5.1 gives 60, while 5.2 or 6.1 falls through to unknown,
    // 100, which still ranks above 40.
    if (major == 5 && minor == 0) return windows2000;
    if (major == 5 && minor == 1) return windowsXp;
  }
  return unknown;
}
