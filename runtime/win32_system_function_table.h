// The entries of the table of system functions bound at run time (runtime/system_functions.h),
// shared by the files that list them.
//
// An entry: the word through which the compiled calls jump (the "__imp_" pointer an import table
// would hold), then the library's number as one byte and the function's name, zero-terminated; the
// next entry begins right after it, the words unaligned (which the x86 reads as any other). The
// names lie inside the entries, so they take no pointer and no relocation. Each entry lies in a
// section of its own, aligned to one byte (the "0" of its flags; the compiler would give a section
// of data four), so that the linker packs them back to back and drops the ones nobody calls.
#pragma once

#include <windows.h>

// The library numbers, as the assembler reads a byte in a text.
#define LW_LIBRARY_user32 "\\001"
#define LW_LIBRARY_gdi32 "\\002"
#define LW_LIBRARY_advapi32 "\\003"
#define LW_LIBRARY_shell32 "\\004"
#define LW_LIBRARY_ole32 "\\005"
#define LW_LIBRARY_kernel32 "\\006"

// SYSTEM_FUNCTION(library, name, "@bytes of arguments" for stdcall functions)
#define SYSTEM_FUNCTION(library, function, decoration) \
  __asm__(".section .data$lwsys1" #function            \
          ",\"w0\"\n"                                  \
          ".globl __imp__" #function decoration        \
          "\n"                                         \
          "__imp__" #function decoration               \
          ":\n"                                        \
          "\t.long 0\n"                                \
          "\t.ascii \"" LW_LIBRARY_##library #function \
          "\\0\"\n"                                    \
          "\t.text\n");

// SYSTEM_FUNCTION_CALLED(library, name, "@bytes"): the same with the jump through the entry that
// an import library would give, for a direct call (runtime/win32_direct_calls.h), in a section of
// its own as well, aligned to one byte (the "0" of its flags), so that the six-byte jumps lie
// back to back instead of padded to four. Every KERNEL32 function of the table needs it: the
// program links KERNEL32's import library, which would otherwise bring its own entry for a function
// called directly.
#define SYSTEM_FUNCTION_CALLED(library, function, decoration) \
  SYSTEM_FUNCTION(library, function, decoration)              \
  __asm__(".section .text$lwcall" #function                   \
          ",\"x0\"\n"                                         \
          ".globl _" #function decoration                     \
          "\n"                                                \
          "_" #function decoration                            \
          ":\n"                                               \
          "\tjmp *__imp__" #function decoration               \
          "\n"                                                \
          "\t.text\n");
