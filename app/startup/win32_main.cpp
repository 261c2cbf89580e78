#include <windows.h>

#include "app/startup/startup.h"
#include "runtime/code_page.h"
#include "runtime/process_start.h"
#include "runtime/system_library.h"

// The installer's entry point (it links no C runtime, so nothing of the program has run before
// this; the loader has loaded the six system DLLs of the import table, which are taken from the
// system folder). The DLL search is closed before the program loads any other DLL; the command
// line comes from GetCommandLineA when the options are read.
extern "C" [[noreturn]] void installerEntry() {
  restrictLibrarySearch();
  learnCodePage();
  runStaticInitialisers();
  startInstaller();
  endProgram();
}
