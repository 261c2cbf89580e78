# libweave_add_installer(<target> [ADDON_DIR dir] VERSION text [LOCATIONS url...]
#                        [OUTPUT_NAME name] [PROGRAMS target...] [DEPENDS target...]
#                        [PRODUCT text] [DESCRIPTION text] [COMPANY text] [COPYRIGHT text]
#                        [SIGN_COMMAND command... [SIGN_PROGRAMS]]
#                        [UNINSTALLER name | NO_UNINSTALLER])
# libweave_add_installer(<target> PAYLOAD file VERSION text [OUTPUT_NAME name] [DEPENDS ...])
#
# Builds a LibWeave installer for the add-on tree ADDON_DIR: the host tool lwpack packs the tree,
# lays out the payload (version text, download locations, file count, pack) and the payload is
# linked into the installer's read-only data between the symbols payloadStart and packEnd.
# Without ADDON_DIR the pack is empty. The installer is rebuilt when a file of the tree changes
# (files added or removed are found again at build time).
# PROGRAMS names Windows programs of the build (the add-on's own programs) that are copied into
# the top of the tree before it is packed; the tree is then staged in the build folder and the
# source tree is never written. DEPENDS names other targets the pack must wait for.
# VERSION may be empty (VERSION "") and is taken whole, with any ";" in it; it is written in the
# code page of the names like them.
# PAYLOAD links a payload file as it stands instead of packing a tree (tests use it for packs that
# lwpack refuses to lay out, such as damaged ones); VERSION is then only documentation.
#
# The version record of the installer carries VERSION as its file and product version texts and its
# leading numbers as the numeric version ("3.1 RC 2" gives 3.1.0.0, no numbers 0.0.0.0), PRODUCT
# (default "LibWeave"), DESCRIPTION (default "LibWeave Installer"), COMPANY and COPYRIGHT (left out
# when not given); the installer also carries res/installer.manifest. SIGN_COMMAND is run on the
# finished installer, with every @FILE@ replaced by the installer's path; it must leave the signed
# file at that path. With SIGN_PROGRAMS it is also run on the staged copy of each of the PROGRAMS
# before the tree is packed. The same sources and arguments give the same bytes (no time stamp, no
# build path inside) unless a signature is added.
#
# An installer of an add-on tree also installs an uninstaller: the installer's own code without a
# payload (libweave_add_uninstaller, with this installer's VERSION, PRODUCT, COMPANY and COPYRIGHT)
# is staged into the top of the tree as UNINSTALLER (default "Uninstall.exe": letters, digits,
# blanks and "_.+-", ending in ".exe"), in place of any file of that name the tree holds, and signed
# with the PROGRAMS under SIGN_PROGRAMS. The installation then puts it into lwFolder and writes the
# Add/Remove Programs entry that starts it. NO_UNINSTALLER leaves both out; an installer without
# ADDON_DIR or with PAYLOAD has none either. Installers of the same texts and name share one build
# of the uninstaller.
#
# The host lwpack is LIBWEAVE_LWPACK when set (make passes build/host/lwpack); otherwise it is
# built from this source tree with the host compiler as part of the build.
#
# An author's own project gets the function in one of two ways, and every target it defines
# carries what it needs (language standard, flags, include folders, link options) through the
# tree's targets, never through variables of this tree's top directory:
#   add_subdirectory(<this tree> libweave)   the whole tree, which includes this file itself;
#   include(<this tree>/cmake/LibWeaveInstaller.cmake)
#                                           this file alone: it then adds the installer's
#                                           libraries (pack/, runtime/, app/) below the build's
#                                           libweave/ folder; give it LIBWEAVE_LWPACK.
# Either way the project is configured with the cross toolchain (cmake/mingw32.cmake).
get_filename_component(_lw_tree ${CMAKE_CURRENT_LIST_DIR}/.. REALPATH)
set(LIBWEAVE_SOURCE_DIR ${_lw_tree} CACHE INTERNAL "LibWeave source tree")
include(${CMAKE_CURRENT_LIST_DIR}/LibWeaveResources.cmake)
if(NOT TARGET lw_warnings)
  include(${CMAKE_CURRENT_LIST_DIR}/Warnings.cmake)
endif()
set(LIBWEAVE_LWPACK "" CACHE FILEPATH "Host lwpack executable (built from source when empty)")

function(_libweave_host_lwpack out_exe out_dep)
  if(LIBWEAVE_LWPACK)
    set(${out_exe} ${LIBWEAVE_LWPACK} PARENT_SCOPE)
    set(${out_dep} ${LIBWEAVE_LWPACK} PARENT_SCOPE)
    return()
  endif()
  if(NOT TARGET lw_host_tools)
    include(ExternalProject)
    ExternalProject_Add(lw_host_tools
      SOURCE_DIR ${LIBWEAVE_SOURCE_DIR}
      BINARY_DIR ${CMAKE_BINARY_DIR}/host-tools
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DLIBWEAVE_TOOLS_ONLY=ON
      BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target lwpack
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS ${CMAKE_BINARY_DIR}/host-tools/lwpack)
  endif()
  set(${out_exe} ${CMAKE_BINARY_DIR}/host-tools/lwpack PARENT_SCOPE)
  set(${out_dep} lw_host_tools PARENT_SCOPE)
endfunction()

# Links a program that ships (the installer, the add-on's stand-in programs) without any C or C++
# runtime: Windows 95 has no C runtime DLL. ENTRY is the program's own entry point; the few pieces
# of a C runtime it needs come from lw_process_start (runtime/process_start.h) and static libgcc.
# It imports KERNEL32, USER32, GDI32, ADVAPI32, SHELL32 and OLE32 through their import libraries
# (the C link's standard libraries, set above); every other DLL is loaded at run time from the
# system folder (runtime/system_library.h). The linker's own layout and DOS stub; optimised as a
# whole at link time; no link time stamp and no symbols, so the same sources give the same bytes;
# unused code is left out.
# The whole program is one unit of link-time optimisation: split into partitions,
# GCC 12 for i686-w64-mingw32 stops with an internal error (binds_to_current_def_p) on calls
# between partitions when it optimises for size.
function(_libweave_link_without_runtime target entry)
  target_link_libraries(${target} PRIVATE lw_process_start gcc lw_shipped_link
                        kernel32 user32 gdi32 advapi32 shell32 ole32)
  set_target_properties(${target} PROPERTIES LINKER_LANGUAGE C)
  target_link_options(${target} PRIVATE -Wl,-e,${entry})
endfunction()

# _libweave_add_program(<target> work default_description entry main [sources...]): a program of
# the installer's code (main, the throw helpers and the sources), with the icon, manifest and a
# version record of its texts (the caller's LW_VERSION, LW_PRODUCT, LW_COMPANY and LW_COPYRIGHT,
# and LW_DESCRIPTION or default_description), linked without the C runtime from entry into the
# caller's LW_OUTPUT_NAME (default: the target's name).
function(_libweave_add_program target work default_description entry main)
  set(output_name ${target})
  if(LW_OUTPUT_NAME)
    set(output_name ${LW_OUTPUT_NAME})
  endif()
  set(description "${default_description}")
  if(DEFINED LW_DESCRIPTION)
    set(description "${LW_DESCRIPTION}")
  endif()
  _libweave_installer_resources(${work} "${output_name}" "${LW_VERSION}"
    "${LW_PRODUCT}" "${description}" "${LW_COMPANY}" "${LW_COPYRIGHT}" resources)
  add_executable(${target} WIN32 ${main} ${LIBWEAVE_SOURCE_DIR}/app/program/win32_throw_helpers.cpp
    ${ARGN} ${resources})
  target_link_libraries(${target} PRIVATE lw_app_win32 lw_warnings
                        lw_installer_flags)
  _libweave_link_without_runtime(${target} ${entry})
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name} CXX_EXTENSIONS OFF)
endfunction()

# libweave_add_uninstaller(<target> VERSION text [OUTPUT_NAME name] [PRODUCT text]
#                          [DESCRIPTION text] [COMPANY text] [COPYRIGHT text])
# Builds the uninstaller: the installer's own code without a payload, linked the same way (no C
# runtime, the six system DLLs imported) with its own entry point, the installer's icon and manifest and a
# version record of these texts (DESCRIPTION defaults to "LibWeave Uninstaller").
function(libweave_add_uninstaller target)
  cmake_parse_arguments(PARSE_ARGV 1 LW ""
    "VERSION;OUTPUT_NAME;PRODUCT;DESCRIPTION;COMPANY;COPYRIGHT" "")
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.uninstaller)
  file(MAKE_DIRECTORY ${work})
  if(NOT DEFINED LW_PRODUCT)
    set(LW_PRODUCT "LibWeave")
  endif()
  _libweave_add_program(${target} ${work} "LibWeave Uninstaller" _uninstallerEntry
    ${LIBWEAVE_SOURCE_DIR}/app/startup/win32_uninstaller.cpp)
endfunction()

# _libweave_shared_uninstaller(<out> name version product company copyright): the uninstaller target
# of these texts and this file name, made by the first installer that asks for it; its output lies
# in a folder of its own, so that the many of one build do not meet.
function(_libweave_shared_uninstaller out name version product company copyright)
  if(NOT name MATCHES "^[A-Za-z0-9_][A-Za-z0-9 _.+-]*\\.[Ee][Xx][Ee]$")
    message(FATAL_ERROR "libweave_add_installer: UNINSTALLER \"${name}\" is no plain name of a "
                        "program (letters, digits, blanks and _.+-, ending in .exe)")
  endif()
  string(MD5 key "${name}\n${version}\n${product}\n${company}\n${copyright}")
  string(SUBSTRING ${key} 0 12 key)
  set(uninstaller lw_uninstaller_${key})
  if(NOT TARGET ${uninstaller})
    string(REGEX REPLACE "\\.[Ee][Xx][Ee]$" "" stem "${name}")
    # Passed one by one: a text with ";" in it stays whole.
    libweave_add_uninstaller(${uninstaller} VERSION "${version}" OUTPUT_NAME "${stem}"
      PRODUCT "${product}" COMPANY "${company}" COPYRIGHT "${copyright}")
    set_target_properties(${uninstaller} PROPERTIES
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/uninstallers/${key})
  endif()
  set(${out} ${uninstaller} PARENT_SCOPE)
endfunction()

function(libweave_add_installer target)
  # PARSE_ARGV keeps a value whole: VERSION "1.0;beta" stays one text instead of a list.
  cmake_parse_arguments(PARSE_ARGV 1 LW "SIGN_PROGRAMS;NO_UNINSTALLER"
    "ADDON_DIR;VERSION;OUTPUT_NAME;PAYLOAD;PRODUCT;DESCRIPTION;COMPANY;COPYRIGHT;UNINSTALLER"
    "LOCATIONS;PROGRAMS;DEPENDS;SIGN_COMMAND")
  # An empty VERSION "" is a version text too (one zero byte in the payload), but leaves
  # LW_VERSION undefined; only a missing keyword is an error.
  set(version_given FALSE)
  if(ARGC GREATER 1)
    math(EXPR last_arg "${ARGC} - 1")
    foreach(i RANGE 1 ${last_arg})
      if("${ARGV${i}}" STREQUAL "VERSION")
        set(version_given TRUE)
      endif()
    endforeach()
  endif()
  if(NOT version_given)
    message(FATAL_ERROR "libweave_add_installer(${target}): VERSION is required")
  endif()
  if(LW_SIGN_PROGRAMS AND NOT LW_SIGN_COMMAND)
    message(FATAL_ERROR "libweave_add_installer(${target}): SIGN_PROGRAMS needs SIGN_COMMAND")
  endif()
  if(NOT DEFINED LW_PRODUCT)
    set(LW_PRODUCT "LibWeave")
  endif()
  set(uninstaller "")
  _libweave_host_lwpack(lwpack lwpack_dep)
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.payload)
  file(MAKE_DIRECTORY ${work})

  # The version goes to lwpack in a file, so that no list splitting or quoting can change it;
  # rewritten only when it changes, so that an unchanged version rebuilds nothing.
  file(WRITE ${work}/version.txt.new "${LW_VERSION}")
  configure_file(${work}/version.txt.new ${work}/version.txt COPYONLY)

  set(location_args)
  foreach(url IN LISTS LW_LOCATIONS)
    list(APPEND location_args --location ${url})
  endforeach()

  set(stage_commands)
  set(program_files)
  if(LW_ADDON_DIR)
    get_filename_component(addon ${LW_ADDON_DIR} ABSOLUTE)
    if(NOT IS_DIRECTORY ${addon})
      message(FATAL_ERROR "libweave_add_installer(${target}): ${addon} is not a folder")
    endif()
    file(GLOB_RECURSE addon_files CONFIGURE_DEPENDS LIST_DIRECTORIES true ${addon}/*)
    set(pack_source ${addon})
    if(NOT LW_NO_UNINSTALLER AND NOT LW_PAYLOAD)
      if(NOT DEFINED LW_UNINSTALLER)
        set(LW_UNINSTALLER "Uninstall.exe")
      endif()
      _libweave_shared_uninstaller(uninstaller "${LW_UNINSTALLER}" "${LW_VERSION}" "${LW_PRODUCT}"
        "${LW_COMPANY}" "${LW_COPYRIGHT}")
    endif()
    if(LW_PROGRAMS OR uninstaller)
      # A fresh copy each time, so a file removed from the tree leaves the pack too.
      set(pack_source ${work}/tree)
      list(APPEND stage_commands
        COMMAND ${CMAKE_COMMAND} -E rm -rf ${work}/tree
        COMMAND ${CMAKE_COMMAND} -E copy_directory ${addon} ${work}/tree)
      set(staged)
      foreach(program IN LISTS LW_PROGRAMS)
        list(APPEND staged ${program} $<TARGET_FILE_NAME:${program}>)
      endforeach()
      if(uninstaller)
        list(APPEND staged ${uninstaller} ${LW_UNINSTALLER})
      endif()
      while(staged)
        list(POP_FRONT staged program staged_name)
        list(APPEND stage_commands
          COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${work}/tree/${staged_name})
        list(APPEND program_files ${program} $<TARGET_FILE:${program}>)
        if(LW_SIGN_PROGRAMS)
          _libweave_sign_command(sign ${work}/tree/${staged_name} ${LW_SIGN_COMMAND})
          list(APPEND stage_commands COMMAND ${sign})
        endif()
      endwhile()
    endif()
  else()
    if(LW_PROGRAMS)
      message(FATAL_ERROR "libweave_add_installer(${target}): PROGRAMS needs ADDON_DIR")
    endif()
    set(addon_files)
    set(pack_source --pack ${work}/empty.pack)
    file(WRITE ${work}/empty.pack "")
  endif()

  if(LW_PAYLOAD)
    add_custom_command(
      OUTPUT ${work}/payload.bin
      COMMAND ${CMAKE_COMMAND} -E copy ${LW_PAYLOAD} ${work}/payload.bin
      DEPENDS ${LW_PAYLOAD} ${LW_DEPENDS}
      COMMENT "Taking the payload of ${target} as it stands"
      VERBATIM)
  else()
    add_custom_command(
      OUTPUT ${work}/payload.bin
      ${stage_commands}
      COMMAND ${lwpack} payload --version-file ${work}/version.txt ${location_args} ${pack_source}
              -o ${work}/payload.bin
      DEPENDS ${lwpack_dep} ${work}/version.txt ${addon_files} ${program_files} ${LW_DEPENDS}
      COMMENT "Packing the add-on and laying out the payload of ${target}"
      VERBATIM)
  endif()

  # The seal is computed over whatever payload is linked, so damage tests that link a damaged
  # pack still build; the installer checks it before it writes anything.
  add_custom_command(
    OUTPUT ${work}/seal.bin
    COMMAND ${lwpack} seal ${work}/payload.bin -o ${work}/seal.bin
    DEPENDS ${lwpack_dep} ${work}/payload.bin
    COMMENT "Sealing the payload of ${target}"
    VERBATIM)

  # The payload sits in read-only data between two symbols, its seal directly before it; nothing
  # in the installer searches.
  file(WRITE ${work}/payload.c.in
"/* generated by libweave_add_installer */\n\
__asm__(\".section .rdata,\\\"dr\\\"\\n\"\n\
        \".globl _payloadSeal\\n_payloadSeal:\\n\"\n\
        \".incbin \\\"@LW_SEAL_BIN@\\\"\\n\"\n\
        \".globl _payloadStart\\n_payloadStart:\\n\"\n\
        \".incbin \\\"@LW_PAYLOAD_BIN@\\\"\\n\"\n\
        \".globl _packEnd\\n_packEnd:\\n\"\n\
        \".globl _uninstallerName\\n_uninstallerName:\\n.asciz \\\"@LW_UNINSTALLER_NAME@\\\"\\n\");\n\
/* COMPANY in UTF-16, as the version record has it: the Add/Remove Programs entry's Publisher. */\n\
const __CHAR16_TYPE__ programPublisher[] = u\"@LW_PUBLISHER@\";\n")
  _libweave_c_text("${LW_COMPANY}" LW_PUBLISHER)
  set(LW_UNINSTALLER_NAME "")
  if(uninstaller)
    set(LW_UNINSTALLER_NAME "${LW_UNINSTALLER}")
  endif()
  set(LW_PAYLOAD_BIN ${work}/payload.bin)
  set(LW_SEAL_BIN ${work}/seal.bin)
  configure_file(${work}/payload.c.in ${work}/payload.c @ONLY)
  # Machine code, not link-time code: among the installer's functions at link time, the section
  # the statement switches to would take the function that follows it out of the code.
  set_source_files_properties(${work}/payload.c PROPERTIES
    OBJECT_DEPENDS "${work}/payload.bin;${work}/seal.bin" COMPILE_OPTIONS "-fno-lto")

  # Icon, manifest and a version record of this installer's own texts.
  _libweave_add_program(${target} ${work} "LibWeave Installer" _installerEntry
    ${LIBWEAVE_SOURCE_DIR}/app/startup/win32_main.cpp ${work}/payload.c)
  if(LW_SIGN_COMMAND)
    _libweave_sign_command(sign $<TARGET_FILE:${target}> ${LW_SIGN_COMMAND})
    add_custom_command(TARGET ${target} POST_BUILD COMMAND ${sign}
                       COMMENT "Signing ${target}" VERBATIM)
  endif()
endfunction()

# Included from an author's own project rather than from this tree's top: the installer's
# libraries, built here (the programs and tests of app/ stay out).
get_filename_component(_lw_including ${CMAKE_CURRENT_SOURCE_DIR} REALPATH)
if(WIN32 AND NOT _lw_including STREQUAL LIBWEAVE_SOURCE_DIR AND NOT TARGET lw_app_win32)
  set(LIBWEAVE_LIBRARIES_ONLY ON)
  add_subdirectory(${LIBWEAVE_SOURCE_DIR}/pack ${CMAKE_BINARY_DIR}/libweave/pack)
  add_subdirectory(${LIBWEAVE_SOURCE_DIR}/runtime ${CMAKE_BINARY_DIR}/libweave/runtime)
  add_subdirectory(${LIBWEAVE_SOURCE_DIR}/app ${CMAKE_BINARY_DIR}/libweave/app)
endif()
