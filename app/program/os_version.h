// The two tests by which the installer tells the running Windows apart.
//
// isNtFamilyOf: a packed GetVersion value counts as the NT family when any of bits 16..23 is set;
// Windows 95, 98 and ME have a zero byte there.
// versionClassOf maps the version record: 95 family minor 0/10/90 -> 10/30/40 (major ignored);
// NT family major 3 -> 5, major 4 -> 20, 5.0 -> 50, 5.1 -> 60; anything else, or a failed query,
// -> 100. A class above 40 therefore means Windows 2000, XP or a version the table does not know.
// Pure; isNtFamily and osVersionClass are the Win32 wrappers (GetVersion, GetVersionExA).
#pragma once

#include <cstdint>

// The classes, by name; the numbers are those the add-on's programs know.
namespace VersionClass {
inline constexpr std::int32_t windows95 = 10;
inline constexpr std::int32_t windows98 = 30;
inline constexpr std::int32_t windowsMe = 40;
inline constexpr std::int32_t nt3 = 5;
inline constexpr std::int32_t nt4 = 20;
inline constexpr std::int32_t windows2000 = 50;
inline constexpr std::int32_t windowsXp = 60;
inline constexpr std::int32_t unknown = 100;  // later than XP, or not asked
}  // namespace VersionClass

bool isNtFamilyOf(std::uint32_t packedVersion);
std::int32_t versionClassOf(bool queried, std::uint32_t platformId, std::uint32_t major,
                            std::uint32_t minor);

bool isNtFamily();
std::int32_t osVersionClass();
