// errorbox_probe CODE MESSAGE: sets the thread's last error to CODE and shows MESSAGE in the
// installer's ErrorBox; exits 0 once the box is closed.
#include <windows.h>

#include <cstdlib>

#include "app/program/error_box.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  DWORD code = static_cast<DWORD>(std::strtoul(argv[1], nullptr, 0));
  SetLastError(code);
  ErrorBox(argv[2]);
  return 0;
}
