#include "app/program/os_version.h"

bool isNtFamilyOf(std::uint32_t packedVersion) {
  return (packedVersion & 0x00FF0000u) != 0;
}

std::int32_t versionClassOf(bool queried, std::uint32_t platformId, std::uint32_t major,
                            std::uint32_t minor) {
  if (!queried) return 100;
  if (platformId == 1) {
    switch (minor) {
      case 0: return 10;
      case 10: return 30;
      case 90: return 40;
      default: return 100;
    }
  }
  if (platformId == 2) {
    if (major == 3) return 5;
    if (major == 4) return 20;
    if (major == 5 && minor == 0) return 50;
    if (major == 5 && minor == 1) return 60;
  }
  return 100;
}
