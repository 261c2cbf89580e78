# Warnings for every target of the project; errors when LIBWEAVE_WERROR is on (CI and make test).
add_library(lw_warnings INTERFACE)
target_compile_options(lw_warnings INTERFACE -Wall -Wextra -Wshadow -Wformat=2 -Wundef)
if(LIBWEAVE_WERROR)
  target_compile_options(lw_warnings INTERFACE -Werror)
endif()

# Flags of code that goes into the installer: small, no exceptions, no RTTI, and nothing that
# needs the C++ runtime library (the installer links with the C driver, so a stray use of
# operator new, std::string or a thread-safe static fails the link instead of adding 250 KiB).
add_library(lw_installer_flags INTERFACE)
if(WIN32)
  target_compile_options(lw_installer_flags INTERFACE
    -Oz -fno-asynchronous-unwind-tables -ffunction-sections -fno-ident
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
  target_compile_definitions(lw_installer_flags INTERFACE
    WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0400 WINVER=0x0400 _WIN32_IE=0x0500)
endif()
