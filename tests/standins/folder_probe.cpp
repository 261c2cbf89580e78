// folder_probe OUT [OPTIONS...]: reads the installer's options from its own command line (after
// OUT), runs the installer's folder completion and writes "pb=<pbFolder>" CR LF "lw=<lwFolder>"
// CR LF "tools=<the tools file for pbFolder>" CR LF to OUT; exits 0. Its family copies read the
// registry keys in the order of the family they play.
#include <windows.h>

#include <string>

#include "app/program/installer_state.h"
#include "app/program/options.h"
#include "app/purebasic/folder_search.h"
#include "runtime/services.h"

int main() {
  startRuntimeServices();
  ParameterReader parameters(GetCommandLineA());
  std::string out(parameters.next());
  if (out.empty()) return 2;
  readOptions(installer, parameters);
  completeInstallerFolders();
  std::string text = "pb=" + std::string(installer.pbFolder.view()) +
                     "\r\nlw=" + std::string(installer.lwFolder.view()) +
                     "\r\ntools=" + std::string(toolsFilePath(installer.pbFolder).view()) + "\r\n";
  HANDLE f = CreateFileA(out.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return 3;
  DWORD n = 0;
  WriteFile(f, text.data(), static_cast<DWORD>(text.size()), &n, nullptr);
  CloseHandle(f);
  return 0;
}
