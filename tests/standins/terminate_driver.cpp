// terminate_driver NAME: calls the installer's terminateProcessByName(NAME) once and exits 0. Its
// family copies (terminate_driver-win95.exe ...) take the 95 family's or the NT family's way.
#include <string_view>

#include "app/program/process_control.h"
#include "runtime/services.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  startRuntimeServices();
  terminateProcessByName(argv[1]);
  return 0;
}
