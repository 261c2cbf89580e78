# Warnings for every target of the project; errors when LIBWEAVE_WERROR is on (CI and make test).
# Every target links it, so it also carries the language standard: the targets that
# libweave_add_installer defines in an author's own project compile the installer's sources there.
add_library(lw_warnings INTERFACE)
target_compile_options(lw_warnings INTERFACE -Wall -Wextra -Wshadow -Wformat=2 -Wundef)
target_compile_features(lw_warnings INTERFACE cxx_std_20)
if(LIBWEAVE_WERROR)
  target_compile_options(lw_warnings INTERFACE -Werror)
endif()

# Flags of code that goes into the installer: small, no exceptions, no RTTI, and nothing that
# needs the C++ runtime library (the installer links with the C driver, so a stray use of
# operator new, std::string or a thread-safe static fails the link instead of adding 250 KiB).
add_library(lw_installer_flags INTERFACE)
# The code is optimised for size (-Oz), without unwind tables; zero-initialised data stays in .bss,
# which takes no room in the file, and data keeps the alignment of its type only. It is i386 code
# (Windows 95 runs on processors without the instructions of a Pentium Pro), on the 4-byte stack
# alignment that Windows gives (it uses no SSE). Without stack probes, so no function may have a
# frame of 4 KiB or more (an error: a larger frame could step over the stack's guard page). For
# Windows the objects carry the compiler's intermediate code beside the machine code: the
# installer is optimised as a whole when it is linked (the link takes LW_INSTALLER_CODE_FLAGS
# too), every other program links the machine code as usual (lw_ordinary_program). What each of
# these saves is measured in docs/size.md.
set(LW_INSTALLER_CODE_FLAGS
    -Oz -march=i386 -mpreferred-stack-boundary=2 -mno-stack-arg-probe
    -Werror=frame-larger-than=4096 -malign-data=abi -fconserve-stack -fno-tree-pre
    -fno-code-hoisting)
set(LW_INSTALLER_OBJECT_FLAGS
    ${LW_INSTALLER_CODE_FLAGS} -fno-asynchronous-unwind-tables -ffunction-sections)
if(WIN32)
  target_compile_options(lw_installer_flags INTERFACE
    ${LW_INSTALLER_OBJECT_FLAGS} -flto -ffat-lto-objects
    $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics>)
  target_compile_definitions(lw_installer_flags INTERFACE
    WIN32_LEAN_AND_MEAN _WIN32_WINNT=0x0400 WINVER=0x0400 _WIN32_IE=0x0500)
endif()

# The link of a program that ships (_libweave_link_without_runtime, cmake/LibWeaveInstaller.cmake):
# a target rather than a variable, so that it reaches the programs that an author's own project
# defines, whichever directory they are defined in.
add_library(lw_shipped_link INTERFACE)
if(WIN32)
  target_link_options(lw_shipped_link INTERFACE
    ${LW_INSTALLER_CODE_FLAGS} -flto -flto-partition=one -nostdlib -s -Wl,--gc-sections
    -Wl,--no-insert-timestamp)
endif()

# Windows programs of the build other than the installer and the programs it packs (the tests,
# the stand-ins and drivers): the system DLLs through the import table as usual, and the machine
# code of the installer's libraries rather than their link-time code.
add_library(lw_ordinary_program INTERFACE)
if(WIN32)
  target_link_libraries(lw_ordinary_program INTERFACE user32 gdi32 advapi32 ole32 shell32)
  target_link_options(lw_ordinary_program INTERFACE -fno-lto)
endif()
