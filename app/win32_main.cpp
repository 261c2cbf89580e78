#include <windows.h>

#include "app/startup.h"
#include "runtime/process_start.h"
#include "runtime/system_functions.h"
#include "runtime/system_library.h"

// The installer's entry point (it links no C runtime and imports KERNEL32 alone, so nothing of the
// program and no other DLL has run before this). The DLL search is closed before any DLL is
// loaded; the command line comes from GetCommandLineA when the options are read.
extern "C" [[noreturn]] void installerEntry() {
  restrictLibrarySearch();
  resolveSystemFunctions();
  runStaticInitialisers();
  startInstaller();
  endProgram();
}
