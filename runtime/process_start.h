// What a program of this project needs from a C runtime, for the programs that ship without one
// (the installer and the add-on's stand-in programs): Windows 95 has no C runtime DLL, so these
// programs link none and bring the few pieces that compiled C and C++ code relies on.
//
// Linked into such a program, win32_process_start.cpp supplies malloc, calloc, realloc and free
// over the process heap (GetProcessHeap; HeapReAlloc keeps a block's contents, a failed request
// gives a null pointer and leaves the old block alone), memcpy, memmove, memset, memcmp, memchr
// and strlen with their standard meaning, the compiler's unsigned 64-bit division __udivdi3
// (runtime/long_division.h; the one of libgcc would bring its unwind tables along), an atexit that
// keeps nothing (these programs end through ExitProcess; whatever must be closed at the end is
// closed by the program's own end steps), and an abort that ends the process with exit code 3.
// runStaticInitialisers runs the initialisers of the program's static objects once, in the order
// the compiler's start-up code would; a program's entry point calls it before it uses any static
// object. Host builds and the Windows tests keep their ordinary runtime and never link this module.
#pragma once

void runStaticInitialisers();
